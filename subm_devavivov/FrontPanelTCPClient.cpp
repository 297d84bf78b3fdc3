/*
 * Keeps one TCP connection going from a thread of its own. That thread opens a socket and sleeps
 * on the waiter; the socket's callbacks come back through the relay, and a reported failure
 * signals the waiter, so that the thread pauses and opens the next socket. Received packets pass
 * through the backlog, which decides both whether the socket may read and whether a packet reaches
 * the owner. Start fills in the socket record and opens the backlog before the thread runs, and
 * Stop closes the backlog before it joins the thread.
 */
#include "subm_devavivov/FrontPanelTCPClient.h"

#include <sys/socket.h>

#include <chrono>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/MyThread.h"
#include "diag/Environment.h"
#include "sockets/BaseSock.h"
#include "sockets/ConnectFailureText.h"
#include "sockets/INetManager.h"
#include "sockets/TcpSockOwnerRelay.h"

namespace DevAvivov {

namespace {

// The address the socket is bound to, or an unset address.
Network::SockAddr LocalAddressOf(Network::ITcpSock* sock) {
  Network::SockAddr local;
  auto* base = dynamic_cast<Network::BaseSock*>(sock);
  // The handle is reached through BaseSock only, so a socket of another class or one already
  // closed gives the unset address.
  if (!base || !base->IsOpen()) return local;
  socklen_t length = Network::SockAddr::RawSize();
  if (::getsockname(static_cast<int>(base->GetHandle()), local.Raw(), &length) != 0) local.Clear();
  return local;
}

}  // namespace

FrontPanelTCPClient::FrontPanelTCPClient(const FrontPanelTCPClientCallbacks& callbacks)
    : callbacks_(callbacks),
      relay_(std::make_shared<Network::TcpSockOwnerRelay>(*this)),
      backlog_(std::make_shared<ReceiveBacklog>(kMaxReceiveBacklogBytes)) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  // Read once: switching the log stream later does not change what this client passes through
  // _Log.
  logEnabled_ = log_ && log_->IsLogEnabled(L"FrontPanelTCPClient");
  netManager_ = Network::INetManager::CreateShared(L"FrontPanelTCPClient.NetManager", true, 0, false);
  _Log(1, L"Created");
}

FrontPanelTCPClient::~FrontPanelTCPClient() {
  // The order matters: a closed backlog admits nothing more, and detaching the relay before Stop
  // keeps callbacks from a client whose members are about to go. The manager is let go last, after
  // the socket thread has closed its socket.
  backlog_->Close();
  relay_->Detach();
  if (running_.load()) Stop();
  _Log(1, L"Destroyed");
  netManager_.reset();
}

void FrontPanelTCPClient::_Log(int level, const std::wstring& text) const {
  if (logEnabled_) WriteLog(log_, level, logPrefix_ + text);
}

void FrontPanelTCPClient::Start(const std::wstring& host, unsigned port) {
  if (running_.load()) return;
  // Assigning to a std::thread that is still joinable terminates the process, so an earlier thread
  // is joined first.
  if (socketThread_.joinable()) socketThread_.join();
  const std::wstring address = host + L":" + std::to_wstring(port);
  sockInfo_ = Network::TcpSockInfo();
  sockInfo_.RemoteAddr.SetFromString(address);
  sockInfo_.Manager = relay_;
  sockInfo_.RecvBufferBytes = kReceiveBufferBytes;
  connectFailureLine_ = std::make_unique<PacedLine>(L"Front panel connection to " + address);
  backlog_->Open();
  // Set before the thread exists, because its loop tests the flag first and would otherwise end at
  // once.
  running_.store(true);
  socketThread_ = std::thread([this] { _SocketThread(); });
  _Log(1, L"Started");
}

void FrontPanelTCPClient::Stop() {
  if (!running_.load()) return;
  // Cleared before the signal: the woken thread tests this flag in its loop and in _RetryDelay,
  // and would go on connecting if it still read true.
  running_.store(false);
  // Nothing more is read or handed on.
  backlog_->Close();
  waiter_.Signal();
  if (socketThread_.joinable()) socketThread_.join();
  _Log(1, L"Stopped");
}

void FrontPanelTCPClient::Send(std::shared_ptr<Network::Packet> packet) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The lock keeps the socket thread from replacing socket_ between this test and the send.
  if (!socket_ || socket_->GetState() != Network::Connected) return;
  ErrInfo sent = socket_->Send(std::move(packet));
  sent.SetChecked();
}

void FrontPanelTCPClient::HoldReceiving() { backlog_->Hold(); }

void FrontPanelTCPClient::_SocketThread() {
  os::SetCurrentThreadName("FrontPanelTCP");
  while (running_.load()) {
    ErrInfo opened = _OpenSocket();
    opened.SetChecked();
    // An open socket reports its end through OnError or OnClose, which wake
    // the waiter; Stop wakes it too.
    if (opened.IsOk()) waiter_.Wait();
    // A failed open skips the wait above, since no socket is left to signal, and comes straight to
    // this pause.
    if (running_.load()) _RetryDelay();
  }
  _CloseSocket();
  _Log(1, L"Socket thread finished its job");
}

void FrontPanelTCPClient::_RetryDelay() {
  // The deadline is fixed once, so an early signal does not shorten the pause: woken after 300 ms,
  // the loop finds the flag still set and waits the remaining 700.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryDelayMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !running_.load()) return;
    waiter_.WaitForMs(left);
  }
}

ErrInfo FrontPanelTCPClient::_OpenSocket() {
  ERRINFO(ei);
  // Held for the whole opening; _CloseSocket locks it again, which needs a recursive mutex.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  _CloseSocket();
  connectedSock_.store(nullptr);
  socket_ = netManager_ ? netManager_->CreateTcpSock() : nullptr;
  if (!socket_) {
    _Log(0, L"NetManager couldn't create socket");
    return ei.SetAppError(L"NetManager couldn't create socket");
  }
  // Counts a socket once it is made, even if Open then fails.
  openCount_.fetch_add(1);
  // A release that makes room in the backlog has this socket read on. The
  // callback holds the socket weakly and is cleared before the client lets
  // the socket go (_CloseSocket), so it never holds the last reference.
  backlog_->SetOnRoom([weak = std::weak_ptr<Network::ITcpSock>(socket_)] {
    if (std::shared_ptr<Network::ITcpSock> sock = weak.lock()) sock->ResumeReceive();
  });
  ErrInfo opened = socket_->Open(sockInfo_);
  if (!opened.IsOk()) {
    opened.SetChecked();
    _Log(0, L"Socket couldn't be open: " + opened.GetText());
    _CloseSocket();
    return opened;
  }
  return ei;
}

void FrontPanelTCPClient::_CloseSocket() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!socket_) return;
  // Waits for a resume call in flight, which holds a strong reference for its duration.
  backlog_->SetOnRoom(nullptr);
  socket_->Close();
  socket_.reset();
}

void FrontPanelTCPClient::OnConnect(Network::ITcpSock* sock) {
  // A copy, completed with the local address the system assigned, goes to the owner.
  Network::TcpSockInfo info = sock->GetInfo();
  info.LocalAddr = LocalAddressOf(sock);
  _Log(2, cmn::FormatW(L"Connected from addr %ls to %ls", info.LocalAddr.ToString(), info.RemoteAddr.ToString()));
  // From here on a failure of this socket counts as a broken connection, not as one that never
  // came up.
  connectedSock_.store(sock);
  if (connectFailureLine_) connectFailureLine_->Recovered();
  if (callbacks_.onConnect) callbacks_.onConnect(info);
}

bool FrontPanelTCPClient::MayReceive(Network::ITcpSock* sock) {
  // Room for a whole chunk, so the bytes held stay within the bound.
  const uint32_t chunk = sock->GetInfo().RecvChunkSize;
  // A record without a chunk size counts as 8192 bytes. With the bound of 65536, such a chunk is
  // let in while at most 57344 bytes are held.
  return backlog_->MayReceive(chunk != 0 ? chunk : 8192);
}

void FrontPanelTCPClient::OnDataReceived(Network::ITcpSock* sock, const std::shared_ptr<Network::Packet>& data) {
  if (!data) return;
  _Log(2, cmn::FormatW(L"Received %lu bytes from %ls", static_cast<unsigned long>(data->Size()),
                       sock->GetInfo().RemoteAddr.ToString()));
  if (!callbacks_.onReceive) return;
  // Null once the client holds or stops: the packet is dropped.
  std::shared_ptr<Network::Packet> admitted = backlog_->Admit(data);
  // If the owner keeps no copy, the bytes are given back when admitted goes out of scope on
  // return.
  if (admitted) callbacks_.onReceive(admitted);
}

void FrontPanelTCPClient::_ReportConnectFailure(Network::ITcpSock* sock, const ErrInfo& error) {
  if (!connectFailureLine_ || !log_) return;
  // Only a system error's code is passed on; the number of another error type would be misread as
  // one.
  const int code = error.GetType() == ErrInfo::kTypeSystem ? static_cast<int>(error.GetCode()) : 0;
  const std::wstring text =
      Network::ConnectFailureText(sock->GetInfo().RemoteAddr.ToString(), code, error.GetText(), L"front panel");
  std::wstring line;
  if (connectFailureLine_->Take(text, line)) WriteLog(log_, 0, logPrefix_ + line);
}

void FrontPanelTCPClient::_ReportFailure(Network::ITcpSock* sock, const ErrInfo& error) {
  const std::wstring text = error.GetText();
  _Log(2, cmn::FormatW(L"Error #%u receiving data from %ls: %ls", error.GetCode(), sock->GetInfo().RemoteAddr.ToString(),
                       text));
  // A connection that never came up: said whatever the log flag, paced.
  Network::ITcpSock* up = sock;
  // Succeeds only for the socket OnConnect stored, and clears it in the same step. A mismatch
  // overwrites up with the stored value, hence the local copy of sock.
  if (!connectedSock_.compare_exchange_strong(up, nullptr)) {
    _ReportConnectFailure(sock, error);
  }
  if (callbacks_.onError) callbacks_.onError(text);
  // Signalled last, so that the owner hears of the failure before the thread starts its pause.
  waiter_.Signal();
}

void FrontPanelTCPClient::OnError(Network::ITcpSock* sock, const ErrInfo& error) { _ReportFailure(sock, error); }

void FrontPanelTCPClient::OnClose(Network::ITcpSock* sock, const ErrInfo& error) { _ReportFailure(sock, error); }

}  // namespace DevAvivov
