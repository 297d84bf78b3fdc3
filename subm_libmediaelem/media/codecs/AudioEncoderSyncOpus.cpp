/*
 * Turns whole frames of PCM into Opus packets through one libopus encoder. Init must succeed
 * first, since it sets the frame length that PrepareEncode checks input against. Encode runs
 * PrepareEncode itself, which picks the sample type, makes the float conversion buffer where one
 * is needed and reserves the output; the loop then encodes frame after frame. With an
 * outputCallback each packet goes to it from the start of the output buffer, without one the
 * packets are appended there.
 */
#include "media/codecs/AudioEncoderSyncOpus.h"

#include <algorithm>
#include <array>
#include <limits>

namespace media {

namespace {

constexpr std::array<AudioCodecType, 2> kInputTypes = {AudioCodecType::PCM32Float, AudioCodecType::PCM16Fixed};

bool TakesDirectly(AudioCodecType t) { return t == AudioCodecType::PCM32Float || t == AudioCodecType::PCM16Fixed; }

}  // namespace

AudioEncoderSyncOpus::~AudioEncoderSyncOpus() = default;

void AudioEncoderSyncOpus::Terminate() {
  Close();
  inputType_ = AudioCodecType::Undefined;
  position_ = 0;
  conversion_.reset();
}

void AudioEncoderSyncOpus::Reset() {
  ResetCodecState();
  position_ = 0;
  conversion_.reset();
}

void AudioEncoderSyncOpus::Close() {
  instance_.reset();
  frameLength_ = 0;
}

void AudioEncoderSyncOpus::ResetCodecState() {
  if (instance_) instance_->Ctl(OPUS_RESET_STATE);
}

std::span<const AudioCodecType> AudioEncoderSyncOpus::GetInputCodecTypes() const { return kInputTypes; }

bool AudioEncoderSyncOpus::Init(const AudioFormat& format) {
  std::shared_ptr<CodecParameters> shared = format.GetCodecParameters();
  if (!format.IsValid() || format.GetCodecType() != AudioCodecType::OPUS || !shared) return false;
  Close();
  OpusAudioCodecParameters* pars = shared->AsOpus();
  if (pars == nullptr) return false;
  const uint32_t channels = format.GetNumChans();
  // Runs before the validity check so that a format without a layout is judged with the default
  // one filled in.
  opus_impl::ApplyDefaultMultistreamLayout(*pars, channels);
  if (!pars->IsValidForChannels(channels)) return false;
  // A frame size without a duration has no frame length to encode.
  const uint32_t frameSamples = opus_impl::FrameSamples(*pars, format.GetSampleFreq());
  if (frameSamples == 0) return false;
  try {
    instance_ = std::make_unique<opus_impl::EncoderInstance>(format.GetSampleFreq(), channels, *pars);
  } catch (const opus::ErrorException&) {
    return false;
  }
  if (!ApplyParameters(*pars)) return false;
  // Set last: when a control request fails above, the encoder exists but the length is still 0
  // from Close, and PrepareEncode refuses input.
  frameLength_ = frameSamples;
  return true;
}

bool AudioEncoderSyncOpus::ApplyParameters(const OpusAudioCodecParameters& pars) {
  if (!pars.IsValidForChannels(instance_->channels)) return false;
  instance_->maxPacket = pars.maxEncodedLength;
  // Any expected loss turns in-band FEC on. The results of these two requests and of the DTX
  // request below are ignored, while complexity, bit rate and VBR must be accepted for Init to
  // succeed.
  instance_->Ctl(OPUS_SET_INBAND_FEC(pars.packetsLossPercents > 0 ? 1 : 0));
  instance_->Ctl(OPUS_SET_PACKET_LOSS_PERC(pars.packetsLossPercents));
  if (pars.dtx) {
    if (instance_->Ctl(OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE)) == OPUS_OK) instance_->Ctl(OPUS_SET_DTX(1));
  } else {
    if (instance_->Ctl(OPUS_SET_SIGNAL(OPUS_AUTO)) == OPUS_OK) instance_->Ctl(OPUS_SET_DTX(0));
  }
  if (instance_->Ctl(OPUS_SET_COMPLEXITY(pars.complexity)) != OPUS_OK) return false;
  if (instance_->Ctl(OPUS_SET_BITRATE(pars.bitrate)) != OPUS_OK) return false;
  if (instance_->Ctl(OPUS_SET_VBR(pars.vbr ? 1 : 0)) != OPUS_OK) return false;
  if (pars.vbr && instance_->Ctl(OPUS_SET_VBR_CONSTRAINT(pars.vbrConstraint ? 1 : 0)) != OPUS_OK) return false;
  return true;
}

// With a frame length of 960, 2880 input frames at offset 960 leave 1920, which is two packets;
// 2000 frames at offset 0 are refused because 80 would be left over.
bool AudioEncoderSyncOpus::PrepareEncode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                                         const SampleCounter& offset) {
  if (!instance_ || frameLength_ == 0 || !out) return false;
  if (!in.IsPcm() || in.GetData() == nullptr || in.GetChannelCount() != instance_->channels) return false;
  const int64_t start = offset.GetCount();
  const int64_t frames = int64_t(in.GetSampleCount());
  if (start < 0 || frames < frameLength_ + start) return false;
  const int64_t available = frames - start;
  if (available < frameLength_ || available % frameLength_ != 0) return false;

  if (TakesDirectly(in.GetSampleType())) {
    inputType_ = in.GetSampleType();
    // Encode takes a non-null conversion_ as the sign to convert, so a buffer left from other
    // input must go.
    conversion_.reset();
  } else {
    inputType_ = AudioCodecType::PCM32Float;
    if (!conversion_ || int64_t(conversion_->GetSampleCount()) != available) {
      AudioFormat floatFormat(*in.GetFormat());
      floatFormat.SetCodecType(AudioCodecType::PCM32Float);
      conversion_ = AudioBuffer::CreateForFormatSized(floatFormat, uint64_t(available));
      if (!conversion_) return false;
    }
  }
  // Reserves the largest size for each packet; Encode limits each packet to maxPacket as well, so
  // appended packets stay inside the buffer.
  const uint64_t room = uint64_t(available / frameLength_) * instance_->maxPacket;
  return out->GetCapacity() >= room || out->Reserve(room, false);
}

std::optional<SampleCounter> AudioEncoderSyncOpus::GetFrameLength() const {
  return SampleCounter(frameLength_, Rate());
}

std::optional<SampleCounter> AudioEncoderSyncOpus::GetLookahead() const {
  if (!instance_) return SampleCounter(0, 0);
  opus_int32 lookahead = 0;
  if (instance_->Ctl(OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK) return SampleCounter(-1, Rate());
  return SampleCounter(lookahead, Rate());
}

SampleCounter AudioEncoderSyncOpus::Encode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                                           const SampleCounter& offset) {
  if (!PrepareEncode(out, in, offset)) return SampleCounter(0, Rate());
  const uint32_t rate = instance_->rate;
  const int64_t start = offset.GetCount();
  const int64_t available = int64_t(in.GetSampleCount()) - start;
  // Packets are appended at GetSize, so bytes from an earlier call have to be dropped first.
  out->SetSize(0);
  position_ = 0;
  if (available < 1 || available < frameLength_) return SampleCounter(0, rate);

  const uint64_t frameBytes = conversion_ ? conversion_->GetFormat()->GetFrameBytes() : in.GetFormat()->GetFrameBytes();
  const opus_int32 maxBytes = opus_int32(std::min<uint64_t>(instance_->maxPacket, std::numeric_limits<int32_t>::max()));
  for (int64_t g = 0; g < available; g += frameLength_) {
    const uint8_t* source;
    if (conversion_) {
      // Only the input side is shifted by the offset: with start 960 and g 960, input frames from
      // 1920 on go to conversion frame 960.
      conversion_->CopySamplesFrom(in, uint64_t(g), uint64_t(start + g), uint64_t(frameLength_));
      source = conversion_->GetData() + uint64_t(g) * frameBytes;
    } else {
      source = in.GetData() + uint64_t(start + g) * frameBytes;
    }
    // With a callback each packet overwrites the one before it, so the callback must have used the
    // bytes when it returns.
    unsigned char* destination = outputCallback ? out->GetData() : out->GetData() + out->GetSize();
    opus_int32 length;
    const int frameSize = int(frameLength_);
    if (inputType_ == AudioCodecType::PCM16Fixed) {
      const auto* pcm = reinterpret_cast<const opus_int16*>(source);
      length = instance_->single ? opus_encode(instance_->single, pcm, frameSize, destination, maxBytes)
                                 : opus_multistream_encode(instance_->multi, pcm, frameSize, destination, maxBytes);
    } else {
      const auto* pcm = reinterpret_cast<const float*>(source);
      length = instance_->single
                   ? opus_encode_float(instance_->single, pcm, frameSize, destination, maxBytes)
                   : opus_multistream_encode_float(instance_->multi, pcm, frameSize, destination, maxBytes);
    }
    int64_t samples = 0;
    if (length > 0) {
      // The duration is read from the packet itself: one 20 ms frame at 48000 Hz counts 1 x 960
      // samples.
      const int packetFrames = opus_packet_get_nb_frames(destination, length);
      if (packetFrames > 0) samples = int64_t(packetFrames) * opus_packet_get_samples_per_frame(destination, opus_int32(rate));
    }
    // One failed frame makes the whole call answer 0, even when earlier packets of it already went
    // to the callback.
    if (samples < 1) {
      if (outputCallback) outputCallback(destination, 0, SampleCounter(length < 0 ? length : 0, rate));
      out->SetSize(0);
      return SampleCounter(0, rate);
    }
    if (outputCallback) {
      out->SetSize(uint64_t(length));
      outputCallback(destination, uint64_t(length), SampleCounter(samples, rate));
    } else {
      out->SetSize(out->GetSize() + uint64_t(length));
    }
    position_ += samples;
  }
  return SampleCounter(position_, rate);
}

// Answers libopus's result code, so 0 means success and is not a bit rate.
int AudioEncoderSyncOpus::SetBitrate(int bitsPerSecond) {
  if (!instance_) return -1;
  return instance_->Ctl(OPUS_SET_BITRATE(bitsPerSecond));
}

int AudioEncoderSyncOpus::GetBitrate() const {
  if (!instance_) return -1;
  opus_int32 bitrate = 0;
  return instance_->Ctl(OPUS_GET_BITRATE(&bitrate)) == OPUS_OK ? int(bitrate) : -1;
}

unsigned long long AudioEncoderSyncOpus::GetEncodedBytesPerFrame() const {
  const int bitrate = GetBitrate();
  if (bitrate <= 0 || Rate() == 0) return 0;
  // At 64000 bit/s with 960-sample frames at 48000 Hz this is 960 x 8000 / 48000 = 160 bytes.
  return uint64_t(frameLength_) * (uint64_t(bitrate) / 8) / Rate();
}

}  // namespace media
