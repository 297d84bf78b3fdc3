#pragma once
// Network::RtpManager: moves uncompressed multichannel PCM audio between this
// system and a networked audio device over RTP on UDP. It owns receive and
// send channels (each on up to two UDP sockets) and is a sync source: the
// RTP timestamps that arrive are the clock that drives the device's audio
// exchange. Received packets are not reordered or stretched; each receive
// channel is a ring of RecvDelayMax packet slots addressed by the extended
// sequence number and read one slot per tick (GetRecvPackets). The window
// locks on the first packet ("RTP sync LOCK") and re-locks on a packet that
// falls outside it ("RTP sync LOST").
//
// Life cycle: constructed → Init (channels made, receive sockets open, send
// sockets open where destinations are set) → Start → Stop (channels and
// sockets dropped) → may be Init again. Socket failures do not fail Init;
// they reach the debug log.
//
// Thread affinity: OnRtpPacket runs on the socket service's callback thread;
// the sync targets' OnSync, GetRecvPackets and SendPackets run on that same
// thread (ticks are delivered from OnRtpPacket). "RtpManager::RecvChansLock"
// (not recursive) guards the receive state and the rings; OnSync with time
// -1 on a (re)lock is called while it is held, so a target must not call
// GetRecvPackets from that tick. Init, Stop, the target set, the send
// addresses and payload types change only while no packets flow.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ComponentInfo.h"
#include "core/ErrInfo.h"
#include "core/SyncInterfaces.h"
#include "diag/StatisticsHistogram.h"
#include "diag/StatisticsPeriod.h"
#include "sockets/NamedMutex.h"
#include "sockets/RtpChannels.h"
#include "sockets/RtpTransportInfo.h"

class IDebugLog;

namespace Network {

class INetManager;

// An optional per-packet send filter: true sends the packet itself; false
// sends the packets put into `instead` (maybe none).
class IRtpSendFilter {
 public:
  virtual ~IRtpSendFilter() = default;
  virtual bool Filter(const std::shared_ptr<Packet>& packet, std::vector<std::shared_ptr<Packet>>& instead) = 0;
};

class IRtpManager : public ISyncSource {
 public:
  ~IRtpManager() override = default;
  void AddTarget(ISyncTarget* target) override = 0;
  ErrInfo DelTarget(ISyncTarget* target) override = 0;
  virtual ErrInfo Init(const RtpManagerInfo& info) = 0;
  virtual ErrInfo Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual size_t GetRecvChanCount() = 0;
  virtual size_t GetSendChanCount() = 0;
  virtual ErrInfo SetSendChanAddr(size_t index, const SockAddr& address) = 0;
  virtual ErrInfo SetSendChanAddr2(size_t index, const SockAddr& address) = 0;
  virtual ErrInfo SetPayloadType(size_t index, uint8_t payloadType) = 0;
  // One packet per receive channel (empty where the slot was empty).
  virtual void GetRecvPackets(std::vector<std::shared_ptr<Packet>>& packets) = 0;
  // One packet per send channel, in channel order; returns PacketSmplSize.
  virtual uint32_t SendPackets(std::vector<std::shared_ptr<Packet>>& packets) = 0;
  virtual void SetSendFilter(IRtpSendFilter* filter) = 0;
  virtual bool IsRecvStreamOk(size_t index) = 0;
};

class IRtpAudio {
 public:
  virtual ~IRtpAudio() = default;
  // One float buffer per audio channel, channels of the first RTP channel
  // first; a null buffer is a channel nobody uses.
  virtual void RecvAudio(const std::vector<float*>& buffers, uint32_t frames) = 0;
  virtual void SendAudio(const std::vector<const float*>& buffers, uint32_t frames) = 0;
};

class IRtpAudioManager : public IRtpManager, public IRtpAudio {};

class RtpManager : public IRtpManager, public IRtpReceiver {
 public:
  RtpManager(const ComponentInfo& info, INetManager* netManager);
  ~RtpManager() override;
  RtpManager(const RtpManager&) = delete;
  RtpManager& operator=(const RtpManager&) = delete;

  void AddTarget(ISyncTarget* target) override;
  ErrInfo DelTarget(ISyncTarget* target) override;
  ErrInfo Init(const RtpManagerInfo& info) override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override { return started_; }
  size_t GetRecvChanCount() override { return recvChans_.size(); }
  size_t GetSendChanCount() override { return sendChans_.size(); }
  ErrInfo SetSendChanAddr(size_t index, const SockAddr& address) override;
  ErrInfo SetSendChanAddr2(size_t index, const SockAddr& address) override;
  ErrInfo SetPayloadType(size_t index, uint8_t payloadType) override;
  void GetRecvPackets(std::vector<std::shared_ptr<Packet>>& packets) override;
  uint32_t SendPackets(std::vector<std::shared_ptr<Packet>>& packets) override;
  void SetSendFilter(IRtpSendFilter* filter) override { sendFilter_ = filter; }
  bool IsRecvStreamOk(size_t index) override;

  // IRtpReceiver
  void OnRtpPacket(RtpRecvChan* channel, std::unique_ptr<Packet>& packet) override;

  const std::wstring& GetName() const { return name_; }
  uint32_t GetSampleFreq() const { return sampleFreq_; }
  const std::vector<RtpRecvChanInfo>& GetRecvChanInfos() const { return recvInfos_; }
  const std::vector<RtpSendChanInfo>& GetSendChanInfos() const { return sendInfos_; }
  // Receive channel `index`, or null.
  RtpRecvChan* GetRecvChan(size_t index) { return index < recvChans_.size() ? recvChans_[index].get() : nullptr; }
  // For tests: the receive window.
  bool IsLocked();
  int64_t GetSeqNumPos();
  int64_t GetSeqNum();

 private:
  ErrInfo SetSendChanAddress(size_t index, uint32_t socketIndex, const SockAddr& address);
  void NotifyTargets(int64_t time);
  void WriteLevel(int level, std::wstring text);

  std::wstring name_;
  INetManager* netManager_;
  uint32_t sampleFreq_ = 0;
  uint32_t packetSmplSize_ = 0;
  uint32_t recvDelayMax_ = 9;
  uint32_t recvDelay_ = 5;
  std::vector<RtpRecvChanInfo> recvInfos_;
  std::vector<RtpSendChanInfo> sendInfos_;
  bool autoReopen_ = false;
  NamedMutex recvChansLock_{L"RtpManager::RecvChansLock"};
  std::vector<std::shared_ptr<RtpRecvChan>> recvChans_;
  std::vector<std::shared_ptr<RtpSendChan>> sendChans_;
  IRtpSendFilter* sendFilter_ = nullptr;
  std::set<ISyncTarget*> targets_;
  bool locked_ = false;
  int64_t seqNumPos_ = 0;
  int64_t seqNum_ = 0;
  int64_t tsMax_ = 0;
  int64_t sendSeq_ = 0;
  int64_t sendTs_ = 0;
  bool started_ = false;
  std::shared_ptr<IDebugLog> log_;
  HistogramStatistics sendStat_;
  HistogramStatistics recvStat_;
  PeriodTrigger statTrigger_{1};
};

}  // namespace Network
