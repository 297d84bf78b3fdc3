/*
 * Builds a callback that copies a received packet's frames into a caller's float region and pads
 * the rest with silence. The lambda holds the depacketizer by reference but the channel count and
 * rate by value, so the stream format need not outlive the call.
 */
#include "rtp/packet/RtpDepacketizerReader.h"

#include <algorithm>

namespace Network {

Media::SamplePullCallback MakeDepacketizerReader(IRtpAudioDepacketizer& depacketizer,
                                                 const media::AudioFormat& streamFormat) {
  const uint32_t channels = streamFormat.GetNumChans();
  const uint32_t rate = streamFormat.GetSampleFreq();
  return [&depacketizer, channels, rate](float* destination, const media::SampleCounter& frameCount,
                                         const media::SampleCounter& frameOffset,
                                         dsp::AudioChannelPlacement placement, std::optional<size_t> channel) {
    if (destination == nullptr || frameCount.GetCount() <= 0 || frameOffset.GetCount() < 0) return;
    if (depacketizer.GetChannelCount() != channels) return;
    const auto frames = uint64_t(frameCount.GetCount());
    const auto offset = uint64_t(frameOffset.GetCount());
    const bool single = placement == dsp::AudioChannelPlacement::SingleChannel;
    // A mono stream skips this branch even for SingleChannel: its one channel is the whole frame,
    // so ReadInto serves it.
    if (single && channels > 1) {
      if (!channel || *channel >= channels) return;
      const uint64_t read = depacketizer.ReadChannel(destination, uint32_t(*channel), offset, frames);
      // If 480 frames are asked and 320 read, the last 160 floats become zero.
      std::fill(destination + std::min(read, frames), destination + frames, 0.0f);
      return;
    }
    const media::AudioCodecType type =
        single ? media::AudioCodecType::PCM32FloatP : media::AudioCodecType::PCM32Float;
    const auto format = std::make_shared<media::AudioFormat>(type, rate, channels);
    media::AudioBufferPtr target = media::AudioBuffer::WrapSamples(format, destination, frames, frames);
    const uint64_t read = target ? depacketizer.ReadInto(*target, frames, offset, 0) : 0;
    if (read < frames) {
      if (target) {
        target->SetSilenceRange(read, frames - read);
      } else {
        // Without a wrapped buffer nothing was read, so the whole region is zeroed, frames x
        // channels floats.
        std::fill(destination, destination + frames * channels, 0.0f);
      }
    }
  };
}

}  // namespace Network
