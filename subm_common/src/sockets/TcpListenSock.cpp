/*
 * Binds and listens on one local address and turns each accept event into a connected socket with
 * a service and an owner. Open stores the parameters, makes the socket listen and registers it;
 * the service's events then arrive in HandleSocketEvents, which takes one connection per call. A
 * plain connection is offered to the owner at once, while a TLS one is offered from its
 * OnHandshakeDone callback. An owner accepts by answering with a live ITcpSockManager; an expired
 * one means refusal, and the new socket is closed. Close drops the owner, so later accept events
 * find nobody to serve.
 */
#include "sockets/TcpListenSock.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/SystemError.h"
#include "sockets/INetManagerMulti.h"
#include "sockets/NetManager.h"
#include "sockets/TcpSecureSock.h"
#include "sockets/TcpSock.h"
#include "ssl/OpenSSLSessionImpl.h"

namespace Network {
namespace {

// Reads errno at the moment of the call, so the failure paths in Open take the code before Close
// can overwrite it.
int LastWsaError() { return os::WsaErrorFromErrno(errno); }

}  // namespace

TcpListenSock::TcpListenSock(INetManagerImpl& service) : BaseSock(service, L"TcpListenSock") {
  if (logging_) LogLevel(0, cmn::FormatW(L"%ls: TCP server socket created (%08X)", serviceName_, GetTag()));
}

TcpListenSock::~TcpListenSock() {
  Close();
  if (logging_) LogLevel(0, cmn::FormatW(L"%ls: TCP server socket destroyed (%08X)", serviceName_, GetTag()));
}

void TcpListenSock::LogLevel(int level, const std::wstring& text) {
  if (logging_ && log_) log_->WriteLevel(std::wstring_view(text), level);
}

std::wstring TcpListenSock::Prefix() const {
  return cmn::FormatW(L"%ls: TCP server socket %d (%08X)", serviceName_, static_cast<int>(GetHandle()), GetTag());
}

// Starts from the configured address and lets the kernel overwrite it while the socket is open. A
// listener configured with port 0 thus reports the port the kernel picked, and a closed one
// reports what it was configured with.
SockAddr TcpListenSock::GetLocalAddr() {
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"");
  SockAddr bound = Params.LocalAddr;
  if (IsOpen()) {
    socklen_t len = SockAddr::RawSize();
    ::getsockname(static_cast<int>(GetHandle()), bound.Raw(), &len);
  }
  return bound;
}

ErrInfo TcpListenSock::Open(const TcpListenSockParams& params) {
  ERRINFO(ei);
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"Open");
  Params = params;
  if (!Params.LocalAddr.IsValid()) return ei.SetAppError(L"server socket: undefined local address for listening");
  // The TLS server context is made where something listens with TLS. Its
  // failure is logged there; the listener still opens, and the connections
  // it accepts fail their handshake.
  if (Params.Secure) OpenSSLSessionImpl::PrepareServerContext(log_).SetChecked();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return ei.SetSysError(LastWsaError(), L"server socket: create failed");
  // Stored before the remaining steps, because Close gives the socket up through its handle when
  // one of them fails.
  SetHandle(fd);
  const int one = 1;
  // Without this option, bind can be refused after a restart while old connections on the same
  // port are still in TIME_WAIT.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
    const int code = LastWsaError();
    Close();
    return ei.SetSysError(code, L"server socket: setsockopt SO_REUSEADDR failed");
  }
  const std::wstring host = Params.LocalAddr.ToString();
  if (::bind(fd, Params.LocalAddr.Raw(), SockAddr::RawSize()) != 0) {
    const int code = LastWsaError();
    Close();
    return ei.SetSysError(code, cmn::FormatW(L"%ls: TCP server socket %d (%08X) bind() has failed; host = \"%ls\"; Error: %ls",
                                             serviceName_, static_cast<int>(GetHandle()), GetTag(), host,
                                             os::GetSystemErrorText(code)));
  }
  if (logging_) LogLevel(0, cmn::FormatW(L"%ls: open TCP server socket %d (%08X): host = %ls", serviceName_, fd, GetTag(), host));
  if (::listen(fd, SOMAXCONN) != 0) {
    const int code = LastWsaError();
    Close();
    return ei.SetSysError(code, cmn::FormatW(L"%ls: TCP server socket %d (%08X) listen() has failed; host = \"%ls\"; Error: %ls",
                                             serviceName_, static_cast<int>(GetHandle()), GetTag(), host,
                                             os::GetSystemErrorText(code)));
  }
  // Events are asked for only once listen has succeeded, so an accept event finds a socket that
  // can accept.
  if (!service_->InstallSocketEventHandling(*this)) {
    const int code = LastWsaError();
    Close();
    return ei.SetSysError(code, L"server socket: post-open in netmanager failed");
  }
  return ei;
}

bool TcpListenSock::HandleSocketEvents(uint32_t events) {
  LogEvents(L"TCP listening", events);
  if (events == 0) return false;
  if (events & kEvClose) LogLevel(0, Prefix() + L": event = CLOSE");
  if (!(events & kEvAccept)) {
    if (logging_) LogLevel(0, Prefix() + cmn::FormatW(L": event = %08X", events));
    return false;
  }
  if (logging_) LogLevel(0, Prefix() + L": event = ACCEPT");
  std::shared_ptr<ITcpListenSockManager> manager;
  TcpSockInfo info;
  {
    NAMED_MUTEX_GUARD(guard, mutex_, 5, L"server socket: HandleSocketEvents");
    if (!IsOpen() || !Params.LocalAddr.IsValid()) return false;
    manager = Params.ListenManager.lock();
    // Without an owner the connections stay in the backlog.
    if (!manager) return false;
    // Copies just the connected-socket part of the listening parameters. The copy belongs to this
    // connection: accept4 fills in its RemoteAddr, and Params can change once the lock is gone.
    info = static_cast<const TcpSockInfo&>(Params);
  }
  info.RemoteAddr.Clear();
  socklen_t len = SockAddr::RawSize();
  const int fd = ::accept4(static_cast<int>(GetHandle()), info.RemoteAddr.Raw(), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // EAGAIN ends a chain of reposted events quietly. With 3 connections waiting, three passes
  // accept one each and repost; the fourth finds the backlog empty and stops.
  if (fd < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ERRINFO(failed);
      failed.SetSysError(LastWsaError(), L"server socket: accept failed");
    }
    return false;
  }
  // One connection per event: the next pending one is reported again.
  RepostEvents(kEvAccept);
  if (logging_) LogLevel(0, Prefix() + cmn::FormatW(L": incoming connection from %ls", info.RemoteAddr.ToString()));

  // The listener's own service is the fallback, used when there is no multi-worker service or when
  // PickWorker returns none.
  INetManagerImpl* target = service_;
  if (INetManagerMulti* multi = service_->GetMultiManager()) {
    if (INetManagerImpl* worker = multi->PickWorker()) target = worker;
  }
  // In the TLS case both pointers share one object, and a null secure marks a plain connection
  // below. The socket object takes over fd, so later failures go through its Close.
  std::shared_ptr<TcpSock> sock;
  std::shared_ptr<TcpSecureSock> secure;
  if (info.Secure) {
    secure = std::make_shared<TcpSecureSock>(*target, fd, info);
    sock = secure;
  } else {
    sock = std::make_shared<TcpSock>(*target, fd, info);
  }
  // The new socket's lock is held until it has its owner (or, TLS, its
  // session): its service may already hand it data, and none may be read
  // before somebody can take it.
  NAMED_MUTEX_GUARD(sockGuard, sock->GetMutex(), 5, L"");
  bool installed = false;
  {
    NAMED_MUTEX_GUARD(guard, mutex_, 5, L"");
    // The service gets its reference to the socket before events are installed, since an event may
    // arrive as soon as they are.
    target->AddSocketToService(sock);
    installed = target->InstallSocketEventHandling(*sock);
  }
  if (!installed) {
    const int code = LastWsaError();
    if (log_) {
      log_->Write(cmn::FormatW(L"%ls: Incoming TCP connection socket %d (%08X): NetManager failed post-open setup: error %d (%ls)",
                               serviceName_, fd, sock->GetTag(), code, os::GetSystemErrorText(code)));
    }
    sock->Close();
    return true;
  }
  if (secure) {
    // In the server role this creates the session and starts the timer but exchanges no bytes, so
    // the callback can be set afterwards: the socket's lock is still held.
    if (!secure->StartHandshake()) return false;
    // Weak references, because the socket stores this callback: a strong one to itself would keep
    // it alive forever, and one to the listener would tie the listener's life to a handshake.
    std::weak_ptr<TcpListenSock> weakListener = SharedAs<TcpListenSock>();
    std::weak_ptr<TcpSecureSock> weakSock = secure;
    secure->OnHandshakeDone = [weakListener, weakSock]() -> bool {
      std::shared_ptr<TcpListenSock> listener = weakListener.lock();
      std::shared_ptr<TcpSecureSock> accepted = weakSock.lock();
      if (!listener || !accepted) return false;
      std::shared_ptr<ITcpListenSockManager> owner;
      {
        NAMED_MUTEX_GUARD(listenGuard, listener->GetMutex(), 5, L"");
        // The owner is looked up again when the handshake ends. If the listener was closed
        // meanwhile, this yields null and the connection is refused.
        owner = listener->Params.ListenManager.lock();
      }
      std::weak_ptr<ITcpSockManager> adopted;
      if (owner) adopted = owner->OnAccept(listener.get(), accepted);
      if (adopted.expired()) {
        accepted->Close();
        return false;
      }
      accepted->SetOwner(adopted);
      return true;
    };
    return true;
  }
  std::weak_ptr<ITcpSockManager> adopted;
  {
    NAMED_MUTEX_GUARD(guard, mutex_, 5, L"");
    adopted = manager->OnAccept(this, sock);
  }
  if (adopted.expired()) {
    sock->Close();
    return true;
  }
  // The socket's lock is held up to here, so the first data read already has an owner to go to.
  sock->SetOwner(adopted);
  if (logging_) LogLevel(2, cmn::FormatW(L"%ls: Incoming TCP connection socket %d (%08X) added OK", serviceName_, fd, sock->GetTag()));
  return true;
}

void TcpListenSock::NotifyError(ErrInfo& error) {
  // Marked before the owner is looked up, so the error counts as handled even when the owner is
  // gone.
  error.SetChecked();
  if (std::shared_ptr<ITcpListenSockManager> manager = Params.ListenManager.lock()) manager->OnListenError(this, error);
}

// May run more than once: after a failed step in Open, from the owner and from the destructor.
// Open calls it with mutex_ already held, so that lock must let the same thread take it again.
void TcpListenSock::Close() {
  if (logging_) LogLevel(0, cmn::FormatW(L"%ls: close TCP server socket %d (%08X)", serviceName_, static_cast<int>(GetHandle()), GetTag()));
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"CloseListeningTCP");
  Params.ListenManager.reset();
  CloseSocket();
}

}  // namespace Network
