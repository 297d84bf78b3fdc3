/*
 * Turns PCM into G.726 packets and back, with one adaptive coder state per encoder or decoder
 * object. Both directions follow the same path: a buffer of 16-bit mono samples goes straight to
 * the nested Impl class, while other PCM passes through conversion_. Inside the Impl classes a
 * second step maps between linear samples and µ-law or A-law bytes when the configured coding asks
 * for it. Init has to succeed first, since it creates the Impl object and hands it the parameters.
 */
#include "media/codecs/AudioCodecSyncG726.h"

#include <array>

namespace media {

namespace {

// The closing Undefined entry is part of the span handed out, so a caller that walks it meets five
// entries for four PCM types.
constexpr std::array<AudioCodecType, 5> kPcmTypes = {AudioCodecType::PCM32Float, AudioCodecType::PCM16Fixed,
                                                     AudioCodecType::PCM24Fixed, AudioCodecType::PCM32Fixed,
                                                     AudioCodecType::Undefined};
constexpr uint32_t kRate = 8000;

bool IsG726Speech(const AudioFormat& format) {
  return format.IsValid() && format.GetCodecType() == AudioCodecType::G726 && format.GetSampleFreq() == kRate &&
         format.GetNumChans() == 1;
}

// The local shared_ptr ends with this call, so the raw pointer stays good only while something
// else, such as the format, still owns the parameters. Null means there is nothing to configure
// from.
const G726AudioCodecParameters* G726ParametersOf(const AudioFormat& format) {
  std::shared_ptr<CodecParameters> pars = format.GetCodecParameters();
  return pars ? pars->AsG726() : nullptr;
}

// Looks at sample type and channel count but not at the sample rate; the rate of a caller's buffer
// is not compared with 8000 here.
bool IsCodedInPlace(const AudioBuffer& b) {
  return b.GetSampleType() == AudioCodecType::PCM16Fixed && b.GetChannelCount() == 1;
}

// The result can be empty, which is why Encode and Decode test conversion_ before they use it.
std::shared_ptr<AudioBuffer> SpeechBuffer(uint64_t frames) {
  return AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, kRate, 1), frames);
}

bool IsCompanded(int32_t coding) { return coding == g726::kCodingUlaw || coding == g726::kCodingAlaw; }

}  // namespace

// --- encoder ------------------------------------------------------------------

uint64_t AudioEncoderSyncG726::EncoderImpl::RoomForSamples(uint64_t n) const {
  return state_ ? g726::MaxBytesForSamples(*state_, n) : 0;
}

uint64_t AudioEncoderSyncG726::EncoderImpl::EncodeFrame(uint8_t* destination, const AudioBuffer& input,
                                                        uint64_t offset) {
  const uint64_t frames = input.GetSampleCount();
  // Refusing offset >= frames keeps the unsigned subtraction below from wrapping and guarantees at
  // least one sample.
  if (!state_ || !IsCodedInPlace(input) || offset >= frames) return 0;
  const uint64_t n = frames - offset;
  const auto* samples = reinterpret_cast<const int16_t*>(input.GetData()) + offset;
  if (!IsCompanded(state_->coding)) return g726::EncodeSamples(*state_, destination, samples, n);
  // The companded bytes are built in a member vector, so its memory is reused from packet to
  // packet. Passing bytes instead of int16_t samples tells EncodeSamples which kind of input it
  // gets.
  companded_.resize(n);
  for (uint64_t i = 0; i < n; ++i) {
    companded_[i] = state_->coding == g726::kCodingUlaw ? g726::LinearToUlaw(samples[i]) : g726::LinearToAlaw(samples[i]);
  }
  return g726::EncodeSamples(*state_, destination, companded_.data(), n);
}

AudioEncoderSyncG726::~AudioEncoderSyncG726() = default;

void AudioEncoderSyncG726::Close() {
  encoder_.reset();
  conversion_.reset();
}

bool AudioEncoderSyncG726::Init(const AudioFormat& format) {
  if (!IsG726Speech(format)) return false;
  // A wrong format has already returned and left an earlier encoder in place. From here on the old
  // one is gone, and if the parameters are refused an encoder without Init remains, so later calls
  // test HasState as well as the pointer.
  encoder_ = std::make_unique<EncoderImpl>();
  const G726AudioCodecParameters* pars = G726ParametersOf(format);
  // Example: at 24 kbit/s a sample takes 3 bits, so 160 samples make 480 bits or 60 bytes, while
  // 161 samples make 483 bits and do not end on a byte.
  if (pars == nullptr || !pars->IsWholeBytesFrame(pars->frameSizeSamples)) return false;
  conversion_ = SpeechBuffer(pars->frameSizeSamples);
  return encoder_->Init(*pars);
}

std::span<const AudioCodecType> AudioEncoderSyncG726::GetInputCodecTypes() const { return kPcmTypes; }

bool AudioEncoderSyncG726::PrepareEncode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                                         const SampleCounter& offset) {
  if (!encoder_ || !encoder_->HasState() || !out) return false;
  if (out->GetCapacity() < encoder_->GetFrameBytes() + 1) return false;
  if (!in.IsPcm() || in.GetData() == nullptr || offset.GetCount() < 0) return false;
  const uint64_t frames = in.GetSampleCount();
  const auto start = uint64_t(offset.GetCount());
  // Comparing before subtracting avoids a wrap: with 160 frames and start 200, the difference
  // would become a huge unsigned number and pass. At least one whole frame must follow the offset.
  return frames >= start && frames - start >= encoder_->GetFrameSize();
}

SampleCounter AudioEncoderSyncG726::Encode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                                           const SampleCounter& offset) {
  // The checks run again here, so a caller may skip PrepareEncode. They cover one frame of output
  // space; the larger need of a longer input is met below.
  if (!PrepareEncode(out, in, offset)) return SampleCounter(0, kRate);
  const auto start = uint64_t(offset.GetCount());
  const uint64_t count = in.GetSampleCount() - start;
  // Room for every sample coded, not just one frame.
  const uint64_t room = encoder_->RoomForSamples(count);
  if (out->GetCapacity() < room && !out->Reserve(room, false)) return SampleCounter(0, kRate);
  uint64_t bytes;
  if (IsCodedInPlace(in)) {
    bytes = encoder_->EncodeFrame(out->GetData(), in, start);
  } else {
    // EncodeFrame codes up to the end of the buffer it gets, so the conversion buffer is cut to
    // exactly `count`; a longer one would add stale samples to the packet.
    if (!conversion_ || !conversion_->ResizeSamples(count, false)) return SampleCounter(0, kRate);
    if (count > 0 && conversion_->CopySamplesFrom(in, 0, start, count) < count) return SampleCounter(0, kRate);
    bytes = encoder_->EncodeFrame(out->GetData(), *conversion_, 0);
  }
  if (bytes > 0) out->SetSize(bytes);
  // The size is set before the callback runs, so `out` already describes the packet then. The
  // callback gets a pointer into `out`, not a copy.
  if (outputCallback) outputCallback(out->GetData(), bytes, SampleCounter(int64_t(count), kRate));
  return SampleCounter(int64_t(count), kRate);
}

std::optional<SampleCounter> AudioEncoderSyncG726::GetFrameLength() const {
  if (!encoder_) return std::nullopt;
  return SampleCounter(encoder_->GetFrameSize(), kRate);
}

int AudioEncoderSyncG726::SetBitrate(int bitsPerSecond) { return encoder_ ? encoder_->SetBitrate(bitsPerSecond) : -1; }

int AudioEncoderSyncG726::GetBitrate() const { return encoder_ ? encoder_->GetBitrate() : -1; }

unsigned long long AudioEncoderSyncG726::GetEncodedBytesPerFrame() const {
  return encoder_ ? encoder_->GetFrameBytes() : 0;
}

// --- decoder ------------------------------------------------------------------

uint64_t AudioDecoderSyncG726::DecoderImpl::DecodeInto(const uint8_t* packet, uint64_t length, AudioBuffer& output,
                                                       uint64_t offset) {
  const uint64_t frames = output.GetSampleCount();
  // Each refusal comes before the coder state is touched, so a rejected packet does not advance
  // the adaptation.
  if (!state_ || !IsCodedInPlace(output) || offset > frames || frames - offset < frameSize_) return 0;
  const uint64_t room = frames - offset;
  auto* samples = reinterpret_cast<int16_t*>(output.GetData()) + offset;
  if (!IsCompanded(state_->coding)) return g726::DecodeBytes(*state_, samples, room, packet, length);
  // Sized for the largest possible result, but only the `n` bytes really decoded are expanded, so
  // samples after them keep their values.
  companded_.resize(room);
  const uint64_t n = g726::DecodeBytes(*state_, companded_.data(), room, packet, length);
  for (uint64_t i = 0; i < n; ++i) {
    samples[i] = state_->coding == g726::kCodingUlaw ? g726::UlawToLinear(companded_[i]) : g726::AlawToLinear(companded_[i]);
  }
  return n;
}

AudioDecoderSyncG726::~AudioDecoderSyncG726() = default;

bool AudioDecoderSyncG726::Init(const AudioFormat& format) {
  const G726AudioCodecParameters* pars = G726ParametersOf(format);
  if (!IsG726Speech(format) || pars == nullptr) return false;
  decoder_ = std::make_unique<DecoderImpl>();
  // As in the encoder, a refusal here leaves a decoder object that has not been initialised, which
  // Decode catches through HasState.
  if (!pars->IsWholeBytesFrame(pars->frameSizeSamples)) return false;
  conversion_ = SpeechBuffer(pars->frameSizeSamples);
  return decoder_->Init(*pars);
}

std::span<const AudioCodecType> AudioDecoderSyncG726::GetOutputCodecTypes() const { return kPcmTypes; }

SampleCounter AudioDecoderSyncG726::GetPacketSamples(const unsigned char*, size_t bytes) const {
  return SampleCounter(decoder_ ? int64_t(decoder_->GetSamplesForBytes(bytes)) : 0, kRate);
}

SampleCounter AudioDecoderSyncG726::GetFrameLength() const {
  return SampleCounter(decoder_ ? decoder_->GetFrameSize() : 0, kRate);
}

SampleCounter AudioDecoderSyncG726::Decode(const std::shared_ptr<AlignedMemoryBuffer>& packet, AudioBuffer& out,
                                           const SampleCounter& offset) {
  if (!decoder_ || !decoder_->HasState() || !packet || offset.GetCount() < 0) return SampleCounter(0, kRate);
  if (!out.IsPcm() || !out.GetFormat()->IsValid()) return SampleCounter(0, kRate);
  const auto start = uint64_t(offset.GetCount());
  const uint64_t length = packet->GetSize();
  // The sample count follows from the packet length and the bit rate. At 32 kbit/s a sample takes
  // 4 bits, so 80 bytes stand for 160 samples.
  const uint64_t count = decoder_->GetSamplesForBytes(length);
  if (out.GetSampleCount() < start + count) out.ResizeSamples(start + count, false);  // lent memory stays as it is

  if (IsCodedInPlace(out)) {
    return SampleCounter(int64_t(decoder_->DecodeInto(packet->GetData(), length, out, start)), kRate);
  }
  // The copy below passes 0 as its frame count and its result must equal `decoded`, so the buffer
  // is made to match this packet instead of being kept at a larger size.
  if (!conversion_ || conversion_->GetSampleCount() != count) conversion_ = SpeechBuffer(count);
  if (!conversion_) return SampleCounter(0, kRate);
  const uint64_t decoded = decoder_->DecodeInto(packet->GetData(), length, *conversion_, 0);
  const uint64_t copied = out.CopySamplesFrom(*conversion_, start, 0, 0);
  // A copy that moved a different number of frames than were decoded is reported as 0, although
  // the coder state has already moved on.
  return SampleCounter(decoded == copied ? int64_t(decoded) : 0, kRate);
}

}  // namespace media
