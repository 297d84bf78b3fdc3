#pragma once
// Network::UdpSockAuto: a UDP socket (IUdpSock) that keeps trying when it
// cannot be opened, for instance because the address to bind does not exist
// yet. It holds an inner UdpSock from its socket service; when opening fails
// it returns the failure and hands itself to the process-wide opener
// (Network::UdpSockAutoOpener), whose thread tries again every 5 s until the
// open succeeds. Sends while there is no inner socket fail with a damped
// error ("Send() - socket not opened") instead of reaching the network.
//
// Life cycle: closed → Open succeeds → open (inner socket present) → Close →
// closed. Closed → Open fails → re-open pending (further Opens are refused)
// → the opener's attempt succeeds → open. Close also ends a pending re-open,
// so a closed socket never opens behind its owner's back. Each open uses a
// new inner socket. Failures of an open inner socket (receive errors, close
// events) reach the receiver of the parameters directly; they do not make
// this socket re-open.
//
// Thread affinity: owners call Open, Close, SetSendAddr and the sends on
// their threads; the opener thread calls TryOpen. The inner socket is read
// and replaced under this socket's lock (a plain mutex); sends copy it under
// the lock and call it outside. Lock order: the opener's mutex, then a
// socket's lock; Open never holds its lock while it calls the opener.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diag/StatisticsPeriod.h"
#include "sockets/IUdpSock.h"

class IDebugLog;

namespace Network {

class UdpSockAuto;

class IUdpSockAutoOpener {
 public:
  virtual ~IUdpSockAutoOpener() = default;
  virtual void Add(std::shared_ptr<UdpSockAuto> sock) = 0;
};

// The process-wide opener: one thread that tries every pending socket again
// every 5 s. It holds the sockets weakly; a released socket drops out of its
// list at the next pass. Made on first need through cmn::SharedInstance.
class UdpSockAutoOpener : public IUdpSockAutoOpener {
 public:
  static constexpr int kRetryPeriodMs = 5000;

  UdpSockAutoOpener();
  ~UdpSockAutoOpener() override;
  UdpSockAutoOpener(const UdpSockAutoOpener&) = delete;
  UdpSockAutoOpener& operator=(const UdpSockAutoOpener&) = delete;

  // Picked up by the next pass; the thread is not woken.
  void Add(std::shared_ptr<UdpSockAuto> sock) override;
  // For tests: the sockets still waiting.
  size_t GetPendingCount();

 private:
  void Run();

  std::vector<std::weak_ptr<UdpSockAuto>> sockets_;
  std::mutex mutex_;
  bool stop_ = false;
  std::condition_variable condition_;
  std::thread thread_;
};

class UdpSockAuto : public IUdpSock, public std::enable_shared_from_this<UdpSockAuto> {
 public:
  // `netManager` must outlive the socket.
  static std::shared_ptr<IUdpSock> Create(INetManager* netManager);
  explicit UdpSockAuto(INetManager* netManager);
  ~UdpSockAuto() override;
  UdpSockAuto(const UdpSockAuto&) = delete;
  UdpSockAuto& operator=(const UdpSockAuto&) = delete;

  INetManager* GetNetManager() override;
  ErrInfo Open(const UdpSockParams& params) override;
  void Close() override;
  ErrInfo SetSendAddr(const SockAddr& addr) override;
  ErrInfo Send(std::unique_ptr<Packet> packet, const SockAddr& dest) override;
  ErrInfo Send(std::shared_ptr<Packet> packet, const SockAddr& dest) override;
  ErrInfo Send(const void* data, size_t size, const SockAddr& dest) override;
  const SockAddr& GetRecvAddr() override { return params_.RecvAddr; }
  IUdpSock* GetSock() override;

  // One re-open attempt (the opener thread); true when the socket needs no
  // further attempt: it is open, or its re-open was called off by Close.
  bool TryOpen();
  bool IsReopenRequested() const { return reopenRequested_.load(); }

 private:
  // The inner socket and the send error state, taken under the lock; with
  // no inner socket the failure a send returns, passed through the state.
  std::shared_ptr<IUdpSock> InnerForSend(ErrInfo& ei);
  void Log(const std::wstring& text);

  std::shared_ptr<IDebugLog> log_;
  std::wstring prefix_;
  INetManager* netManager_;
  bool logging_ = false;
  std::shared_ptr<IUdpSock> sock_;
  UdpSockParams params_;
  std::atomic<bool> reopenRequested_{false};
  // Replaced when Open renames them; shared so that a send keeps its own.
  std::shared_ptr<ErrorState> sendState_;
  std::shared_ptr<ErrorState> openState_;
  std::mutex mutex_;
};

}  // namespace Network
