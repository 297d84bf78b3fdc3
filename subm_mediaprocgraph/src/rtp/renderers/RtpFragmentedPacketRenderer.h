#pragma once
// Network::RtpFragmentedPacketRenderer: joins the fragments of encoded
// frames that were too long for one UDP datagram and hands whole frames on.
//
// A packet with the extension bit clear is a whole frame and passes
// unchanged. A fragment carries, after the 12-byte RTP header, an extension
// header (bytes 12-15), its index (16-17) and the frame's fragment count
// (18-19), both big-endian, then its share of the frame. Fragments are
// joined in the order they arrive (the reorder queue delivers them in
// sequence order); the fragment whose index + 1 reaches the count closes the
// frame. The frame goes on with the first fragment's header and the
// extension bit cleared when the indexes received add up to those of a
// complete frame; otherwise only its 12-byte header goes on, so that the
// decoder conceals the lost frame. Timestamps are compared modulo 2^32
// (serial-number arithmetic), so assembly goes on across their wrap. A
// fragment with a newer timestamp drops an unfinished frame; one older than
// the frame in assembly is late and left out, so that it never joins that
// frame. A null packet (reported missing) drops the unfinished frame too,
// and with it the indexes it had received, so that the fragments still to
// come end in a header-only packet rather than a frame that lacks its start.
//
// Bounds: a packet shorter than the RTP header, a fragment shorter than 20
// bytes, a count of 0, an index not below its count, or a frame that would
// outgrow the stream's largest payload + 12 bytes drops the frame in
// assembly, is counted (GetDroppedFragments) and fails that Process call.
//
// Thread affinity: none; the receiver's packet path calls it, one packet at
// a time.

#include <atomic>
#include <cstdint>
#include <memory>

#include "rtp/renderers/IRtpAudioPacketRenderer.h"
#include "vastrel_core/json/RtpIoInfo.h"

namespace Network {

class RtpFragmentedPacketRenderer final : public IRtpAudioPacketRenderer {
 public:
  static constexpr size_t kFragmentHeaderSize = 20;

  // Keeps a copy of the transport context of the receive settings.
  explicit RtpFragmentedPacketRenderer(const RtpTransportContext& settings);
  ~RtpFragmentedPacketRenderer() override;

  void Reset() override;
  // Needs a valid compressed format and a function.
  ErrInfo Init(RtpPacketOutput output) override;
  ErrInfo Process(std::unique_ptr<Packet> packet) override;

  // Packets and fragments dropped for their bounds.
  uint64_t GetDroppedFragments() const { return dropped_.load(); }

 private:
  // The whole frame the packet completes or is, else null. `error` gets the
  // reason a packet was dropped.
  std::unique_ptr<Packet> Assemble(std::unique_ptr<Packet> packet, ErrInfo& error);
  // Drops the frame in assembly; its timestamp stays.
  void DropFrame();
  // DropFrame, counted, with the reason in `error`.
  void Drop(ErrInfo& error, const std::wstring& reason);

  std::unique_ptr<Packet> frame_;
  uint32_t timestamp_ = 0;
  uint32_t indexSum_ = 0;
  RtpPacketOutput output_;
  RtpTransportContext context_;
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace Network
