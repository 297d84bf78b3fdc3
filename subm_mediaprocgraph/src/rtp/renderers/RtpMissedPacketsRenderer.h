#pragma once
// Network::RtpMissedPacketsRenderer: keeps the decoder of a compressed-PCM
// stream on its time line. It expects each packet at the timestamp where the
// previous one ended (its timestamp + the frames the output function decoded
// from it); a later timestamp means packets were lost, and the gap is handed
// to the output first as silence frames of at most one packet's frames each
// (16 bytes: an RTP header with the stream's payload type, then the
// compressed-PCM silence header with the frame count), then the packet.
//
// A gap wider than the gap factor (2 x the reorder window) x the packet's
// frames, which is also what a packet older than expected looks like, gets
// no silence and fails with "Too many missed samples: N"; the packet is
// delivered all the same. The first packet after construction or Reset
// yields no silence.
//
// Thread affinity: none; the receiver's packet path calls it, one packet at
// a time.

#include <cstdint>
#include <memory>

#include "rtp/RtpStreamSettings.h"
#include "rtp/renderers/IRtpAudioPacketRenderer.h"

namespace Network {

class RtpMissedPacketsRenderer final : public IRtpAudioPacketRenderer {
 public:
  static constexpr size_t kSilenceFrameSize = 16;

  // Keeps a copy of the transport context and the gap factor of the
  // receive settings.
  explicit RtpMissedPacketsRenderer(const RtpReceiverInfo& settings);
  ~RtpMissedPacketsRenderer() override;

  void Reset() override;
  // Needs a valid compressed format and a function.
  ErrInfo Init(RtpPacketOutput output) override;
  ErrInfo Process(std::unique_ptr<Packet> packet) override;

 private:
  std::unique_ptr<Packet> MakeSilenceFrame(uint32_t frames) const;

  uint32_t expected_ = 0;
  bool expectedKnown_ = false;
  RtpPacketOutput output_;
  RtpTransportContext context_;
  uint32_t gapFactor_;
};

}  // namespace Network
