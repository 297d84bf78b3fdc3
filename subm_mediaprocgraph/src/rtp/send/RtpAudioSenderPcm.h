#pragma once
// Network::RtpAudioSenderPcm: the RTP sender of PCM streams. It cuts the
// incoming frames into packets of a fixed frame count N (the stream's packet
// size, else the first call's frame count, at most what fits the largest
// payload) through the PCM packetizer; a packet that is not full waits in
// the sender for the next call, so no frame is lost while N stays the same.
//
// A packet that went out as a copy is filled again with its packetizer (the
// view over its payload) for the next one; both are dropped when the frame
// count changes, when the packet was taken over and at Init.
//
// The packetizing loop never spins: a full packet goes out whatever the
// call's frame count, and a pass that writes nothing ends the call. Raw input
// whose channel count is not the stream's is dropped and counted
// (GetDroppedInputs).
//
// Thread affinity: the packetizing lock serialises packet filling; lock
// order: packetizing lock, then the base's send lock.

#include <atomic>

#include "rtp/packet/RtpAudioPacketizerPcm.h"
#include "rtp/send/RtpAudioSenderBase.h"

namespace Network {

class RtpAudioSenderPcm : public RtpAudioSenderBase {
 public:
  RtpAudioSenderPcm(metrics::Registry* registry, const metrics::LabelSet& labels, const std::wstring& name,
                    INetManager* netManager);
  ~RtpAudioSenderPcm() override;

  ErrInfo Init(const RtpSenderInfo& settings) override;

  // Raw inputs dropped for a wrong channel count.
  uint64_t GetDroppedInputs() const { return droppedInputs_.load(); }

 protected:
  void _newPacket(std::unique_ptr<Packet>& packet, uint64_t bytes) override;
  void _sendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) override;
  void _send(const media::AudioBuffer& buffer) override;

 private:
  using Writer = uint64_t (*)(const void* input, RtpAudioPacketizerPcm& packetizer, uint64_t frames,
                              uint64_t offset);
  void Packetize(uint64_t inputFrames, const void* input, Writer writer);

  std::mutex packetMutex_;
  std::unique_ptr<Packet> packet_;
  std::unique_ptr<RtpAudioPacketizerPcm> packetizer_;
  uint64_t packetFrames_ = 0;
  std::atomic<uint64_t> droppedInputs_{0};
};

}  // namespace Network
