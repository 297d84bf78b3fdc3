#pragma once
// Network::RtpAudioManager: the face of the RTP channel manager that the
// networked audio devices use. It holds its own RtpManager, converts between
// float sample buffers and PCM RTP packets (RecvAudio, SendAudio) and relays
// the manager's sync ticks to its own targets. Every other manager operation
// is passed to the inner manager unchanged.
//
// A device registers as a target, and on each tick with a time of 0 or more
// calls RecvAudio and SendAudio with PacketSmplSize frames; the tick with
// time -1 (a (re)lock) comes while the inner manager's lock is held and is
// ignored by devices.
//
// Life cycle and thread affinity: those of RtpManager (RtpManager.h); the
// target set changes only while no packets flow.

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "sockets/RtpManager.h"

namespace Network {

class RtpAudioManager : public IRtpAudioManager, public ISyncTarget {
 public:
  RtpAudioManager(const ComponentInfo& info, INetManager* netManager);
  ~RtpAudioManager() override;
  RtpAudioManager(const RtpAudioManager&) = delete;
  RtpAudioManager& operator=(const RtpAudioManager&) = delete;

  void AddTarget(ISyncTarget* target) override;
  ErrInfo DelTarget(ISyncTarget* target) override;
  ErrInfo Init(const RtpManagerInfo& info) override { return manager_->Init(info); }
  ErrInfo Start() override { return manager_->Start(); }
  void Stop() override { manager_->Stop(); }
  bool IsStarted() override { return manager_->IsStarted(); }
  size_t GetRecvChanCount() override { return manager_->GetRecvChanCount(); }
  size_t GetSendChanCount() override { return manager_->GetSendChanCount(); }
  ErrInfo SetSendChanAddr(size_t index, const SockAddr& address) override {
    return manager_->SetSendChanAddr(index, address);
  }
  ErrInfo SetSendChanAddr2(size_t index, const SockAddr& address) override {
    return manager_->SetSendChanAddr2(index, address);
  }
  ErrInfo SetPayloadType(size_t index, uint8_t payloadType) override {
    return manager_->SetPayloadType(index, payloadType);
  }
  void GetRecvPackets(std::vector<std::shared_ptr<Packet>>& packets) override { manager_->GetRecvPackets(packets); }
  uint32_t SendPackets(std::vector<std::shared_ptr<Packet>>& packets) override {
    return manager_->SendPackets(packets);
  }
  void SetSendFilter(IRtpSendFilter* filter) override { manager_->SetSendFilter(filter); }
  bool IsRecvStreamOk(size_t index) override { return manager_->IsRecvStreamOk(index); }

  // Fills one buffer per received audio channel with `frames` values; an
  // empty slot gives zeros. A buffer count that does not match the channels
  // leaves every buffer untouched; a packet of another layout or length ends
  // the filling for this tick.
  void RecvAudio(const std::vector<float*>& buffers, uint32_t frames) override;
  // Builds and sends one packet per send channel from the buffers (a null
  // buffer sends silence); nothing is sent when the buffer count does not
  // match the channels.
  void SendAudio(const std::vector<const float*>& buffers, uint32_t frames) override;

  // The inner manager's ticks.
  void OnSync(ISyncSource* source, int64_t time, uint32_t sampleRate) override;

  RtpManager& GetManager() { return *manager_; }

 private:
  std::shared_ptr<RtpManager> manager_;
  // Targets are added and removed on the owner's thread and told of ticks on
  // the network thread, from a copy taken under the lock: a target's tick
  // takes the manager's own locks, which must not nest in this one.
  std::mutex targetsLock_;
  std::set<ISyncTarget*> targets_;
  std::vector<ISyncTarget*> tickTargets_;  // network thread only
  std::vector<std::shared_ptr<Packet>> recvPackets_;
  std::vector<std::shared_ptr<Packet>> sendPackets_;
};

// A new audio manager named by `info`, whose channels open their sockets on
// `netManager`; the caller owns it.
RtpAudioManager* CreateRtpAudioManager(const ComponentInfo& info, INetManager* netManager);

}  // namespace Network
