/*
 * Maps a codec type to a new encoder or decoder object held by a shared_ptr. Both switches list
 * the same five types, so a type that gets an encoder also gets a decoder; a new type has to be
 * added to each of them.
 */
#include "media/codecs/AudioCodecMpeg1.h"
#include "media/codecs/AudioCodecSyncCompressedPcm.h"
#include "media/codecs/AudioCodecSyncG726.h"
#include "media/codecs/AudioCodecSync.h"
#include "media/codecs/AudioDecoderSyncOpus.h"
#include "media/codecs/AudioEncoderSyncOpus.h"

namespace media {

std::shared_ptr<IAudioStreamEncoderSync> CreateAudioEncoderSync(AudioCodecType type) {
  switch (type) {
    case AudioCodecType::MP2:
    case AudioCodecType::MP3:
      return std::make_shared<AudioEncoderSyncMpeg1>();
    case AudioCodecType::OPUS:
      return std::make_shared<AudioEncoderSyncOpus>();
    case AudioCodecType::CompressedPCM:
      return std::make_shared<AudioEncoderSyncCompressedPcm>();
    case AudioCodecType::G726:
      return std::make_shared<AudioEncoderSyncG726>();
    // The empty pointer is the only sign of a type without a class, so it must be tested before
    // Init is called on the result.
    default:
      return nullptr;
  }
}

std::shared_ptr<IAudioStreamDecoderSync> CreateAudioDecoderSync(AudioCodecType type) {
  switch (type) {
    case AudioCodecType::MP2:
    case AudioCodecType::MP3:
      return std::make_shared<AudioDecoderSyncMpeg1>();
    case AudioCodecType::OPUS:
      return std::make_shared<AudioDecoderSyncOpus>();
    case AudioCodecType::CompressedPCM:
      return std::make_shared<AudioDecoderSyncCompressedPcm>();
    case AudioCodecType::G726:
      return std::make_shared<AudioDecoderSyncG726>();
    default:
      return nullptr;
  }
}

}  // namespace media
