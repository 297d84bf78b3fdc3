/*
 * Both functions share one type test and do not pass the type on, so MP2 and MP3 get the same kind
 * of node; callers must check for null before using the result.
 */
#include "media/nodes/AudioCoderNodeFactory.h"

#include "media/nodes/AudioDecoderMpeg1.h"
#include "media/nodes/AudioEncoderMpeg1.h"

namespace media {

namespace {

bool IsMpegAudio(AudioCodecType codecType) {
  return codecType == AudioCodecType::MP2 || codecType == AudioCodecType::MP3;
}

}  // namespace

std::shared_ptr<IAudioStreamDecoder> CreateAudioDecoderProcessor(AudioCodecType codecType) {
  if (!IsMpegAudio(codecType)) return nullptr;
  return CreateAudioDecoderMpeg1();
}

std::shared_ptr<IAudioStreamEncoder> CreateAudioEncoderProcessor(AudioCodecType codecType) {
  if (!IsMpegAudio(codecType)) return nullptr;
  return CreateAudioEncoderMpeg1();
}

}  // namespace media
