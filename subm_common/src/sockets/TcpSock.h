#pragma once
// Network::TcpSock: a non-blocking IPv4 TCP socket that lives in a socket
// service. The service thread hands it its events; it reads what has
// arrived (at most 16 chunks a pass, the rest in the next pass, so that a
// peer that never pauses cannot hold up the writes), gives each chunk to its
// owner (ITcpSockManager), and writes the packets that callers queued. The TLS socket derives from it and
// transforms the byte stream through the hooks OnTcpConnectCompleted,
// ProcessInboundData and PreprocessOutboundData.
//
// Life cycle: outgoing sockets are made unopened by the service's
// CreateTcpSock and opened by their owner; accepted sockets are made by the
// listening socket around a connected handle. Any state goes to Disconnected
// through Close, which the socket also calls itself after a refused or failed
// connect, a read failure, the peer's shutdown, a close event or a send
// failure. A socket that has been closed is never opened again: Open
// refuses it, also when the Close came before the first Open.
//
// Failure promises: errors reach the owner through OnError / OnClose marked
// checked; data that arrives together with the peer's close is read and
// delivered before the close is handled. Outgoing connects give up after
// about 20 s.
//
// Thread affinity: owners call Open, Close and the sends on their threads;
// the service thread runs event handling and every owner callback, holding
// the socket's lock ("TcpSock::_SockMutex", recursive). The send queue has
// its own lock, so a send never waits for the socket lock.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ConcurrentQueue.h"
#include "sockets/BaseSock.h"
#include "sockets/INetManager.h"
#include "sockets/ITcpSock.h"

namespace Network {

class TcpSock : public ITcpSock, public BaseSock {
 public:
  // An outgoing socket, not yet opened.
  explicit TcpSock(INetManagerImpl& service);
  // An accepted socket around a connected handle.
  TcpSock(INetManagerImpl& service, int64_t handle, const TcpSockInfo& info);
  ~TcpSock() override;

  // ITcpSock
  INetManagerImpl* GetNetManager() override { return GetService(); }
  ErrInfo Open(const TcpSockInfo& info) override;
  void Close() override;
  ErrInfo Send(std::shared_ptr<Packet> packet) override;
  ErrInfo Send(const std::shared_ptr<Packet>* packets, size_t count) override;
  ErrInfo Send(const void* data, size_t size) override;
  const TcpSockInfo& GetInfo() override { return Info; }
  // The address this end had when the connection came up (taken then, on
  // the service thread, under the socket's lock; an IPv4 one only). Not
  // set before that, nor for a connection whose address was no IPv4 one.
  SockAddr GetLocalAddr() override;
  TcpSockState GetState() override;
  void ResumeReceive() override { RepostEvents(kEvRead); }
  int GetConnectError() override { return connectFailure_.load(); }
  void Log(const wchar_t* text) override { BaseSock::Log(text); }
  size_t GetSendQueueSize() override { return SendQueue.Size(); }
  bool IsOpen() override { return BaseSock::IsOpen(); }

  // Hooks of the byte stream.
  virtual ErrInfo OnTcpConnectCompleted();
  virtual ErrInfo ProcessInboundData(std::shared_ptr<Packet> data);
  virtual ErrInfo PreprocessOutboundData();
  // Called by the listening socket on an accepted secure socket.
  virtual bool StartHandshake() { return true; }
  virtual bool OnConnectEvent();
  virtual bool OnReadEvent();
  virtual bool OnWriteEvent();
  virtual bool OnCloseEvent();

  // BaseSock
  uint32_t GetKind() override { return kSockKindTcp; }
  uint32_t GetEventMask() override;
  bool HandleSocketEvents(uint32_t events) override;
  // The close that follows carries the connect's code (a system error
  // with the close's text), so that an owner can tell a refusal.
  bool HandleConnectFailure(int systemError) override;
  bool HasPendingOutput(uint32_t events, uint32_t rawEvents) override;
  bool IsConnecting() override { return State.load() == Connecting; }
  uint32_t GetLoadWeight() override { return Info.LoadWeight; }
  void NotifyError(ErrInfo& error) override;
  void NotifyClose(ErrInfo& error) override;

  // Set by the listening socket on accepted TLS sockets.
  std::function<bool()> OnHandshakeDone;

  // Carries one received chunk to the post-process thread.
  class CallbackJob : public ICallbackJob {
   public:
    CallbackJob(std::weak_ptr<ITcpSockManager> owner, std::weak_ptr<TcpSock> sock, std::shared_ptr<Packet> packet);
    void Run() override;

   private:
    std::weak_ptr<ITcpSockManager> owner_;
    std::weak_ptr<TcpSock> sock_;
    std::shared_ptr<Packet> packet_;
  };

 protected:
  // Hands a plaintext chunk to the owner (directly or as a job).
  ErrInfo DeliverToOwner(std::shared_ptr<Packet> data);
  // Queues packets as they are; the TLS socket queues ciphertext through it.
  void QueueRaw(std::shared_ptr<Packet> packet) { SendQueue.PushBackOne(std::move(packet)); }
  void LogLevel(int level, const std::wstring& text);
  std::wstring Prefix() const;
  // The owner, read under the owner lock.
  std::shared_ptr<ITcpSockManager> Owner();
  // No callback reaches the owner afterwards.
  void ForgetOwner();

 public:
  // The listening socket makes its owner's answer the accepted socket's owner.
  void SetOwner(std::weak_ptr<ITcpSockManager> owner);

 protected:

  TcpSockInfo Info;
  // The service thread's receive buffer (under the socket lock).
  std::vector<uint8_t> recvScratch_;
  ConcurrentQueue<std::shared_ptr<Packet>> SendQueue;
  std::atomic<bool> Writable{true};
  std::atomic<bool> Readable{true};
  std::atomic<int32_t> State{Disconnected};
  // Set by the first Close: from then on Open refuses, so that a socket
  // closed while its opener had not opened it yet is never dialled (it
  // would be watched by no service and stay connecting for ever).
  std::atomic<bool> closed_{false};

 private:
  // Takes the connected socket's own address (under the socket's lock).
  void NoteLocalAddr();

  std::mutex ownerMutex_;
  // The own address of the connection, once it is up (under its mutex).
  std::mutex localMutex_;
  SockAddr connectedLocal_;
  // Set while the data that came with the peer's close is read.
  bool readingBeforeClose_ = false;
  // The code of a connect that failed, for the close it causes and for
  // the owner afterwards (a socket is not opened again); 0 otherwise.
  std::atomic<int> connectFailure_{0};
};

}  // namespace Network
