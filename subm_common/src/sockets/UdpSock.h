#pragma once
// Network::UdpSock: a non-blocking IPv4 UDP socket that lives in a socket
// service. The service thread hands it its events; it reads every datagram
// that has arrived into a packet of its own and gives it to the owner
// (IUdpReceiver). Sends go out at once on the caller's thread (synchronous
// mode) or through a fixed ring of datagrams that the service thread empties
// (asynchronous mode).
//
// Life cycle: made closed by the service's CreateUdpSock → Open → open →
// Close, a close event, a failed asynchronous send or a failure inside Open
// → closed for good (the service has dropped it; an owner that wants to open
// again asks for a new socket). Freed with its last owner.
//
// Failure promises: every send result passes the "UdpSock::Send" error
// state, so repeated failures are logged once and then once a minute. A
// datagram longer than MaxDatagramSize is dropped and reported as a receive
// error with code WSAEMSGSIZE ("UDP socket: recv failed: a datagram of N
// bytes is longer than the M-byte receive buffer"); reading goes on with the
// next one. A
// synchronous send that drops its datagram on a full send buffer
// (WaitWhenBlocked false) reports the drop.
//
// Thread affinity: owners call Open, Close, SetSendAddr and the sends on
// their threads (asynchronous sends from one thread at a time: the ring has
// one producer); the service thread runs event handling and every receiver
// callback with the socket's lock held ("UdpSock::_SockMutex", recursive),
// so a receiver may call back into the socket. Synchronous sends take the
// socket's lock; asynchronous sends take none.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "diag/StatisticsPeriod.h"
#include "sockets/BaseSock.h"
#include "sockets/INetManager.h"
#include "sockets/IUdpSock.h"

namespace Network {

class UdpSock : public IUdpSock, public BaseSock {
 public:
  // A datagram waiting in the asynchronous send ring.
  struct SendItem {
    std::unique_ptr<Packet> unique;
    std::shared_ptr<Packet> shared;
    SockAddr dest;

    const Packet* Get() const { return unique ? unique.get() : shared.get(); }
    void Reset() {
      unique.reset();
      shared.reset();
    }
  };

  // Carries one received datagram to the post-process thread.
  class CallbackJob : public ICallbackJob {
   public:
    CallbackJob(std::weak_ptr<IUdpReceiver> receiver, std::weak_ptr<UdpSock> sock, std::unique_ptr<Packet> packet,
                const SockAddr& from);
    void Run() override;

   private:
    std::weak_ptr<IUdpReceiver> receiver_;
    std::weak_ptr<UdpSock> sock_;
    std::unique_ptr<Packet> packet_;
    SockAddr from_;
  };

  explicit UdpSock(INetManagerImpl& service);
  ~UdpSock() override;
  static std::shared_ptr<UdpSock> Create(INetManagerImpl& service) { return std::make_shared<UdpSock>(service); }

  // IUdpSock
  INetManager* GetNetManager() override { return GetService(); }
  ErrInfo Open(const UdpSockParams& params) override;
  void Close() override;
  ErrInfo SetSendAddr(const SockAddr& addr) override;
  ErrInfo Send(std::unique_ptr<Packet> packet, const SockAddr& dest) override;
  ErrInfo Send(std::shared_ptr<Packet> packet, const SockAddr& dest) override;
  ErrInfo Send(const void* data, size_t size, const SockAddr& dest) override;
  const SockAddr& GetRecvAddr() override { return params_.RecvAddr; }
  IUdpSock* GetSock() override { return this; }

  // BaseSock
  uint32_t GetKind() override { return kSockKindUdp; }
  uint32_t GetEventMask() override;
  bool HandleSocketEvents(uint32_t events) override;
  bool HasPendingOutput(uint32_t events, uint32_t rawEvents) override;
  bool IsConnecting() override { return false; }
  uint32_t GetLoadWeight() override;
  void NotifyError(ErrInfo& error) override;
  void NotifyClose(ErrInfo& error) override;

  ErrInfo SendSync(const void* data, size_t size, const SockAddr& dest);
  ErrInfo SendAsync(SendItem item);
  // Empties the ring while the socket takes datagrams; true only when it
  // stopped on a full send buffer.
  bool OnWriteEvent();
  // Passes a send result through the error state and names the socket in an
  // unchecked failure.
  ErrInfo& UpdateSendState(ErrInfo& result, const SockAddr& dest);

 private:
  // The destination of a send: `dest` when set, else SendAddr.
  SockAddr Destination(const SockAddr& dest);
  std::shared_ptr<IUdpReceiver> Receiver();
  bool ReadDatagrams();
  void LogLevel(int level, const std::wstring& text);
  std::wstring Prefix() const;

  UdpSockParams params_;
  // Guards params_.SendAddr and params_.Receiver, which asynchronous sends
  // and the service thread read while an owner may replace them.
  std::mutex paramsMutex_;
  SendItem current_;
  std::vector<SendItem> ring_;
  std::atomic<size_t> readIndex_{0};
  std::atomic<size_t> writeIndex_{0};
  std::atomic<bool> writable_{true};
  std::atomic<bool> synchronous_{true};
  ErrorState sendState_{L"UdpSock::Send"};
  // A packet the last read found no datagram for; the next read uses it.
  std::unique_ptr<Packet> spare_;
};

}  // namespace Network
