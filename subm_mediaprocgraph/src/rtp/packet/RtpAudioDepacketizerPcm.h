#pragma once
// Network::RtpAudioDepacketizerPcm: reads the samples of an incoming PCM RTP
// packet. On construction it puts 24-bit samples of older peers into least
// significant byte first order (once), so every read sees the view format.
// Reads never go past the packet's whole frames and answer the frames read.
//
// Thread affinity: none; used by the receiving thread that owns the packet.

#include "rtp/packet/RtpAudioPacketView.h"

namespace Network {

class RtpAudioDepacketizerPcm final : public RtpAudioPacketView, public IRtpAudioDepacketizer {
 public:
  RtpAudioDepacketizerPcm(std::unique_ptr<Packet>& packet, const RtpTransportContext* settings);

  const RtpTransportContext* GetContext() const override { return settings_; }
  uint32_t GetChannelCount() const override;
  uint64_t GetFrameCount() const override;
  uint64_t ReadPlanes(float* const* planes, uint64_t frames, uint64_t sourceOffset,
                      uint64_t targetOffset) override;
  uint64_t ReadInto(media::AudioBuffer& target, uint64_t frames, uint64_t sourceOffset,
                    uint64_t targetOffset) override;
  // Needs a known payload type, an interleaved PCM view and a packet of
  // exactly header + payload. 16-bit x 1/32767, 24-bit x 1/8388607, 32-bit
  // integer x 2^-31, float unchanged; other widths read nothing.
  uint64_t ReadChannel(float* out, uint32_t channel, uint64_t firstFrame, uint64_t frames) override;
};

}  // namespace Network
