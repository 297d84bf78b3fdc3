#pragma once
// Network::RtpAudioPacketizerPcm: fills the payload of an outgoing PCM RTP
// packet. The sender makes a packet of header + frames x frame bytes, lays a
// packetizer over it and writes until the fill position reaches the packet's
// frames; several writes may fill one packet. Each write converts the
// source's sample type to the stream's where they differ, never writes past
// the packet (the counts are cut to the room left) and answers the frames
// written, 0 when it refuses. Each write reverses only the 24-bit samples it
// added, so every sample is reversed exactly once.
//
// Thread affinity: none; used by the sending thread that owns the packet.

#include "rtp/packet/RtpAudioPacketView.h"

namespace Network {

class RtpAudioPacketizerPcm final : public RtpAudioPacketView, public IRtpAudioPacketizer {
 public:
  RtpAudioPacketizerPcm(std::unique_ptr<Packet>& packet, const RtpTransportContext* settings);

  const RtpTransportContext* GetContext() const override { return settings_; }
  // From a least-significant-byte-first PCM view of 16 bits or more.
  uint64_t WriteRange(const media::AudioBuffer& source, uint64_t frames, uint64_t sourceOffset) override;
  // A valid source with the view's channel count, from its start.
  uint64_t Write(const media::AudioBuffer& source) override;
  // Float planes; the channel count must equal the view's and the stream's.
  uint64_t WritePlanes(const float* const* planes, uint32_t channels, uint64_t frames,
                       uint64_t sourceOffset) override;

  uint64_t GetFillPosition() const { return fill_; }
  // Fills the same packet again from its first frame (after it was sent as
  // a copy); the view stays over its payload.
  void Rewind() { fill_ = 0; }
  uint64_t GetRoom() const;

 private:
  uint64_t Advance(uint64_t written);

  uint64_t fill_ = 0;
};

}  // namespace Network
