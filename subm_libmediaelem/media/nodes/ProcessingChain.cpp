/*
 * The audio function plans a line of nodes from the source format to the streaming format:
 * decoder, mixer to fewer channels, resampler, mixer to more channels, and a final type converter,
 * each added only when needed. Throughout, t holds the sample type the last planned node delivers,
 * and each step chooses its own type from it or from the target. The nodes are configured first
 * and linked afterwards, and a refusal at any step gives null instead of a partial chain. The
 * video function adds no nodes and only checks that the formats agree.
 */
#include "media/nodes/ProcessingChain.h"

#include <vector>

#include "media/nodes/AudioCoderNodeFactory.h"
#include "media/nodes/AudioStreamChannelMixer.h"
#include "media/nodes/AudioStreamResamplerBySoXr.h"
#include "media/nodes/CopyConvertMediaProcessor.h"
#include "media/video/VideoFormat.h"

namespace media {

namespace {

bool IsPcmOrCoded(AudioCodecType t) { return IsPcmAudioCodec(t) || IsCompressedAudioCodec(t); }

// Gives the node the stream and asks it for `type`; its answer.
AudioCodecType Configure(IMediaProcessor& node, AudioCodecType type, const MediaStreamDescPtr& stream) {
  // The stream goes first because nodes such as the resampler check it when they are given a type.
  node.SetStream(stream, MediaType::Audio);
  return node.SetAudioType(type, stream);
}

}  // namespace

std::shared_ptr<IMediaSource> CreateAudioProcessingChain(const std::shared_ptr<AudioFormat>& sourceFormat,
                                                         const std::shared_ptr<AudioFormat>& streamingFormat,
                                                         const MediaStreamDescPtr& stream,
                                                         const std::shared_ptr<IMediaSource>& first) {
  if (!sourceFormat || !streamingFormat || !first) return nullptr;
  const AudioCodecType a = sourceFormat->GetCodecType(), b = streamingFormat->GetCodecType();
  if (!IsPcmOrCoded(a) || !IsPcmOrCoded(b)) return nullptr;
  const uint32_t rs = sourceFormat->GetSampleFreq(), rd = streamingFormat->GetSampleFreq();
  const uint32_t cs = sourceFormat->GetNumChans(), cd = streamingFormat->GetNumChans();

  std::vector<std::shared_ptr<IMediaProcessor>> processors;
  AudioCodecType t = a;
  if (IsCompressedAudioCodec(a)) {
    std::shared_ptr<IAudioStreamDecoder> decoder = CreateAudioDecoderProcessor(a);
    if (!decoder) return nullptr;
    // The decoder is asked for what the next step works in: 64-bit float ahead of the resampler,
    // 32-bit float when only the channel count changes, and otherwise the target type itself,
    // which saves the converter.
    const AudioCodecType wanted = (rs != rd || b == AudioCodecType::PCM64Float) ? AudioCodecType::PCM64Float
                                  : cs != cd                                  ? AudioCodecType::PCM32Float
                                                                              : b;
    t = Configure(*decoder, wanted, stream);
    if (t == AudioCodecType::Undefined) return nullptr;
    processors.push_back(decoder);
  }
  if (!IsPcmAudioCodec(t)) return nullptr;
  // Reducing channels before resampling leaves the resampler fewer to process; this mixer
  // therefore still runs at the source rate.
  if (cd < cs) {
    std::shared_ptr<AudioStreamChannelMixer> mixer = CreateAudioStreamChannelMixer(1);
    if (!mixer) return nullptr;
    const AudioCodecType wanted = rs != rd                         ? AudioCodecType::PCM64Float
                                  : GetPcmSampleInfo(b).isFloat != 0 ? b
                                                                     : FloatPcmCodecTypeFor(t);
    t = Configure(*mixer, wanted, stream);
    // A mixer refusing its type would break the chain at the first pull.
    if (!IsPcmAudioCodec(t) || !mixer->SetChannels(cs, cd, rs)) return nullptr;
    processors.push_back(mixer);
  }
  if (rs != rd) {
    std::shared_ptr<AudioStreamResamplerBySoXr> resampler = CreateAudioStreamResamplerBySoXr();
    t = Configure(*resampler, AudioCodecType::PCM64Float, stream);
    // The resampler sees the smaller of the two counts: 2 for six channels to stereo, and also 2
    // for stereo to six.
    if (!IsPcmAudioCodec(t) || !resampler->SetRates(cd < cs ? cd : cs, rs, rd)) return nullptr;
    processors.push_back(resampler);
  }
  if (cd > cs) {
    std::shared_ptr<AudioStreamChannelMixer> mixer = CreateAudioStreamChannelMixer(1);
    if (!mixer) return nullptr;
    t = Configure(*mixer, FloatPcmCodecTypeFor(t), stream);
    // The rate is already the target's here, and a mixer set up for the source rate would drop the
    // resampled input.
    if (!IsPcmAudioCodec(t) || !mixer->SetChannels(cs, cd, rd)) return nullptr;
    processors.push_back(mixer);
  }

  // If no processor was needed, head stays the given source, and equal PCM formats return it as it
  // is.
  std::shared_ptr<IMediaSource> head = first;
  for (const auto& processor : processors) {
    processor->SetSource(head);
    head = processor;
  }
  // PCM16 stereo from 44100 to 48000 Hz leaves the resampler as 64-bit float, so the converter
  // brings it back to PCM16. A coded target gives null here, since the converter takes PCM types
  // only.
  if (t != b) {
    std::shared_ptr<CopyConvertMediaProcessor> converter = CreateCopyConvertMediaProcessor();
    if (Configure(*converter, b, stream) != b) return nullptr;
    converter->SetSource(head);
    head = converter;
  }
  return head;
}

std::shared_ptr<IMediaSource> CreateVideoProcessingChain(const std::shared_ptr<VideoFormat>& sourceFormat,
                                                         const std::shared_ptr<VideoFormat>& streamingFormat,
                                                         const MediaStreamDescPtr& stream,
                                                         const std::shared_ptr<IMediaSource>& first) {
  if (!sourceFormat || !streamingFormat || IsStreamDescEmpty(stream) || !first) return nullptr;
  if (sourceFormat->GetCodecType() != streamingFormat->GetCodecType()) return nullptr;
  if (sourceFormat->GetFramePeriod() != streamingFormat->GetFramePeriod()) return nullptr;
  return first;
}

}  // namespace media
