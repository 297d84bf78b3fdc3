#pragma once
// Network::JsonUdpConnect: reliable JSON messages over UDP with one peer, on
// top of a JsonUdpManager. Stop-and-wait: one datagram is in flight at a
// time; every received message other than "ack" is answered at once with an
// "ack"; an unacknowledged datagram is sent again every AckTimeoutMs and the
// message is given up after Retries sends ("Protocol error. No ack
// received"). An attachment longer than SegmentSize travels as the message
// without its bytes (its "att" says the full size) followed by "attach"
// segments, which the other side joins again. A repeated datagram is
// acknowledged again but delivered once; a "ping" keeps a silent link alive
// when asked to.
//
// Only the peer is heard: messages and acks from any address other than the
// default destination (for an ack: the destination of the datagram in
// flight) are dropped unanswered, unless AcceptFromAnyPeer is set (the
// discovery of devices, whose replies come from addresses it cannot know).
// Sizes the peer announces are bounded before anything is allocated for
// them: an attachment over MaxAttachment is refused.
//
// Life cycle: created stopped → Init → Start (socket open, worker running)
// → Stop → may be started again. The message in flight, the reassembly and
// the duplicate filter survive Stop and Start; the statistics are reset.
//
// Thread affinity: owners call Init, Start, Stop and Send on their threads;
// the socket service's thread runs the receive path (acks, duplicates,
// reassembly); the connection's worker sends, resends and pings and calls
// the owner's OnMsgSent and OnMsgReceived, one at a time. OnError comes from
// either. The owner must not call Stop from a callback on the worker. The
// queues carry their own locks; the datagram in flight has one of its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ComponentInfo.h"
#include "core/ConcurrentQueue.h"
#include "core/Waiter.h"
#include "json/transport/JsonUdpManager.h"

namespace Network {

// The largest attachment the connection sends or joins.
inline constexpr uint64_t kMaxJsonUdpAttachment = uint64_t{16} << 20;

struct JsonUdpConnectInfo : JsonUdpInfo {
  // After this many milliseconds an unacknowledged datagram goes again; 0
  // waits for the ack without end.
  uint64_t AckTimeoutMs = 300;
  // Sends of one datagram (the first included) before the message is given
  // up; 0 never gives up.
  uint32_t Retries = 3;
  // The largest attachment carried in one datagram; above 0.
  uint32_t SegmentSize = 1300;
  bool PingEnabled = false;
  uint32_t PingPeriodMs = 1000;
  // Hear every address, not only the peer's.
  bool AcceptFromAnyPeer = false;
  uint64_t MaxAttachment = kMaxJsonUdpAttachment;
};

struct JsonUdpStatistics {
  uint32_t AcksMatched = 0;
  uint32_t MsgsAccepted = 0;
  uint32_t Resends = 0;
  uint32_t Duplicates = 0;
  uint32_t DuplicatesAlso = 0;  // counts the same event as Duplicates
  uint32_t AcksUnmatched = 0;
  uint32_t MaxAckDelayMs = 0;
  uint32_t PingsSent = 0;
  uint32_t PingsReceived = 0;
  uint32_t PingsAcked = 0;
};

struct OutgoingMsg {
  std::shared_ptr<JsonMsg> leader;    // the message the owner sent
  std::shared_ptr<JsonMsg> datagram;  // the leader itself or one of its segments
  SockAddr address;                   // not set: the default destination
};

struct InternalMsg {
  std::shared_ptr<JsonMsg> message;
  SockAddr address;
};

class IJsonUdpConnect : public IJsonUdpManager {
 public:
  static std::shared_ptr<IJsonUdpConnect> Create(const ComponentInfo& info, INetManager* netManager);

  using IJsonUdpManager::Init;
  // The manager's Init is not available on a connection.
  ErrInfo Init(const JsonUdpInfo& info) override;
  virtual ErrInfo Init(const JsonUdpConnectInfo& info) = 0;
  // Queues a message for reliable delivery.
  virtual ErrInfo Send(const std::shared_ptr<JsonMsg>& message, const SockAddr& address) = 0;
  virtual JsonUdpStatistics GetStatistics() = 0;
};

class JsonUdpConnect : public IJsonUdpConnect,
                       public IJsonUdpReceiver,
                       public std::enable_shared_from_this<JsonUdpConnect> {
 public:
  static std::shared_ptr<JsonUdpConnect> Create(const ComponentInfo& info, INetManager* netManager);
  JsonUdpConnect(const ComponentInfo& info, INetManager* netManager);
  ~JsonUdpConnect() override;
  JsonUdpConnect(const JsonUdpConnect&) = delete;
  JsonUdpConnect& operator=(const JsonUdpConnect&) = delete;

  using IJsonUdpConnect::Init;
  ErrInfo Init(const JsonUdpConnectInfo& info) override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override { return started_.load(); }
  ErrInfo SetDefaultSendAddr(const SockAddr& address) override;
  SockAddr GetLocalAddr() override { return manager_->GetLocalAddr(); }
  SockAddr GetDefaultSendAddr() override { return manager_->GetDefaultSendAddr(); }
  ErrInfo SendDirect(const std::shared_ptr<JsonMsg>& message, const SockAddr& address) override;
  ErrInfo Send(const std::shared_ptr<JsonMsg>& message, const SockAddr& address) override;
  JsonUdpStatistics GetStatistics() override;

  // The inner manager's callbacks.
  void OnMsgSent(IJsonUdpManager* source, const std::shared_ptr<JsonMsg>& message) override;
  void OnMsgReceived(IJsonUdpManager* source, const std::shared_ptr<JsonMsg>& message,
                     const SockAddr& from) override;
  void OnError(IJsonUdpManager* source, ErrInfo error) override;

  // The address the socket is bound to; not set while stopped.
  SockAddr GetBoundAddr() { return manager_->GetBoundAddr(); }

 private:
  struct Counters {
    std::atomic<uint32_t> acksMatched{0};
    std::atomic<uint32_t> msgsAccepted{0};
    std::atomic<uint32_t> resends{0};
    std::atomic<uint32_t> duplicates{0};
    std::atomic<uint32_t> acksUnmatched{0};
    std::atomic<uint32_t> maxAckDelayMs{0};
    std::atomic<uint32_t> pingsSent{0};
    std::atomic<uint32_t> pingsReceived{0};
    std::atomic<uint32_t> pingsAcked{0};
  };

  void Run();
  // One pass of the worker: send or resend, give up, hand one sent and one
  // received message to the owner, ping.
  void RunPass();
  void HandleAck(const JsonMsg& ack, const SockAddr& from, bool acceptAny);
  void Reassemble(const std::shared_ptr<JsonMsg>& message, const SockAddr& from, uint64_t maxAttachment);
  // The owner's OnError with a failure made here, or handed on.
  void SetError(const std::wstring& text);
  void ReportError(ErrInfo& error);
  void ZeroCounters();
  static int64_t NowMs();

  std::shared_ptr<JsonUdpManager> manager_;
  std::wstring name_;
  std::mutex infoMutex_;
  JsonUdpConnectInfo info_;
  Counters counters_;

  ConcurrentQueue<OutgoingMsg> outgoing_;
  ConcurrentQueue<InternalMsg> received_;
  ConcurrentQueue<std::shared_ptr<JsonMsg>> sent_;

  // The datagram in flight and its send time (100-ns counter units).
  std::mutex flightMutex_;
  OutgoingMsg inFlight_;
  int64_t sentAt100ns_ = 0;
  uint32_t sends_ = 0;

  // The receive path's own state (the socket service's thread only).
  std::shared_ptr<JsonMsg> lastAccepted_;
  SockAddr lastAcceptedFrom_;
  std::shared_ptr<JsonMsg> heldLeader_;
  SockAddr heldLeaderFrom_;
  uint32_t expectedSegment_ = 0;

  std::atomic<int64_t> lastActivityMs_{0};
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> started_{false};
  EventWaiter wake_;
};

}  // namespace Network
