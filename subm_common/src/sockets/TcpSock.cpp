/*
 * Drives a TCP connection from socket() to close for the service thread, while other threads may
 * queue output at the same time. HandleSocketEvents is the hub: it turns event bits into the
 * Readable and Writable flags, then runs the connect, preprocess, write and read steps in that
 * order. Input goes from recv through ProcessInboundData to the owner; output waits in SendQueue
 * until OnWriteEvent drains it. State, the socket lock and the weak owner reference are shared by
 * these paths. Owner callbacks may close the socket, so IsOpen is tested again after steps that
 * can reach them, and the owner must be notified before Close, which forgets it.
 */
#include "sockets/TcpSock.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "core/SystemError.h"

namespace Network {
namespace {

// Outgoing connects give up after about 20 s, as on the original platform.
constexpr unsigned kConnectDeadlineMs = 20000;

// A pass of the service reads at most this many chunks from one socket; the
// rest waits for the next pass. A peer that sends without pause, faster than
// its owner handles, must not keep the service thread in one read loop: the
// answers the owner queued meanwhile go out between passes, and the other
// sockets get their turn.
constexpr size_t kMaxReadChunksPerPass = 16;

// Translates the current errno, so it must be called before anything else that can overwrite
// errno. The error paths in Open save its result before they call Close for that reason.
int LastWsaError() { return os::WsaErrorFromErrno(errno); }

}  // namespace

TcpSock::TcpSock(INetManagerImpl& service) : BaseSock(service, L"TcpSock") {
  if (logging_) LogLevel(2, cmn::FormatW(L"%ls: TCP socket created (%08X) (outgoing)", serviceName_, GetTag()));
}

// An accepted connection is already up, so State starts as Connected and GetEventMask does not ask
// for the connect event. The handle has to be set before NoteLocalAddr, which queries the address
// through it.
TcpSock::TcpSock(INetManagerImpl& service, int64_t handle, const TcpSockInfo& info)
    : BaseSock(service, L"TcpSock"), Info(info), State(Connected) {
  SetHandle(handle);
  NoteLocalAddr();
  if (logging_) LogLevel(2, cmn::FormatW(L"%ls: TCP socket created %d (%08X) (incoming); state = Connected", serviceName_,
                           static_cast<int>(handle), GetTag()));
}

// Inside a destructor the call resolves to TcpSock::Close even for a derived object, whose own
// part is already gone by then. A derived class with more to shut down has to do so in its own
// destructor.
TcpSock::~TcpSock() {
  Close();
  if (logging_) LogLevel(2, cmn::FormatW(L"%ls: TCP socket destroyed (%08X)", serviceName_, GetTag()));
}

void TcpSock::LogLevel(int level, const std::wstring& text) {
  if (logging_ && log_) log_->WriteLevel(std::wstring_view(text), level);
}

std::wstring TcpSock::Prefix() const {
  return cmn::FormatW(L"%ls: TCP socket %d (%08X)", serviceName_, static_cast<int>(GetHandle()), GetTag());
}

// The weak reference is locked into a strong one, which keeps the owner alive while the caller
// uses it. ownerMutex_ is released on return, so a callback made with the result can itself call
// Close or SetOwner without blocking on that mutex. The result is null once the owner is forgotten
// or destroyed, and callers must test it.
std::shared_ptr<ITcpSockManager> TcpSock::Owner() {
  std::lock_guard<std::mutex> lock(ownerMutex_);
  return Info.Manager.lock();
}

void TcpSock::SetOwner(std::weak_ptr<ITcpSockManager> owner) {
  std::lock_guard<std::mutex> lock(ownerMutex_);
  Info.Manager = std::move(owner);
}

void TcpSock::ForgetOwner() {
  std::lock_guard<std::mutex> lock(ownerMutex_);
  Info.Manager.reset();
}

// A socket without an open handle reports Disconnected whatever State holds; State only
// distinguishes connecting from connected while the handle is open.
TcpSockState TcpSock::GetState() {
  if (!BaseSock::IsOpen()) return Disconnected;
  return static_cast<TcpSockState>(State.load());
}

SockAddr TcpSock::GetLocalAddr() {
  std::lock_guard<std::mutex> lock(localMutex_);
  return connectedLocal_;
}

void TcpSock::NoteLocalAddr() {
  const int fd = static_cast<int>(GetHandle());
  sockaddr_storage raw{};
  socklen_t length = sizeof(raw);
  SockAddr local;
  // Only an IPv4 address fits the address record; anything else leaves it
  // unset rather than misread.
  if (fd >= 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&raw), &length) == 0 && raw.ss_family == AF_INET &&
      length >= SockAddr::RawSize()) {
    std::memcpy(local.Raw(), &raw, SockAddr::RawSize());
  }
  // The system call is done before the lock is taken, so readers of the address wait only for the
  // copy. A failed query also stores its result, an unset address.
  std::lock_guard<std::mutex> lock(localMutex_);
  connectedLocal_ = local;
}

// The connect event is asked for only while a connect is outstanding, so the mask has to be read
// again once State changes.
uint32_t TcpSock::GetEventMask() {
  const uint32_t mask = kEvRead | kEvWrite | kEvOob | kEvClose;
  return State.load() == Connecting ? mask | kEvConnect : mask;
}

bool TcpSock::HasPendingOutput(uint32_t events, uint32_t rawEvents) {
  (void)events;
  (void)rawEvents;
  return !SendQueue.Empty();
}

// Holds the socket lock throughout, so an event that arrives during the setup waits at the guard
// in HandleSocketEvents until Open has finished. The lock is recursive, which lets the failure
// paths call Close from here. Failures are reported through the return value, with no owner
// callback made from this method.
ErrInfo TcpSock::Open(const TcpSockInfo& info) {
  ERRINFO(ei);
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"outgoing TCP connection: Open");
  // Checked before the owner is taken: a closed socket calls nobody back.
  if (closed_.load()) return ei.SetAppError(L"outgoing TCP connection: the socket has been closed");
  {
    // Owner reads Info.Manager under this mutex, so replacing the whole record must take it too.
    std::lock_guard<std::mutex> lock(ownerMutex_);
    Info = info;
  }
  SendQueue.Clear();
  if (BaseSock::IsOpen()) return ei.SetAppError(L"outgoing TCP connection: can not open socket");
  if (!Info.RemoteAddr.IsValid()) {
    return ei.SetSysError(os::kErrWsaEdestaddrreq, L"outgoing TCP connection: undefined address");
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    State = Disconnected;
    return ei.SetSysError(LastWsaError(), L"outgoing TCP connection: create socket failed (INVALID_SOCKET)");
  }
  SetHandle(fd);
  timeStamp1_ = timeStamp2_ = static_cast<uint64_t>(os::GetTimeMs());
  // Set before the service is told of the socket, so that an event mask asked for during the
  // installation already contains kEvConnect. Installing before connect() means the completion
  // cannot arrive unwatched.
  State = Connecting;
  if (logging_) LogLevel(2, Prefix() + L" : non-blocking connect; state = Connecting");
  if (!service_->InstallSocketEventHandling(*this)) {
    const int code = LastWsaError();
    Close();
    return ei.SetSysError(code, L"outgoing TCP connection: socket netmanager handling failed");
  }
  if (Info.LocalAddr.IsValid()) {
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (::bind(fd, Info.LocalAddr.Raw(), SockAddr::RawSize()) != 0) {
      const int code = LastWsaError();
      Close();
      return ei.SetSysError(code, cmn::FormatW(L"%ls: TCP socket %d (%08X) bind() has failed : host = \"%ls\"; Error: %ls",
                                               serviceName_, static_cast<int>(GetHandle()), GetTag(),
                                               Info.LocalAddr.ToString(), os::GetSystemErrorText(code)));
    }
    if (logging_) LogLevel(2, Prefix() + cmn::FormatW(L" has been bound : host = \"%ls\"", Info.LocalAddr.ToString()));
  }
  // Applied before connect() because TCP settles its window scaling in the opening handshake; a
  // larger buffer set later could not be fully advertised. Zero keeps the system's default size.
  if (Info.RecvBufferBytes != 0) {
    const int size = static_cast<int>(Info.RecvBufferBytes);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  }
  const unsigned deadline = kConnectDeadlineMs;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &deadline, sizeof(deadline));
  const std::wstring host = Info.RemoteAddr.ToString();
  if (logging_) LogLevel(4, Prefix() + cmn::FormatW(L" : host = \"%ls\" : Invoke CONNECT", host));
  if (::connect(fd, Info.RemoteAddr.Raw(), SockAddr::RawSize()) != 0) {
    // errno is copied at once because the logging and Close below may change it. EINPROGRESS is
    // the normal outcome of a non-blocking connect and leaves State at Connecting; other codes
    // except EWOULDBLOCK end the attempt.
    const int err = errno;
    const int code = os::WsaErrorFromErrno(err);
    if (err == EINPROGRESS || err == EWOULDBLOCK) {
      if (logging_) LogLevel(4, Prefix() + cmn::FormatW(L" : host = \"%ls\" : connect() not completed; errno = EINPROGRESS; state = Connecting", host));
    } else {
      State = Disconnected;
      if (logging_) LogLevel(4, Prefix() + cmn::FormatW(L" : host = \"%ls\" : connect() returned = %d ; errno = %d (%ls); state = Disconnected",
                                          host, -1, code, os::GetSystemErrorText(code)));
      Close();
      return ei.SetSysError(code, cmn::FormatW(L"%ls: TCP socket %d (%08X) connect() has failed : host = \"%ls\"; Error: %ls",
                                               serviceName_, static_cast<int>(GetHandle()), GetTag(), host,
                                               os::GetSystemErrorText(code)));
    }
  } else {
    // An immediate success does not switch State here. The service is asked to report it, so the
    // same kEvConnect path sets Connected and calls the owner as for a delayed connect, and the
    // owner is not called back from inside its own Open.
    service_->NotifyConnectCompleted(*this);
    if (logging_) LogLevel(4, Prefix() + cmn::FormatW(L" : host = \"%ls\" : connect() returned OK; state = Connecting. OnConnect will come from NetManager thread later", host));
  }
  if (logging_) LogLevel(2, Prefix() + cmn::FormatW(L" %ls: peer = \"%ls\"",
                                      State.load() == Connecting ? L"connection in progress" : L"has been connected", host));
  return ei;
}

// Close and error events end the pass early; otherwise connect comes before write and write before
// read. Readable and Writable persist between passes and are cleared only when the system reports
// that it would block, so a pass woken for one reason also continues work left over from another.
bool TcpSock::HandleSocketEvents(uint32_t events) {
  LogEvents(L"TCP", events);
  if (events == 0 || !BaseSock::IsOpen()) return false;
  if (events & kEvClose) {
    if (logging_) LogLevel(2, Prefix() + L": event = CLOSE");
    // What the peer sent before it closed is read and delivered first.
    {
      NAMED_MUTEX_GUARD(guard, mutex_, 5, L"OnConnect");
      // A connect that failed is still in Connecting, so it skips this drain and goes straight to
      // the close. The flag lifts the chunk limit and the owner's MayReceive check, and keeps
      // OnReadEvent from reporting the end itself, so that the owner hears of it once, from
      // OnCloseEvent.
      if (BaseSock::IsOpen() && State.load() == Connected) {
        Readable = true;
        readingBeforeClose_ = true;
        OnReadEvent();
        readingBeforeClose_ = false;
      }
    }
    // The owner may have closed the socket while handling the last data; it then gets no close
    // callback for its own Close.
    if (!BaseSock::IsOpen()) return false;
    return OnCloseEvent();
  }
  if (events & kEvSockErr) {
    if (log_) log_->WriteLevel(Prefix() + L": event = SOCK_ERR", 0);
    ERRINFO(ei);
    ei.SetAppError(L"TCP connection broken");
    NotifyErrorLocked(ei);
    Close();
    return false;
  }
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"OnConnect");
  bool r = false;
  if (events & kEvConnect) {
    // Both steps precede the owner's OnConnect: Send refuses packets unless State is Connected,
    // and GetLocalAddr must already have its answer when the owner asks from the callback.
    State = Connected;
    NoteLocalAddr();
    r = OnConnectEvent();
  }
  if (!BaseSock::IsOpen()) return false;
  const bool connecting = State.load() == Connecting;
  if ((events & kEvWrite) && State.load() == Connected) {
    Writable = true;
    if (logging_) LogLevel(4, Prefix() + L": event = WRITE");
  }
  // Runs on each pass that gets this far, before the write step, so that output a derived class
  // produces here can leave in the same pass. An error is logged but does not stop the pass; a
  // hook that wants the connection ended must close the socket, which the next check notices.
  ErrInfo pre = PreprocessOutboundData();
  if (!pre.IsOk()) {
    pre.SetChecked();
    if (log_) {
      log_->WriteLevel(Prefix() + cmn::FormatW(L": event = READ; error of preprocessing application data [%ls]",
                                               pre.ToString()),
                       0);
    }
  }
  if (!BaseSock::IsOpen()) return false;
  bool result = Writable ? OnWriteEvent() : (connecting ? true : r);
  if (!BaseSock::IsOpen()) return false;
  if (events & kEvRead) {
    Readable = true;
    if (logging_) LogLevel(4, Prefix() + L": event = READ");
  }
  if (Readable) result = OnReadEvent();
  return result;
}

bool TcpSock::OnConnectEvent() {
  if (logging_) LogLevel(4, Prefix() + L": CONNECT event; state = Connected");
  // The connect deadline has done its work; established connections keep
  // the system's own retransmission limits.
  const unsigned none = 0;
  ::setsockopt(static_cast<int>(GetHandle()), IPPROTO_TCP, TCP_USER_TIMEOUT, &none, sizeof(none));
  // A derived class can hold back the owner's OnConnect by overriding this hook. An error closes
  // the socket without a notification from here, so the hook has to tell the owner itself if it
  // should know.
  ErrInfo ei = OnTcpConnectCompleted();
  if (!ei.IsOk()) {
    ei.SetChecked();
    if (log_) log_->WriteLevel(Prefix() + cmn::FormatW(L": Error %ls", ei.ToString()), 0);
    Close();
    return false;
  }
  return true;
}

ErrInfo TcpSock::OnTcpConnectCompleted() {
  ERRINFO(ei);
  timeStamp2_ = static_cast<uint64_t>(os::GetTimeMs());
  if (std::shared_ptr<ITcpSockManager> owner = Owner()) owner->OnConnect(this);
  return ei;
}

// Reads until the system has no more data, the pass limit is reached, the owner has no room or the
// socket closes. With the default chunk of 8192 bytes a pass takes at most 16 * 8192 = 131072
// bytes. On the limit Readable stays set and a read event is posted, since data already waiting
// may raise no new event.
bool TcpSock::OnReadEvent() {
  if (!Readable) return true;
  const uint64_t start = os::GetPerfCounter();
  bool result = false;
  size_t chunks = 0;
  for (;;) {
    if (!BaseSock::IsOpen()) break;
    // What came with the peer's close is read to its end: the close follows.
    if (chunks == kMaxReadChunksPerPass && !readingBeforeClose_) {
      RepostEvents(kEvRead);
      result = true;
      break;
    }
    // An owner without room stops the reading here, with nothing waiting
    // under the socket's lock; its ResumeReceive asks for the next pass.
    if (!readingBeforeClose_) {
      // Readable is left set here, so a later pass, whatever woke it, asks the owner again before
      // it reads.
      std::shared_ptr<ITcpSockManager> owner = Owner();
      if (owner && !owner->MayReceive(this)) {
        result = true;
        break;
      }
    }
    // Received into a buffer of the socket's own, so that the read that finds
    // nothing (every drain ends with one) allocates nothing; each chunk then
    // goes to the owner in a packet of its exact size.
    const size_t chunk = Info.RecvChunkSize ? Info.RecvChunkSize : 8192;
    if (recvScratch_.size() != chunk) recvScratch_.resize(chunk);
    const ssize_t n = ::recv(static_cast<int>(GetHandle()), recvScratch_.data(), chunk, 0);
    if (n < 0) {
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        Readable = false;
        if (logging_) LogLevel(4, Prefix() + L": receive nothing; errno == EWOULDBLOCK");
        break;
      }
      if (err == EINTR) continue;
      if (readingBeforeClose_) break;  // the close event tells the owner
      const int code = os::WsaErrorFromErrno(err);
      if (log_) {
        log_->WriteLevel(Prefix() + cmn::FormatW(L": receive error : errno == %d (%ls)", code, os::GetSystemErrorText(code)), 0);
      }
      if (logging_) LogLevel(4, Prefix() + cmn::FormatW(L": read error; errno == %d", code));
      ERRINFO(ei);
      ei.SetAppError(L"TCP socket disconnected; read error detected");
      NotifyCloseLocked(ei);
      Close();
      break;
    }
    if (logging_) LogLevel(4, Prefix() + cmn::FormatW(L": receive %d bytes", static_cast<int>(n)));
    // Zero bytes mean the peer has finished sending. It is treated as the end of the whole
    // connection: Close also discards packets still waiting in SendQueue.
    if (n == 0) {
      if (readingBeforeClose_) break;
      ERRINFO(ei);
      ei.SetAppError(L"TCP socket disconnected; read shutdown detected");
      NotifyCloseLocked(ei);
      Close();
      break;
    }
    ++chunks;
    auto packet = std::make_shared<Packet>(static_cast<size_t>(n));
    packet->Append(recvScratch_.data(), static_cast<size_t>(n));
    // The owner may close the socket inside this call, which the test at the top of the loop
    // catches. An error does not stop the reading; the method's result reflects only the last
    // chunk.
    ErrInfo processed = ProcessInboundData(std::move(packet));
    result = processed.IsOk();
    processed.SetChecked();
    service_->AddCounter(kCntTcpRecvBytes, static_cast<uint64_t>(n));
  }
  service_->AddDuration(kDurTcpRecv, start, os::GetPerfCounter());
  if (!BaseSock::IsOpen()) return false;
  return result;
}

ErrInfo TcpSock::ProcessInboundData(std::shared_ptr<Packet> data) { return DeliverToOwner(std::move(data)); }

ErrInfo TcpSock::DeliverToOwner(std::shared_ptr<Packet> data) {
  ERRINFO(ei);
  std::shared_ptr<ITcpSockManager> owner = Owner();
  if (!owner) {
    if (logging_) LogLevel(4, Prefix() + L": SockManager is not initialized; can't call OnDataReceived()");
    return ei.SetAppError(L"SockManager is not initialized; can't call OnDataReceived()");
  }
  if (logging_) LogLevel(4, Prefix() + L": callback OnDataReceived()");
  // With post-processing the callback runs later as a job, otherwise right here under the lock the
  // caller holds. The job keeps weak references, so a queued chunk prolongs the life of neither
  // the owner nor the socket.
  if (service_->IsPostProcessing()) {
    auto job = std::make_shared<CallbackJob>(owner, SharedAs<TcpSock>(), std::move(data));
    service_->PostCallbackJob(std::move(job));
  } else {
    const uint64_t start = os::GetPerfCounter();
    owner->OnDataReceived(this, data);
    service_->AddDuration(kDurTcpRecvCallback, start, os::GetPerfCounter());
  }
  return ei;
}

TcpSock::CallbackJob::CallbackJob(std::weak_ptr<ITcpSockManager> owner, std::weak_ptr<TcpSock> sock,
                                  std::shared_ptr<Packet> packet)
    : owner_(std::move(owner)), sock_(std::move(sock)), packet_(std::move(packet)) {
  Kind = kKindTcpRecv;
}

// Strong references are taken first and the guard after them, so the guard is released before the
// socket, and the mutex in it, can be destroyed. The job remembers its owner independently of
// ForgetOwner, so the IsOpen test under the lock is what prevents a callback after Close; such a
// chunk is dropped.
void TcpSock::CallbackJob::Run() {
  std::shared_ptr<ITcpSockManager> owner = owner_.lock();
  std::shared_ptr<TcpSock> sock = sock_.lock();
  if (!owner || !sock) return;
  NAMED_MUTEX_GUARD(guard, sock->GetMutex(), 5, L"");
  if (sock->BaseSock::IsOpen()) owner->OnDataReceived(sock.get(), packet_);
}

ErrInfo TcpSock::PreprocessOutboundData() {
  ERRINFO(ei);
  return ei;
}

// Sends queued packets until the queue is empty or the system would block. The result is true if
// something was sent or the socket is now waiting for room, and false if there was nothing to send
// or the socket has closed.
bool TcpSock::OnWriteEvent() {
  if (!Writable) return false;
  bool sentAny = false;
  int failure = 0;
  std::shared_ptr<Packet> packet;
  while ((packet = SendQueue.TryPop())) {
    if (!BaseSock::IsOpen()) return false;
    const size_t size = packet->Size();
    const uint64_t start = os::GetPerfCounter();
    // MSG_NOSIGNAL turns a write to a broken connection into an EPIPE error; without it the
    // process would receive SIGPIPE, which ends it by default.
    const ssize_t n = ::send(static_cast<int>(GetHandle()), packet->Data(), size, MSG_NOSIGNAL);
    service_->AddDuration(kDurTcpSend, start, os::GetPerfCounter());
    if (n < 0) {
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        // The packet was already popped, so it must go back or its bytes would be lost from the
        // stream. Clearing Writable stops further attempts until a write event sets it again.
        SendQueue.Push(std::move(packet));
        service_->OnSendWouldBlock(*this);
        Writable = false;
        return true;
      }
      if (err == EINTR) {
        SendQueue.Push(std::move(packet));
        continue;
      }
      failure = os::WsaErrorFromErrno(err);
      break;
    }
    // Keeps only the unsent tail: if 3000 bytes of an 8192-byte packet are accepted, 5192 go back
    // and the loop tries them next. The tail must come out ahead of packets queued later, or the
    // peer would receive the stream out of order.
    if (static_cast<size_t>(n) < size) {
      packet->EraseFront(static_cast<size_t>(n));
      SendQueue.Push(std::move(packet));
    }
    sentAny = true;
    service_->AddCounter(kCntTcpSendBytes, static_cast<uint64_t>(n));
    if (logging_) LogLevel(4, Prefix() + cmn::FormatW(L": send %d bytes", static_cast<int>(size)));
  }
  if (failure == 0) return sentAny;
  ERRINFO(ei);
  ei.SetSysError(failure, L"Can't send TCP data");
  NotifyErrorLocked(ei);
  Close();
  return false;
}

// The code is stored before the close event is handled because OnCloseEvent chooses its error by
// it; zero would yield the plain disconnect text. HandleSocketEvents takes the same lock again,
// which relies on it being recursive.
bool TcpSock::HandleConnectFailure(int systemError) {
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"ConnectFailure");
  connectFailure_ = systemError;
  return HandleSocketEvents(kEvClose);
}

bool TcpSock::OnCloseEvent() {
  ERRINFO(ei);
  if (connectFailure_ != 0) {
    ei.SetSysError(connectFailure_, L"TCP socket disconnected");
  } else {
    ei.SetAppError(L"TCP socket disconnected");
  }
  NotifyCloseLocked(ei);
  Close();
  return false;
}

// Only queues the packet and wakes the service, so success means accepted for sending, not sent.
// Refusals come back already marked checked, which allows a caller to ignore them.
ErrInfo TcpSock::Send(std::shared_ptr<Packet> packet) {
  ERRINFO(ei);
  if (!BaseSock::IsOpen()) {
    if (log_) {
      log_->WriteLevel(cmn::FormatW(L"%ls: TCP socket: %d (%08X) : send failure; socket is not open", serviceName_, -1, GetTag()), 0);
    }
    ei.SetAppError(L"TCP send failure : Socket is not open");
    ei.SetChecked();
    return ei;
  }
  if (State.load() != Connected) {
    if (log_) {
      log_->WriteLevel(cmn::FormatW(L"%ls: TCP socket: %d (%08X) : send failure; socket is not connected yet", serviceName_,
                                    static_cast<int>(GetHandle()), GetTag()),
                       0);
    }
    ei.SetAppError(L"TCP send failure : Socket is not connected yet");
    ei.SetChecked();
    return ei;
  }
  SendQueue.PushBackOne(std::move(packet));
  service_->WakeForOutput(*this);
  return ei;
}

ErrInfo TcpSock::Send(const std::shared_ptr<Packet>* packets, size_t count) {
  ERRINFO(ei);
  if (!BaseSock::IsOpen()) {
    if (log_) {
      log_->WriteLevel(cmn::FormatW(L"%ls: TCP socket: %d (%08X) : send failure; socket is not open", serviceName_, -1, GetTag()), 0);
    }
    ei.SetAppError(L"TCP send failure : Socket is not open");
    ei.SetChecked();
    return ei;
  }
  if (GetState() != Connected) {
    if (log_) {
      log_->WriteLevel(cmn::FormatW(L"%ls: TCP socket: %d (%08X) : send failure; socket is not connected yet", serviceName_,
                                    static_cast<int>(GetHandle()), GetTag()),
                       0);
    }
    ei.SetAppError(L"TCP send failure : Socket is not connected yet");
    ei.SetChecked();
    return ei;
  }
  // An empty batch or a null array is no error: nothing is queued, the service is still woken and
  // success is returned.
  if (count != 0 && packets != nullptr) {
    std::vector<std::shared_ptr<Packet>> batch(packets, packets + count);
    SendQueue.PushBack(batch);
  }
  service_->WakeForOutput(*this);
  return ei;
}

// Cuts the buffer into packets, copying the bytes, so the caller may reuse it on return. With the
// default chunk, 20000 bytes become packets of 8192, 8192 and 3616. If a chunk is refused, those
// before it stay queued. A size of zero succeeds without checking the connection.
ErrInfo TcpSock::Send(const void* data, size_t size) {
  ERRINFO(ei);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const size_t chunk = Info.SendChunkSize ? Info.SendChunkSize : 8192;
  for (size_t offset = 0; offset < size; offset += chunk) {
    const size_t n = std::min(chunk, size - offset);
    auto packet = std::make_shared<Packet>(n);
    packet->Append(bytes + offset, n);
    // The qualified call queues through this class even when a derived class overrides Send.
    ErrInfo sent = TcpSock::Send(std::move(packet));
    if (!sent.IsOk()) return sent;
  }
  return ei;
}

// Makes no owner callback, so a path that wants the owner to know must notify first. State changes
// before the queue is cleared, so a send that begins after the clearing is refused and leaves no
// packet behind.
void TcpSock::Close() {
  if (logging_) LogLevel(2, Prefix() + L": Close() invoked; state = Disconnected");
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"CloseTCP");
  closed_ = true;
  State = Disconnected;
  SendQueue.Clear();
  ForgetOwner();
  CloseSocket();
}

// The error is marked checked even when no owner is left to receive it, in which case the
// notification is silently dropped.
void TcpSock::NotifyError(ErrInfo& error) {
  error.SetChecked();
  if (std::shared_ptr<ITcpSockManager> owner = Owner()) owner->OnError(this, error);
}

void TcpSock::NotifyClose(ErrInfo& error) {
  error.SetChecked();
  if (std::shared_ptr<ITcpSockManager> owner = Owner()) owner->OnClose(this, error);
}

}  // namespace Network
