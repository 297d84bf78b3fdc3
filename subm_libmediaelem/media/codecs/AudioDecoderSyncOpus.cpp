/*
 * Decodes Opus packets through libopus, using either a single-stream or a multistream decoder held
 * by instance_. Init checks the format and builds that instance; each Decode first runs
 * PrepareDecode, which picks the sample type libopus will write and records it in outputType_.
 * Float and 16-bit output is written straight into the caller's buffer, and other PCM goes through
 * a float conversion buffer. An absent or empty packet asks libopus to conceal one lost frame.
 */
#include "media/codecs/AudioDecoderSyncOpus.h"

#include <algorithm>
#include <array>
#include <limits>

namespace media {

namespace {

constexpr std::array<AudioCodecType, 3> kOutputTypes = {AudioCodecType::PCM32Float, AudioCodecType::PCM16Fixed,
                                                        AudioCodecType::Undefined};

}  // namespace

AudioDecoderSyncOpus::~AudioDecoderSyncOpus() = default;

bool AudioDecoderSyncOpus::Init(const AudioFormat& format) {
  if (!format.IsValid() || format.GetCodecType() != AudioCodecType::OPUS) return false;
  std::shared_ptr<CodecParameters> shared = format.GetCodecParameters();
  OpusAudioCodecParameters* pars = shared ? shared->AsOpus() : nullptr;
  if (pars == nullptr) {
    format_ = format;
    return false;
  }
  const uint32_t channels = format.GetNumChans();
  // The default layout is written into the parameter object before validation, because
  // IsValidForChannels judges the completed layout.
  opus_impl::ApplyDefaultMultistreamLayout(*pars, channels);
  // Stored ahead of the remaining checks, so GetFrameLength can answer from the format even when
  // no decoder gets built.
  format_ = format;
  if (!pars->IsValidForChannels(channels)) return false;
  // A frame size without a duration gives no concealment frame.
  if (opus_impl::FrameSamples(*pars, format.GetSampleFreq()) == 0) return false;
  // The instance reports a libopus failure by throwing; it is turned into false here, and
  // instance_ keeps its former value because the assignment never happens.
  try {
    instance_ = std::make_unique<opus_impl::DecoderInstance>(format.GetSampleFreq(), channels, *pars);
  } catch (const opus::ErrorException&) {
    return false;
  }
  return true;
}

void AudioDecoderSyncOpus::Reset() {
  // Clears the signal history but keeps the decoder and its configuration, so decoding can go on
  // without another Init.
  if (instance_) instance_->Ctl(OPUS_RESET_STATE);
  conversion_.reset();
  outputType_ = AudioCodecType::Undefined;
}

std::span<const AudioCodecType> AudioDecoderSyncOpus::GetOutputCodecTypes() const { return kOutputTypes; }

SampleCounter AudioDecoderSyncOpus::GetPacketSamples(const unsigned char* data, size_t bytes) const {
  if (!instance_) return SampleCounter();
  const uint32_t rate = instance_->rate;
  // Zero bytes stand for a lost packet, matching the frame Decode would conceal.
  if (bytes == 0) return SampleCounter(instance_->concealmentFrame, rate);
  if (data == nullptr || bytes > size_t(std::numeric_limits<opus_int32>::max())) return SampleCounter(0, rate);
  const int frames = opus_packet_get_nb_frames(data, opus_int32(bytes));
  if (frames < 0) return SampleCounter(0, rate);
  const int64_t samples = int64_t(frames) * opus_packet_get_samples_per_frame(data, opus_int32(rate));
  // Opus allows at most 120 ms per packet, 5760 samples at 48000 Hz. Seven frames of 960 samples
  // give 6720 and are answered with 0.
  if (samples > int64_t(rate) * 120 / 1000) return SampleCounter(0, rate);
  return SampleCounter(samples, rate);
}

int AudioDecoderSyncOpus::GetPacketChannels(const unsigned char* data, size_t bytes) const {
  if (!instance_) return 0;
  // The packet header describes just the first stream, at most two channels, so a multistream
  // decoder answers with its configured count.
  if (instance_->multi || data == nullptr || bytes == 0) return int(instance_->channels);
  const int channels = opus_packet_get_nb_channels(data);
  return channels == OPUS_INVALID_PACKET ? 0 : channels;
}

SampleCounter AudioDecoderSyncOpus::GetFrameLength() const {
  std::shared_ptr<CodecParameters> shared = format_.GetCodecParameters();
  const OpusAudioCodecParameters* pars = shared ? shared->AsOpus() : nullptr;
  if (pars == nullptr) return SampleCounter();
  const uint32_t duration = pars->GetFrameDurationUs();
  const uint32_t rate = format_.GetSampleFreq();
  if (duration == kNoFrameDuration) return SampleCounter(0, rate);
  // The product needs 64 bits: 120000 µs times 48000 is 5760000000, beyond 32 bits. For 20000 µs
  // the result is 960.
  return SampleCounter(int64_t(uint64_t(duration) * rate / 1000000), rate);
}

bool AudioDecoderSyncOpus::PrepareDecode(const std::shared_ptr<AlignedMemoryBuffer>&, AudioBuffer& out,
                                         const SampleCounter&) {
  if (!instance_ || !out.IsPcm() || !out.GetFormat()->IsValid()) return false;
  // libopus writes the decoder's channel count per frame.
  if (out.GetChannelCount() != instance_->channels) return false;
  const AudioCodecType type = out.GetSampleType();
  if (type == AudioCodecType::PCM32Float || type == AudioCodecType::PCM16Fixed) {
    outputType_ = type;
    return true;
  }
  outputType_ = AudioCodecType::PCM32Float;
  // Sized for the longest packet so that it can be reused whatever the next packet holds.
  if (!conversion_ || conversion_->GetSampleCount() < MaxPacketFrames()) {
    conversion_ = AudioBuffer::CreateForFormatSized(
        AudioFormat(AudioCodecType::PCM32Float, instance_->rate, instance_->channels), MaxPacketFrames());
  }
  return bool(conversion_);
}

SampleCounter AudioDecoderSyncOpus::Decode(const std::shared_ptr<AlignedMemoryBuffer>& packet, AudioBuffer& out,
                                           const SampleCounter& offset) {
  if (!PrepareDecode(packet, out, offset)) return SampleCounter(0, Rate());
  const uint32_t rate = instance_->rate;
  const unsigned char* data = packet ? packet->GetData() : nullptr;
  const uint64_t length = packet ? packet->GetSize() : 0;
  const int64_t start = offset.GetCount();
  const uint64_t outFrames = out.GetSampleCount();
  // Unlike the G.726 decoder, this one does not grow `out`; the frames it has on entry are the
  // room available.
  if (start < 0 || uint64_t(start) >= outFrames) return SampleCounter(0, rate);

  // PrepareDecode leaves outputType_ equal to the buffer's own type only when libopus can write it
  // directly.
  const bool direct = out.GetSampleType() == outputType_;
  uint64_t room = outFrames - uint64_t(start);
  if (!direct) room = std::min<uint64_t>(room, conversion_->GetSampleCount());
  uint64_t limit;
  if (length > 0) {
    limit = std::min<uint64_t>(room, MaxPacketFrames());
  } else {
    // Concealment makes exactly one frame; it must fit whole.
    limit = uint64_t(instance_->concealmentFrame);
    // With 480 frames of room and a 960-frame concealment, limit becomes 0, libopus is not called
    // and `decoded` stays -1.
    if (limit > room) limit = 0;
  }

  int decoded = -1;
  if (limit > 0 && length <= uint64_t(std::numeric_limits<opus_int32>::max())) {
    const opus_int32 bytes = opus_int32(length);
    const int frameSize = int(limit);
    // The offset applies to the caller's buffer only; the conversion buffer is filled from its
    // start and placed at `start` by the copy below.
    uint8_t* target = direct ? out.GetData() + uint64_t(start) * out.GetFormat()->GetFrameBytes() : conversion_->GetData();
    if (outputType_ == AudioCodecType::PCM16Fixed) {
      auto* pcm = reinterpret_cast<opus_int16*>(target);
      // The final 0 turns off in-band error correction. `frameSize` counts samples per channel,
      // and a packet longer than that makes libopus return a negative code.
      decoded = instance_->single ? opus_decode(instance_->single, data, bytes, pcm, frameSize, 0)
                                  : opus_multistream_decode(instance_->multi, data, bytes, pcm, frameSize, 0);
    } else {
      auto* pcm = reinterpret_cast<float*>(target);
      decoded = instance_->single ? opus_decode_float(instance_->single, data, bytes, pcm, frameSize, 0)
                                  : opus_multistream_decode_float(instance_->multi, data, bytes, pcm, frameSize, 0);
    }
  }
  if (decoded > 0 && !direct &&
      out.CopySamplesFrom(*conversion_, uint64_t(start), 0, uint64_t(decoded)) != uint64_t(decoded)) {
    decoded = -1;
  }
  const int64_t written = decoded > 0 ? decoded : 0;
  // The end of `out` moves even on failure, then to `start`. With start 960 and 960 frames decoded
  // it ends at 1920, so appending another packet needs the buffer enlarged again first.
  out.ResizeSamples(uint64_t(start + written), false);
  // A failed decode answers -1, whereas the early exits above answer 0 and leave the size of `out`
  // alone.
  return SampleCounter(decoded > 0 ? decoded : -1, rate);
}

}  // namespace media
