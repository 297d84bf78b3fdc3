#pragma once
// DevAvivov::FrontPanelTCPClient keeps one TCP connection to a front-panel
// peer: it opens it, opens it again after every failure, sends the owner's
// packets on it and reports connection, data and failures through three
// callbacks. What the bytes mean is the owner's business.
//
// Life cycle: made with std::make_shared -> Start(host, port) -> running
// -> Stop -> stopped; Start may be called again with another address, and
// the destructor stops a running client. The sockets' owner is a relay the
// client holds, not the client: a callback in flight never holds the last
// reference, so the client is never destroyed on its own network thread
// (where it could not stop that thread nor have its socket closed). While running, its socket thread opens a
// socket, waits until that socket reports a failure or close (or Stop),
// waits 1 s and opens the next; when opening itself fails it also tries
// again after 1 s. So there is no busy loop whatever the peer does, and no
// limit on the attempts.
//
// Failures are reported, never thrown: a socket that cannot be made or
// opened is logged ("NetManager couldn't create socket", "Socket couldn't
// be open: ...", level 0); a failed, broken or closed connection reaches
// onError with its text. A connection that never came up (the board
// refuses it, or does not answer) is also logged at level 0 with the
// address, the first time and then once a minute with the count of the
// attempts between (PacedLine); a connection that comes up makes the next
// such failure news again. A packet sent without a connection is dropped.
//
// What was received waits for the owner in a bounded backlog
// (ReceiveBacklog, kMaxReceiveBacklogBytes): the bytes handed to onReceive
// count until the owner lets the last copy of the packet go. While the
// backlog has no room for another chunk the socket is not read (its
// MayReceive says no; nothing waits), so a peer that sends faster than the
// owner handles is held back by TCP instead of growing the owner's queue;
// the release that makes room has the socket read on. HoldReceiving stops
// the reading altogether (the owner is about to stop consuming) until the
// next Start.
//
// Thread affinity: Start, Stop, Send and the destructor come from the
// owner's thread (not from the callbacks, and Stop never from the socket
// thread); the destructor waits for a callback in flight to return. The
// callbacks (onConnect, onReceive, onError) run on the network manager's
// service thread ("FrontPanelTCPClient.NetManager"), inside the socket's
// event handling, with the socket's lock ("TcpSock::_SockMutex",
// recursive) held and the relay's shared lock: they must not block, for
// nothing else may lock the socket meanwhile (its open and close on the
// socket thread wait), and every hold of 5 ms or more writes a "LOCK:"
// line. They may post to another thread. The recursive lock guards the
// socket pointer (opening closes the old socket under it); running is
// atomic; the waiter keeps a wake-up given before the thread waits.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/ErrInfo.h"
#include "core/Waiter.h"
#include "sockets/ITcpSock.h"
#include "subm_devavivov/PacedLine.h"
#include "subm_devavivov/ReceiveBacklog.h"

class IDebugLog;

namespace Network {
class INetManager;
class TcpSockOwnerRelay;
}

namespace DevAvivov {

struct FrontPanelTCPClientCallbacks {
  // The connection is up; the socket's record (addresses, chunk sizes).
  std::function<void(const Network::TcpSockInfo&)> onConnect;
  // Bytes received, in order.
  std::function<void(const std::shared_ptr<Network::Packet>&)> onReceive;
  // The connection failed, broke or was closed; the error's text.
  std::function<void(const std::wstring&)> onError;
};

class FrontPanelTCPClient : public Network::ITcpSockManager {
 public:
  // The wait after a failed open, a failure or a close before the next
  // attempt.
  static constexpr int64_t kRetryDelayMs = 1000;
  // Received bytes handed to the owner and not yet let go, at most.
  static constexpr uint64_t kMaxReceiveBacklogBytes = 64 * 1024;
  // The socket's receive buffer: what the board has sent and the client
  // not read stays about this small too, so that a query behind a flood
  // waits for little.
  static constexpr uint32_t kReceiveBufferBytes = 64 * 1024;

  explicit FrontPanelTCPClient(const FrontPanelTCPClientCallbacks& callbacks);
  ~FrontPanelTCPClient() override;
  FrontPanelTCPClient(const FrontPanelTCPClient&) = delete;
  FrontPanelTCPClient& operator=(const FrontPanelTCPClient&) = delete;

  // Connects to host:port and keeps connecting; nothing when running.
  void Start(const std::wstring& host, unsigned port);
  // Ends the socket thread and closes the socket; nothing when stopped.
  void Stop();
  // Hands the packet to the current socket; dropped when there is none or
  // it is not connected.
  void Send(std::shared_ptr<Network::Packet> packet);
  // Reads nothing more (received bytes stay with the socket) until the
  // next Start; for an owner that stops consuming before it stops the
  // client. Any thread.
  void HoldReceiving();

  bool IsRunning() const { return running_.load(); }
  // Sockets opened since the construction (tests and benchmarks).
  uint64_t GetOpenCount() const { return openCount_.load(); }
  // The backlog of received bytes (tests and benchmarks).
  const ReceiveBacklog& GetReceiveBacklog() const { return *backlog_; }

  // Network::ITcpSockManager, called on the network manager's thread.
  void OnConnect(Network::ITcpSock* sock) override;
  bool MayReceive(Network::ITcpSock* sock) override;
  void OnDataReceived(Network::ITcpSock* sock, const std::shared_ptr<Network::Packet>& data) override;
  void OnError(Network::ITcpSock* sock, const ErrInfo& error) override;
  void OnClose(Network::ITcpSock* sock, const ErrInfo& error) override;

 private:
  void _SocketThread();
  ErrInfo _OpenSocket();
  void _CloseSocket();
  // Waits kRetryDelayMs or until Stop.
  void _RetryDelay();
  void _ReportFailure(Network::ITcpSock* sock, const ErrInfo& error);
  // The level-0 line of a connection that never came up, paced.
  void _ReportConnectFailure(Network::ITcpSock* sock, const ErrInfo& error);
  void _Log(int level, const std::wstring& text) const;

  std::shared_ptr<IDebugLog> log_;
  bool logEnabled_ = false;
  std::wstring logPrefix_ = L"FrontPanelTCPClient: ";
  FrontPanelTCPClientCallbacks callbacks_;
  std::atomic<bool> running_{false};
  std::shared_ptr<Network::INetManager> netManager_;
  // The owner the sockets see; passes their callbacks on to this client.
  std::shared_ptr<Network::TcpSockOwnerRelay> relay_;
  std::shared_ptr<Network::ITcpSock> socket_;
  Network::TcpSockInfo sockInfo_;
  std::thread socketThread_;
  std::recursive_mutex lock_;
  EventWaiter waiter_;
  std::atomic<uint64_t> openCount_{0};
  std::shared_ptr<ReceiveBacklog> backlog_;
  // The socket whose connection is up (compared, never dereferenced): set
  // by OnConnect, cleared by its failure and before a new socket is made,
  // so that a new socket at the old one's address is not taken for it.
  std::atomic<Network::ITcpSock*> connectedSock_{nullptr};
  // Made by Start for its address.
  std::unique_ptr<PacedLine> connectFailureLine_;
};

}  // namespace DevAvivov
