/*
 * Reads and builds RTP headers and converts float samples to and from interleaved PCM payloads.
 * One table, indexed by payload type, gives channels, sample bytes and rate; RtpPacket takes the
 * type from the packet's own header and uses the table to find where each channel's samples lie.
 * Layout guards these accesses: without a full header or a PCM layout, the sample methods do
 * nothing. Create sizes a packet to fit its type, after which WriteChannel or ClearChannel fills
 * it channel by channel.
 */
#include "sockets/RtpHeader.h"

#include <array>
#include <cmath>

namespace Network {
namespace {

struct PcmLayout {
  uint8_t channels = 0;
  uint8_t sampleBytes = 0;
  uint32_t rate = 0;
};

// Index: payload type 0-127.
constexpr std::array<PcmLayout, 128> MakeLayouts() {
  // Types not set below keep zeros in all fields, which callers take as having no PCM layout.
  std::array<PcmLayout, 128> t{};
  auto set = [&t](int pt, int channels, int bytes, uint32_t rate) {
    t[static_cast<size_t>(pt)] = PcmLayout{static_cast<uint8_t>(channels), static_cast<uint8_t>(bytes), rate};
  };
  // 24-bit stereo.
  set(74, 2, 3, 32000);
  set(101, 2, 3, 44100);
  set(100, 2, 3, 48000);
  set(72, 2, 3, 48000);
  // 16-bit, by channel count.
  set(107, 1, 2, 16000);
  set(86, 1, 2, 16000);
  set(113, 1, 2, 32000);
  set(110, 1, 2, 48000);
  set(94, 2, 2, 16000);
  set(95, 2, 2, 48000);
  set(96, 4, 2, 16000);
  set(97, 4, 2, 48000);
  set(102, 5, 2, 16000);
  set(98, 6, 2, 16000);
  set(99, 6, 2, 48000);
  set(117, 8, 2, 16000);
  set(118, 8, 2, 32000);
  set(119, 8, 2, 48000);
  set(103, 9, 2, 16000);
  set(104, 13, 2, 16000);
  set(105, 16, 2, 16000);
  set(112, 16, 2, 32000);
  set(109, 16, 2, 48000);
  set(106, 17, 2, 16000);
  set(84, 17, 2, 16000);
  set(111, 17, 2, 32000);
  set(108, 17, 2, 48000);
  set(88, 17, 2, 48000);
  set(120, 24, 2, 16000);
  set(121, 24, 2, 32000);
  set(122, 24, 2, 48000);
  set(123, 32, 2, 16000);
  set(124, 32, 2, 32000);
  set(125, 32, 2, 48000);
  set(90, 64, 2, 16000);
  set(91, 64, 2, 48000);
  set(114, 96, 2, 16000);
  set(115, 96, 2, 32000);
  set(116, 96, 2, 48000);
  set(92, 128, 2, 16000);
  set(93, 128, 2, 48000);
  return t;
}

constexpr std::array<PcmLayout, 128> kLayouts = MakeLayouts();

const PcmLayout& LayoutOf(uint8_t pt) {
  // Values of 128 and up are outside the table and get this all-zero layout; it is static because
  // a reference to it is returned.
  static const PcmLayout none{};
  return pt < kLayouts.size() ? kLayouts[pt] : none;
}

// Version-0 codes and the payload types they stand for.
struct CodePair {
  uint8_t pt;
  uint8_t code;
};
constexpr CodePair kCodes[] = {{100, 'H'}, {101, 'J'}, {106, 'T'}, {107, 'V'}, {108, 'X'}};

constexpr float kScale24 = 1.0f / 8388607.0f;
constexpr float kScale16 = 1.0f / 32767.0f;

int32_t ToSample24(float sample) {
  double x = sample;
  if (std::isnan(x)) x = 0.0;  // a NaN has no integer value
  // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
  // The cast truncates towards zero: 0.5 gives 4194303.5 and so 4194303.
  if (x >= 1.0) return 8388607;
  if (x <= -1.0) return -8388608;
  return static_cast<int32_t>(x * 8388607.0);
}

int32_t ToSample16(float sample) {
  double x = sample;
  if (std::isnan(x)) x = 0.0;
  if (x >= 1.0) return 32767;
  // The lower limit mirrors the upper one, so -32768 is never produced here.
  if (x <= -1.0) return -32767;
  return static_cast<int32_t>(x * 32767.0);
}

}  // namespace

namespace Rtp {

bool IsKnownPayloadType(uint8_t pt) {
  // This range is written out apart from the layout table, so a new PCM type has to be covered in
  // both.
  if (pt >= 90 && pt <= 125) return true;
  return pt == 72 || pt == 74 || pt == 80 || pt == 81 || pt == 84 || pt == 86 || pt == 88;
}

uint32_t PayloadTypeChannels(uint8_t pt) { return LayoutOf(pt).channels; }
uint32_t PayloadTypeSampleBytes(uint8_t pt) { return LayoutOf(pt).sampleBytes; }
uint32_t PayloadTypeSampleRate(uint8_t pt) { return LayoutOf(pt).rate; }

uint8_t PayloadTypeFor(uint32_t sampleRate, uint32_t channels) {
  // Starting at 90 keeps the version-0 codes out, and the sample-size test skips 24-bit types:
  // 48000 Hz with 2 channels gives 95, not 100.
  for (uint8_t pt = 90; pt <= 125; ++pt) {
    const PcmLayout& layout = kLayouts[pt];
    if (layout.sampleBytes == 2 && layout.channels == channels && layout.rate == sampleRate) {
      // The channel counts without a fixed type for every rate stay out.
      if (channels == 5 || channels == 9 || channels == 13) return 0;
      return pt;
    }
  }
  return 0;
}

uint8_t PayloadTypeToCode(uint8_t pt) {
  // A value that is already a code matches no pt field and comes back as it is: 100 gives 72, and
  // 72 gives 72.
  for (const CodePair& pair : kCodes) {
    if (pair.pt == pt) return pair.code;
  }
  return pt;
}

uint8_t PayloadTypeFromCode(uint8_t code) {
  for (const CodePair& pair : kCodes) {
    if (pair.code == code) return pair.pt;
  }
  return code;
}

}  // namespace Rtp

void RtpHeader::Init(uint8_t* header, uint8_t version) {
  for (size_t i = 0; i < kRtpHeaderSize; ++i) header[i] = 0;
  header[0] = static_cast<uint8_t>(version << 6);
}

uint16_t RtpHeader::GetSequenceNumber(const uint8_t* header) {
  // Header fields are big-endian: bytes 0x12 0x34 give 0x1234.
  return static_cast<uint16_t>((header[2] << 8) | header[3]);
}

void RtpHeader::SetSequenceNumber(uint8_t* header, uint16_t seq) {
  header[2] = static_cast<uint8_t>(seq >> 8);
  header[3] = static_cast<uint8_t>(seq);
}

uint32_t RtpHeader::GetTimestamp(const uint8_t* header) {
  // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would
  // reach the sign bit.
  return (uint32_t{header[4]} << 24) | (uint32_t{header[5]} << 16) | (uint32_t{header[6]} << 8) | header[7];
}

void RtpHeader::SetTimestamp(uint8_t* header, uint32_t ts) {
  header[4] = static_cast<uint8_t>(ts >> 24);
  header[5] = static_cast<uint8_t>(ts >> 16);
  header[6] = static_cast<uint8_t>(ts >> 8);
  header[7] = static_cast<uint8_t>(ts);
}

void RtpHeader::SetSsrc(uint8_t* header, uint32_t ssrc) {
  header[8] = static_cast<uint8_t>(ssrc >> 24);
  header[9] = static_cast<uint8_t>(ssrc >> 16);
  header[10] = static_cast<uint8_t>(ssrc >> 8);
  header[11] = static_cast<uint8_t>(ssrc);
}

std::unique_ptr<Packet> RtpPacket::Create(uint8_t pt, uint32_t samplesPerChannel) {
  pt &= 0x7F;
  const PcmLayout& layout = LayoutOf(pt);
  // Type 100 with 48 samples per channel gives 12 + 48 * 2 * 3 = 300 bytes.
  const size_t size = kRtpHeaderSize + size_t{samplesPerChannel} * layout.channels * layout.sampleBytes;
  auto packet = Packet::Create(size);
  packet->Resize(size);
  uint8_t* bytes = packet->Data();
  RtpHeader::Init(bytes, 2);
  const bool code = pt == 72 || pt == 74 || pt == 84 || pt == 86 || pt == 88;
  // Type 72 is stored as 0x80 + 72 = 0xC8; GetPayloadType masks the marker bit and reads 72 again.
  bytes[1] = code ? static_cast<uint8_t>(0x80 + pt) : pt;
  return packet;
}

bool RtpPacket::Layout(uint32_t& channels, uint32_t& sampleBytes) const {
  if (!packet_ || packet_->Size() < kRtpHeaderSize) return false;
  const uint8_t pt = RtpHeader::GetPayloadType(packet_->Data());
  channels = Rtp::PayloadTypeChannels(pt);
  sampleBytes = Rtp::PayloadTypeSampleBytes(pt);
  // Both must be non-zero, as GetSamplesPerChannel divides by their product.
  return channels != 0 && sampleBytes != 0;
}

uint32_t RtpPacket::GetSamplesPerChannel() const {
  uint32_t channels = 0;
  uint32_t sampleBytes = 0;
  if (!Layout(channels, sampleBytes)) return 0;
  // The division drops an incomplete last frame, so loops over this count stay within the packet:
  // 300 bytes of type 100 give 288 / 6 = 48.
  return static_cast<uint32_t>((packet_->Size() - kRtpHeaderSize) / (channels * sampleBytes));
}

void RtpPacket::WriteChannel(const float* samples, uint32_t channel, uint32_t step) {
  uint32_t channels = 0;
  uint32_t sampleBytes = 0;
  if (samples == nullptr || !Layout(channels, sampleBytes) || channel >= channels) return;
  const uint32_t frames = GetSamplesPerChannel();
  // Channel 1 of type 100 starts at byte 12 + 3 = 15 and, with a stride of 6, goes on at 21 and
  // 27.
  uint8_t* out = packet_->Data() + kRtpHeaderSize + size_t{sampleBytes} * channel;
  const size_t stride = size_t{sampleBytes} * channels;
  for (uint32_t i = 0; i < frames; ++i, out += stride) {
    const float x = samples[size_t{i} * step];
    if (sampleBytes == 3) {
      const int32_t v = ToSample24(x);
      out[0] = static_cast<uint8_t>(v >> 16);
      out[1] = static_cast<uint8_t>(v >> 8);
      out[2] = static_cast<uint8_t>(v);
    } else {
      const int32_t v = ToSample16(x);
      out[0] = static_cast<uint8_t>(v);
      out[1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

void RtpPacket::ClearChannel(uint32_t channel, uint32_t firstFrame, uint32_t count) {
  uint32_t channels = 0;
  uint32_t sampleBytes = 0;
  if (!Layout(channels, sampleBytes) || channel >= channels) return;
  const uint32_t frames = GetSamplesPerChannel();
  if (firstFrame >= frames) return;
  // Compared with the remaining frames so that firstFrame + count cannot overflow: with 48 frames,
  // firstFrame 40 and count 20, end is 48.
  const uint32_t end = count > frames - firstFrame ? frames : firstFrame + count;
  const size_t stride = size_t{sampleBytes} * channels;
  uint8_t* out = packet_->Data() + kRtpHeaderSize + size_t{sampleBytes} * channel + stride * firstFrame;
  for (uint32_t i = firstFrame; i < end; ++i, out += stride) {
    for (uint32_t b = 0; b < sampleBytes; ++b) out[b] = 0;
  }
}

void RtpPacket::ReadChannel(float* samples, uint32_t channel, uint32_t step, uint32_t firstFrame,
                            uint32_t count) const {
  uint32_t channels = 0;
  uint32_t sampleBytes = 0;
  if (samples == nullptr || !Layout(channels, sampleBytes) || channel >= channels) return;
  const uint32_t frames = GetSamplesPerChannel();
  if (firstFrame >= frames) return;
  // Unlike in ClearChannel, a count of 0 does not mean an empty range.
  const uint32_t end = (count == 0 || count > frames - firstFrame) ? frames : firstFrame + count;
  const size_t stride = size_t{sampleBytes} * channels;
  const uint8_t* in = packet_->Data() + kRtpHeaderSize + size_t{sampleBytes} * channel + stride * firstFrame;
  // Output starts at samples[0] whatever firstFrame is.
  float* out = samples;
  for (uint32_t i = firstFrame; i < end; ++i, in += stride, out += step) {
    if (sampleBytes == 3) {
      int32_t v = (int32_t{in[0]} << 16) | (int32_t{in[1]} << 8) | in[2];
      // Bit 23 is the sign: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608.
      if (v & 0x800000) v -= 0x1000000;
      *out = static_cast<float>(v) * kScale24;
    } else {
      const int16_t v = static_cast<int16_t>(uint16_t{in[0]} | (uint16_t{in[1]} << 8));
      *out = static_cast<float>(v) * kScale16;
    }
  }
}

}  // namespace Network
