#pragma once
// RTP packets of 16-bit PCM as the client's tests exchange them with their
// UDP peer: a 12-byte header and the samples least significant byte first.
// Header-only; include it by path.

#include <cstdint>
#include <string>
#include <vector>

#include "sockets/RtpHeader.h"

namespace TestSupport {

// Payload type 80 (the stream's own format), the timestamp counting frames
// of mono audio.
inline std::string Pcm16Packet(uint16_t sequence, const std::vector<int16_t>& samples) {
  std::string d(12 + 2 * samples.size(), '\0');
  auto* h = reinterpret_cast<uint8_t*>(d.data());
  Network::RtpHeader::Init(h, 2);
  Network::RtpHeader::SetPayloadType(h, 80);
  Network::RtpHeader::SetSequenceNumber(h, sequence);
  Network::RtpHeader::SetTimestamp(h, uint32_t(sequence) * uint32_t(samples.size()));
  for (size_t i = 0; i < samples.size(); ++i) {
    d[12 + 2 * i] = char(uint16_t(samples[i]) & 0xFF);
    d[13 + 2 * i] = char(uint16_t(samples[i]) >> 8);
  }
  return d;
}

// The samples of a packet's payload.
inline std::vector<int16_t> Pcm16Samples(const std::string& packet) {
  std::vector<int16_t> samples;
  for (size_t i = 12; i + 1 < packet.size(); i += 2)
    samples.push_back(int16_t(uint16_t(uint8_t(packet[i])) | uint16_t(uint8_t(packet[i + 1])) << 8));
  return samples;
}

}  // namespace TestSupport
