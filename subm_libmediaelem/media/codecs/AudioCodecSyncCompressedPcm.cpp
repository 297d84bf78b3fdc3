/*
 * Packs PCM into packets that carry only the channels whose noise gate opened, and unpacks them
 * again. Encode checks and converts its input through PrepareEncode, then calls BuildPacket until
 * the input is used up, handing each packet to outputCallback from the same output buffer. A
 * packet is full, masked or silent, depending on how many channels opened in it. Decode parses
 * with cpcm::ReadPacket and lets DecodePacket write the frames at the offset. Both sides need a
 * successful Init first; without state_ they answer 0 frames.
 */
#include "media/codecs/AudioCodecSyncCompressedPcm.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "dsp/PcmRange.h"
#include "dsp/PcmSample.h"
#include "media/AudioCodecParameters.h"

namespace media {

namespace {

// Both lists end with Undefined, and the spans handed out include that last entry.
constexpr std::array<AudioCodecType, 2> kInputTypes = {AudioCodecType::PCM32Float, AudioCodecType::Undefined};
constexpr std::array<AudioCodecType, 3> kOutputTypes = {AudioCodecType::PCM32Float, AudioCodecType::PCM16Fixed,
                                                        AudioCodecType::Undefined};
constexpr double kGateAttackMs = 0.016927;
constexpr double kGateReleaseMs = 28.912;
// The channel count travels in one header byte, so a mask takes at most (255 + 7) / 8 = 32 bytes.
// BuildPacket's stack copy of the mask relies on this bound.
constexpr size_t kMaxMaskBytes = 32;  // 255 channels

// The local shared_ptr ends with the call, so the pointer is usable only while another owner keeps
// the parameters alive.
const CompressedPcmAudioCodecParameters* ParametersOf(const AudioFormat& format) {
  std::shared_ptr<CodecParameters> pars = format.GetCodecParameters();
  return pars ? pars->AsCompressedPcm() : nullptr;
}

// A true answer also means that ParametersOf gives a non-null pointer for this format; both Init
// methods dereference it on that ground.
bool IsValidStream(const AudioFormat& format) {
  const CompressedPcmAudioCodecParameters* pars = ParametersOf(format);
  return format.IsValid() && format.GetCodecType() == AudioCodecType::CompressedPCM && pars != nullptr &&
         pars->IsValidFor(format);
}

dsp::SampleType SampleTypeOf(const PcmSampleInfo& info) {
  return dsp::SampleTypeOf(info.bitsPerSample, info.isFloat != 0);
}

}  // namespace

// --- encoder ------------------------------------------------------------------

AudioEncoderSyncCompressedPcm::~AudioEncoderSyncCompressedPcm() = default;

void AudioEncoderSyncCompressedPcm::Terminate() {
  Close();
  inputType_ = AudioCodecType::Undefined;
}

// Keeps state_ and the frame length, so encoding can go on without another Init.
void AudioEncoderSyncCompressedPcm::Reset() {
  ResetCodecState();
  position_ = 0;
  conversion_.reset();
}

void AudioEncoderSyncCompressedPcm::Close() {
  state_.reset();
  frameLength_ = 0;
  conversion_.reset();
  inputType_ = AudioCodecType::Undefined;
  position_ = 0;
}

// maskBits is the number of set bits in mask, so the two must be cleared together.
void AudioEncoderSyncCompressedPcm::ResetCodecState() {
  if (!state_) return;
  std::fill(state_->mask.begin(), state_->mask.end(), uint8_t(0));
  state_->maskBits = 0;
  for (dsp::NoiseGate& gate : state_->gates) gate.Reset();
}

bool AudioEncoderSyncCompressedPcm::Init(const AudioFormat& format) {
  // Checked before Close, so a refused format leaves an earlier configuration working.
  if (!IsValidStream(format)) return false;
  Close();
  const CompressedPcmAudioCodecParameters& pars = *ParametersOf(format);
  const uint32_t channels = format.GetNumChans();
  const uint32_t rate = format.GetSampleFreq();
  auto state = std::make_unique<PacketState>();
  state->format = std::make_shared<AudioFormat>(pars.pcmCodecType, rate, channels);
  state->info = GetPcmSampleInfo(pars.pcmCodecType);
  // Whole sample frames, rounded down: 48000 Hz and 20 ms give 960, 11025 Hz and 20 ms give 220. A
  // result of 0 passes Init, but PrepareEncode then refuses all input.
  state->frameLength = int64_t(uint64_t(rate) * pars.frameLengthMs / 1000);
  state->maxEncodedLength = pars.maxEncodedLength;
  // Two header bytes and one mask bit per channel, rounded up to bytes: 10 channels give 2 + 2 =
  // 4.
  state->maskedHeaderLength = int32_t(2 + (channels + 7) / 8);
  state->mask.assign((channels + 7) / 8, 0);
  state->gates.resize(channels);
  dsp::NoiseGateConfig gate;
  gate.sample_rate = rate;
  gate.threshold_db = pars.noiseGateThresholdDb;
  gate.delay_ms = pars.noiseGateDelayMs;
  gate.attack_ms = kGateAttackMs;
  gate.release_ms = kGateReleaseMs;
  for (dsp::NoiseGate& g : state->gates) {
    if (!g.Configure(gate)) return false;
    g.Reset();
  }
  // Members are set only after every gate took its configuration; a failure above leaves the
  // encoder closed. The frame length is read before `state` is moved away.
  channels_ = channels;
  frameLength_ = state->frameLength;
  packetType_ = pars.pcmCodecType;
  state_ = std::move(state);
  return true;
}

std::span<const AudioCodecType> AudioEncoderSyncCompressedPcm::GetInputCodecTypes() const { return kInputTypes; }

bool AudioEncoderSyncCompressedPcm::PrepareEncode(const std::shared_ptr<AlignedMemoryBuffer>& out,
                                                  const AudioBuffer& in, const SampleCounter& offset) {
  if (!state_ || frameLength_ == 0 || !out) return false;
  if (!in.IsPcm() || in.GetData() == nullptr || int64_t(in.GetChannelCount()) != channels_) return false;
  const int64_t start = offset.GetCount();
  const int64_t frames = int64_t(in.GetSampleCount());
  // At least one whole codec frame must follow the offset: with 960 frames per packet and offset
  // 100, `in` needs 1060.
  if (start < 0 || frames < frameLength_ + start) return false;
  const int64_t available = frames - start;
  if (available < frameLength_) return false;

  // Encode picks its source by whether conversion_ is set, so a buffer left from an earlier call
  // must be dropped for float input, which is encoded in place.
  if (in.GetSampleType() == AudioCodecType::PCM32Float) {
    conversion_.reset();
  } else {
    if (!conversion_ || int64_t(conversion_->GetSampleCount()) != available) {
      AudioFormat floatFormat(*in.GetFormat());
      floatFormat.SetCodecType(AudioCodecType::PCM32Float);
      conversion_ = AudioBuffer::CreateForFormatSized(floatFormat, uint64_t(available));
      if (!conversion_) return false;
    }
    // The copy begins at the offset, so frame 0 of conversion_ is frame `start` of `in`; Encode
    // therefore adds the offset only when it reads `in` directly.
    if (conversion_->CopySamplesFrom(in, 0, uint64_t(start), uint64_t(available)) != uint64_t(available)) return false;
  }
  inputType_ = AudioCodecType::PCM32Float;
  // One maximum-length packet per whole codec frame: 2880 frames at 960 and a limit of 1200 bytes
  // reserve 3600. The check above makes this at least one packet.
  const uint64_t room = uint64_t(available / frameLength_) * uint64_t(state_->maxEncodedLength);
  return out->GetCapacity() >= room || out->Reserve(room, false);
}

std::optional<SampleCounter> AudioEncoderSyncCompressedPcm::GetFrameLength() const {
  return SampleCounter(frameLength_, Rate());
}

std::optional<SampleCounter> AudioEncoderSyncCompressedPcm::GetLookahead() const { return SampleCounter(0, Rate()); }

unsigned long long AudioEncoderSyncCompressedPcm::GetEncodedBytesPerFrame() const {
  if (!state_) return 0;
  // The size of a full packet, header included, capped at the limit: 2 channels of 2 bytes over
  // 960 frames give 3842, which a limit of 1200 cuts to 1200.
  const uint64_t full = uint64_t(channels_) * uint64_t(state_->info.bytesPerSample) * uint64_t(frameLength_) + 2;
  return std::min<uint64_t>(full, uint64_t(state_->maxEncodedLength));
}

SampleCounter AudioEncoderSyncCompressedPcm::Encode(const std::shared_ptr<AlignedMemoryBuffer>& out,
                                                    const AudioBuffer& in, const SampleCounter& offset) {
  // Encode prepares for itself, so a separate PrepareEncode call beforehand is not required.
  if (!PrepareEncode(out, in, offset)) return SampleCounter(0, Rate());
  const uint32_t rate = Rate();
  const int64_t start = offset.GetCount();
  const int64_t available = int64_t(in.GetSampleCount()) - start;
  out->SetSize(0);
  uint8_t* destination = out->GetData();
  // The gates silence closed channels in the samples being encoded.
  auto* source = reinterpret_cast<float*>(conversion_ ? conversion_->GetData()
                                                      : in.GetData() + uint64_t(start) * in.GetFormat()->GetFrameBytes());
  int64_t encoded = 0;
  position_ = 0;
  // A tail shorter than a codec frame is encoded too: 2000 frames at 960 can become packets of
  // 960, 960 and 80, or more of them when the byte limit cuts packets short.
  while (position_ < available) {
    const Built packet = BuildPacket(source, position_, available, destination);
    if (packet.frames == 0) break;  // not even one frame fits a packet
    out->SetSize(packet.bytes);
    encoded += packet.frames;
    // Each packet is built at the start of `out`, so the callback must use or copy the bytes
    // before it returns; after Encode only the last packet remains there.
    if (outputCallback) outputCallback(destination, packet.bytes, SampleCounter(packet.frames, rate));
    position_ += packet.frames;
  }
  return SampleCounter(encoded, rate);
}

// Builds one packet in two passes: the first adds frames while the packet stays within the byte
// limit and collects the channels that opened, the second writes the smallest kind that holds
// them. `position` and `total` count frames of `source`.
AudioEncoderSyncCompressedPcm::Built AudioEncoderSyncCompressedPcm::BuildPacket(float* source, int64_t position,
                                                                                int64_t total, uint8_t* destination) {
  PacketState& s = *state_;
  const auto n = uint32_t(channels_);
  const auto sampleBytes = uint64_t(s.info.bytesPerSample);
  const auto maxLength = uint64_t(s.maxEncodedLength);
  const size_t maskBytes = s.mask.size();
  const int64_t limit = std::min(frameLength_, total - position);

  std::array<uint8_t, kMaxMaskBytes> savedMask{};
  int64_t taken = 0;
  for (int64_t g = 1; g <= limit; ++g) {
    float* frame = source + (position + g - 1) * int64_t(n);
    // Snapshot for a frame that does not fit. Without it, a channel opened only by that frame
    // would stay in the mask and enlarge a packet that does not contain the frame.
    std::memcpy(savedMask.data(), s.mask.data(), maskBytes);
    const uint32_t savedBits = s.maskBits;
    for (uint32_t i = 0; i < n; ++i) {
      if (s.gates[i].Process(double(frame[i]))) {
        uint8_t& byte = s.mask[i / 8];
        const auto bit = uint8_t(1u << (i % 8));
        if ((byte & bit) == 0) {
          byte |= bit;
          ++s.maskBits;
        }
      } else {
        // A channel that opens later in the packet is sent from the packet's first frame on, so
        // its closed frames must hold zeros.
        frame[i] = 0.0f;
      }
    }
    const uint64_t k = s.maskBits;
    // Each open channel is charged for all g frames, even if it opened only in the last. The full
    // estimate is one byte below the written size, so staying under the limit keeps the packet
    // within it. With 2 channels of 2 bytes and a limit of 1200, 299 frames estimate 1197 and
    // write 1198 bytes; 300 estimate 1201 and are refused.
    uint64_t estimate;
    if (k == n) {
      estimate = n * sampleBytes * uint64_t(g) + 1;
    } else if (k > 0) {
      estimate = uint64_t(s.maskedHeaderLength) + 1 + k * sampleBytes * uint64_t(g);
    } else {
      estimate = 4;
    }
    // A silence packet counts its frames in 16 bits.
    if (estimate >= maxLength || (k == 0 && g > 0xFFFF)) {
      std::memcpy(s.mask.data(), savedMask.data(), maskBytes);
      s.maskBits = savedBits;
      break;  // this frame starts the next packet and passes its gates again
    }
    taken = g;
  }
  // Zero frames tell Encode to stop, since trying again at the same position would not advance.
  if (taken == 0) return Built();

  const uint8_t width = cpcm::WidthCodeOf(packetType_);
  const int32_t bits = s.info.bitsPerSample;
  const bool isFloat = s.info.isFloat != 0;
  const float* first = source + position * int64_t(n);
  uint64_t bytes;
  if (s.maskBits == n) {
    // The lowest two bits hold the packet kind and the next three the sample width code, as
    // GetPacketSamples reads them back.
    destination[0] = uint8_t((width << 2) | kCompressedPcmFull);
    destination[1] = uint8_t(n);
    dsp::ConvertFromFloat(destination + 2, bits, isFloat, first, uint64_t(taken), n);
    bytes = 2 + uint64_t(taken) * n * sampleBytes;
  } else if (s.maskBits > 0) {
    destination[0] = uint8_t((width << 2) | kCompressedPcmMasked);
    destination[1] = uint8_t(n);
    std::memcpy(destination + 2, s.mask.data(), maskBytes);
    s.gathered.clear();
    // Only open channels are gathered, frame by frame in channel order. With channels 0 and 2 of 3
    // open, each frame adds two samples, and the decoder puts them back by the same mask.
    for (int64_t f = 0; f < taken; ++f) {
      for (uint32_t i = 0; i < n; ++i) {
        if (s.mask[i / 8] & (1u << (i % 8))) s.gathered.push_back(first[f * int64_t(n) + i]);
      }
    }
    dsp::ConvertFromFloat(destination + s.maskedHeaderLength, bits, isFloat, s.gathered.data(), uint64_t(taken),
                          s.maskBits);
    bytes = uint64_t(s.maskedHeaderLength) + uint64_t(taken) * s.maskBits * sampleBytes;
  } else {
    destination[0] = 0;
    WriteCompressedPcmHeader(destination, packetType_, n, uint32_t(taken));
    bytes = 4;
  }
  // The mask describes a single packet and starts empty for the next, whereas the gates carry
  // their state on across packets.
  std::fill(s.mask.begin(), s.mask.end(), uint8_t(0));
  s.maskBits = 0;
  return {taken, bytes};
}

// --- decoder ------------------------------------------------------------------

AudioDecoderSyncCompressedPcm::~AudioDecoderSyncCompressedPcm() = default;

bool AudioDecoderSyncCompressedPcm::Init(const AudioFormat& format) {
  // A refused format leaves the state of an earlier Init in force.
  if (!IsValidStream(format)) return false;
  format_ = format;
  auto state = std::make_unique<DecoderState>();
  state->rate = int32_t(format.GetSampleFreq());
  state->frameLength = int64_t(uint64_t(format.GetSampleFreq()) * ParametersOf(format)->frameLengthMs / 1000);
  state_ = std::move(state);
  return true;
}

std::span<const AudioCodecType> AudioDecoderSyncCompressedPcm::GetOutputCodecTypes() const { return kOutputTypes; }

// Works out the frame count from the header and the length alone, without converting samples. Null
// data and a lost packet of 0 bytes give 0 frames, as no concealment is produced.
SampleCounter AudioDecoderSyncCompressedPcm::GetPacketSamples(const unsigned char* data, size_t bytes) const {
  if (!state_) return SampleCounter();
  const auto rate = uint32_t(state_->rate);
  if (data == nullptr || bytes < 2) return SampleCounter(0, rate);
  const uint8_t kind = data[0] & 0x03;
  const AudioCodecType type = cpcm::TypeOfWidthCode((data[0] >> 2) & 0x07);
  if (kind == 0 || type == AudioCodecType::Undefined) return SampleCounter(0, rate);
  const auto sampleBytes = uint64_t(GetPcmSampleInfo(type).bytesPerSample);
  const uint64_t n = data[1];
  if (kind == kCompressedPcmSilence) {
    // The count is stored high byte first: bytes 3 and 192 mean 3 x 256 + 192 = 960 frames.
    return SampleCounter(bytes < 4 ? 0 : int64_t((uint64_t(data[2]) << 8) | data[3]), rate);
  }
  uint64_t header = 2;
  uint64_t k = n;
  if (kind == kCompressedPcmMasked) {
    header = 2 + (n + 7) / 8;
    if (bytes <= header) return SampleCounter(0, rate);
    k = 0;
    // Only the first n bits count; padding bits in the last mask byte are ignored.
    for (uint64_t i = 0; i < n; ++i) {
      if (data[2 + i / 8] & (1u << (i % 8))) ++k;
    }
  } else if (bytes < 3) {
    return SampleCounter(0, rate);
  }
  // Samples must fill whole frames.
  if (k == 0 || (bytes - header) % (k * sampleBytes) != 0) return SampleCounter(0, rate);
  // For 2 channels of 2 bytes, a full packet of 1198 bytes gives 1196 / 4 = 299 frames, while 1199
  // bytes would leave a remainder and give 0. Testing k first avoids a division by zero for an
  // empty mask.
  return SampleCounter(int64_t((bytes - header) / (k * sampleBytes)), rate);
}

int AudioDecoderSyncCompressedPcm::GetPacketChannels(const unsigned char* data, size_t bytes) const {
  if (!state_ || data == nullptr || bytes < 2 || (data[0] & 0x03) == 0) return 0;
  return data[1];
}

SampleCounter AudioDecoderSyncCompressedPcm::GetFrameLength() const {
  return state_ ? SampleCounter(state_->frameLength, uint32_t(state_->rate)) : SampleCounter();
}

bool AudioDecoderSyncCompressedPcm::PrepareDecode(const std::shared_ptr<AlignedMemoryBuffer>& packet,
                                                  AudioBuffer& out, const SampleCounter&) {
  return packet && state_ && out.IsPcm() && out.GetFormat()->IsValid();
}

SampleCounter AudioDecoderSyncCompressedPcm::Decode(const std::shared_ptr<AlignedMemoryBuffer>& packet,
                                                    AudioBuffer& out, const SampleCounter& offset) {
  // state_ may be empty on this path, so the rate comes from GetFrameLength, which copes with that
  // and then gives 0.
  if (!PrepareDecode(packet, out, offset) || offset.GetCount() < 0) return SampleCounter(0, GetFrameLength().GetRate());
  const auto start = uint64_t(offset.GetCount());
  cpcm::PacketView view;
  uint64_t frames = 0;
  if (cpcm::ReadPacket(packet->GetData(), packet->GetSize(), &view) && view.channels == out.GetChannelCount()) {
    frames = DecodePacket(view, out, start);
  }
  // `out` is made to end right after the decoded frames. For an unreadable packet or a different
  // channel count that is the offset itself, so earlier content beyond it is cut off.
  out.ResizeSamples(start + frames, false);
  return SampleCounter(int64_t(frames), uint32_t(state_->rate));
}

uint64_t AudioDecoderSyncCompressedPcm::DecodePacket(const cpcm::PacketView& view, AudioBuffer& out, uint64_t start) {
  const uint64_t frames = view.frames;
  if (frames == 0) return 0;
  const AudioFormat& format = *out.GetFormat();
  const PcmSampleInfo& outInfo = format.GetSampleInfo();
  const PcmSampleInfo& packetInfo = GetPcmSampleInfo(view.type);
  const uint32_t n = view.channels;
  // With a single channel, planar and interleaved samples lie in the same order.
  const bool frameOrdered = format.IsInterleavedPcm() || n == 1;

  switch (view.kind) {
    case kCompressedPcmFull: {
      if (out.GetSampleCount() < start + frames && !out.ResizeSamples(start + frames, false)) return 0;
      const uint64_t converted = dsp::ConvertPcmRange(
          out.GetData(), outInfo.bitsPerSample, outInfo.isFloat != 0, start, out.GetSampleCount(), n,
          frameOrdered ? dsp::kPcmLayoutInterleaved : dsp::kPcmLayoutPlanar, view.samples, packetInfo.bitsPerSample,
          packetInfo.isFloat != 0, 0, frames, n, dsp::kPcmLayoutInterleaved, frames);
      // An incomplete conversion counts as no frames, so Decode cuts it off again.
      return converted == frames ? frames : 0;
    }
    case kCompressedPcmMasked: {
      // This kind does not grow `out`: the buffer must already reach start + frames, for which
      // GetPacketSamples gives the count. Samples are placed one by one, which needs an
      // interleaved or single-channel layout.
      if (!frameOrdered || out.GetSampleCount() < start + frames) return 0;
      const dsp::PcmRunKernel convert = dsp::GetPcmRunKernel(SampleTypeOf(outInfo), SampleTypeOf(packetInfo));
      if (convert == nullptr) return 0;
      const uint8_t silence = dsp::SilenceByte(SampleTypeOf(outInfo));
      const auto outBytes = uint64_t(outInfo.bytesPerSample);
      const uint64_t frameBytes = format.GetFrameBytes();
      const uint8_t* sample = view.samples;
      for (uint64_t f = 0; f < frames; ++f) {
        uint8_t* target = out.GetData() + (start + f) * frameBytes;
        for (uint32_t i = 0; i < n; ++i, target += outBytes) {
          // The target advances for every channel, the packet pointer only for open ones, since
          // closed channels have no bytes in the packet. With 2 of 3 channels open at 2 bytes, a
          // frame uses 4 packet bytes and writes 3 output samples.
          if (view.mask[i / 8] & (1u << (i % 8))) {
            convert(target, sample, 1);
            sample += view.sampleBytes;
          } else {
            std::memset(target, silence, outBytes);
          }
        }
      }
      return frames;
    }
    default: {
      if (!frameOrdered) return 0;
      if (out.GetSampleCount() < start + frames && !out.ResizeSamples(start + frames, false)) return 0;
      // The packet holds no samples here, just a frame count, so the range is filled with silence
      // in the output's own format.
      out.SetSilenceRange(start, frames);
      return frames;
    }
  }
}

}  // namespace media
