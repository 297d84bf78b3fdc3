#pragma once
// The RTP packets this system exchanges with networked audio devices: the
// 12-byte fixed header (Network::RtpHeader), the payload-type numbering of
// the PCM streams with the one-letter codes of payload-protocol version 0
// (Network::Rtp), and Network::RtpPacket, a view that builds PCM packets and
// moves float samples in and out of them.
//
// Only the fixed header is written or read: the payload starts at byte 12,
// CSRC lists and header extensions are not interpreted and no RTCP is sent.
// PCM payloads interleave the channels frame by frame; 24-bit samples are
// big-endian, 16-bit samples little-endian (unlike the header).
//
// The header functions take the packet's first byte and expect at least 12
// bytes there; RtpPacket checks its packet's size itself.
//
// Thread affinity: none; the functions keep no state, a packet is used by
// one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sockets/Packet.h"

namespace Network {

inline constexpr size_t kRtpHeaderSize = 12;

namespace Rtp {

// Known: 72, 74, 80, 81, 84, 86, 88 and 90-125.
bool IsKnownPayloadType(uint8_t pt);
// Channels, bytes per sample and sample rate of a PCM payload type; 0 for
// any other type (80 and 81 are known but carry no PCM layout).
uint32_t PayloadTypeChannels(uint8_t pt);
uint32_t PayloadTypeSampleBytes(uint8_t pt);
uint32_t PayloadTypeSampleRate(uint8_t pt);
// The 16-bit PCM payload type for a rate and a channel count (not a
// version-0 code); 0 when there is none.
uint8_t PayloadTypeFor(uint32_t sampleRate, uint32_t channels);
// 100, 101, 106, 107, 108 <-> "H", "J", "T", "V", "X" (72, 74, 84, 86, 88);
// any other value passes unchanged.
uint8_t PayloadTypeToCode(uint8_t pt);
uint8_t PayloadTypeFromCode(uint8_t code);

}  // namespace Rtp

struct RtpHeader {
  // Clears the 12 bytes and stores the version (the system passes 2).
  static void Init(uint8_t* header, uint8_t version);
  static uint8_t GetExtension(const uint8_t* header) { return (header[0] >> 4) & 1; }
  static void SetExtension(uint8_t* header, uint8_t bit) {
    header[0] = static_cast<uint8_t>((header[0] & ~0x10) | ((bit & 1) << 4));
  }
  // The marker bit is not part of the payload type.
  static uint8_t GetPayloadType(const uint8_t* header) { return header[1] & 0x7F; }
  static void SetPayloadType(uint8_t* header, uint8_t pt) {
    header[1] = static_cast<uint8_t>((header[1] & 0x80) | (pt & 0x7F));
  }
  static bool HasKnownPayloadType(const uint8_t* header) { return Rtp::IsKnownPayloadType(GetPayloadType(header)); }
  static uint16_t GetSequenceNumber(const uint8_t* header);
  static void SetSequenceNumber(uint8_t* header, uint16_t seq);
  static uint32_t GetTimestamp(const uint8_t* header);
  static void SetTimestamp(uint8_t* header, uint32_t ts);
  // How far timestamp `to` lies after `from`, modulo 2^32 (serial-number
  // arithmetic): negative when `to` is the older one. Timestamps wrap every
  // 2^32 samples (24.8 hours at 48 kHz), so a plain comparison fails there.
  static int32_t TimestampDistance(uint32_t from, uint32_t to) { return static_cast<int32_t>(to - from); }
  static void SetSsrc(uint8_t* header, uint32_t ssrc);
  static uint32_t GetChannelCount(const uint8_t* header) { return Rtp::PayloadTypeChannels(GetPayloadType(header)); }
};

class RtpPacket {
 public:
  explicit RtpPacket(std::shared_ptr<Packet> packet) : packet_(std::move(packet)) {}
  virtual ~RtpPacket() = default;

  // A zeroed PCM packet of `pt` with room for `samplesPerChannel` frames:
  // version 2, the payload type in byte 1 (a version-0 code with the marker
  // bit set), sequence number, timestamp and SSRC 0. A type without a PCM
  // layout gives the bare header.
  static std::unique_ptr<Packet> Create(uint8_t pt, uint32_t samplesPerChannel);

  uint8_t* GetData() { return packet_ ? packet_->Data() : nullptr; }
  const std::shared_ptr<Packet>& GetPacket() const { return packet_; }
  // Frames in the packet; 0 for a packet without a header or a PCM layout.
  uint32_t GetSamplesPerChannel() const;

  // Writes every frame of `channel` from samples[i * step], clipped to
  // [-1, 1]. A channel outside the layout writes nothing.
  void WriteChannel(const float* samples, uint32_t channel, uint32_t step);
  // Zeroes `count` frames of `channel` from `firstFrame`, clipped to the packet.
  void ClearChannel(uint32_t channel, uint32_t firstFrame, uint32_t count);
  // Reads frames firstFrame .. firstFrame + count (count 0: to the end) of
  // `channel` into samples[k * step].
  void ReadChannel(float* samples, uint32_t channel, uint32_t step, uint32_t firstFrame, uint32_t count) const;

 private:
  // Channels and sample bytes of the packet's PCM layout; false without one.
  bool Layout(uint32_t& channels, uint32_t& sampleBytes) const;

  std::shared_ptr<Packet> packet_;
};

}  // namespace Network
