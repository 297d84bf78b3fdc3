/*
 * Opens, reads, writes and closes a datagram socket on behalf of one receiver. Open prepares the
 * send ring, binds the socket and registers it with the service as its last step; from then on
 * HandleSocketEvents drives ReadDatagrams and OnWriteEvent. The Send overloads either call sendto
 * through SendSync or leave an item in the ring through SendAsync, which wakes the service. The
 * ring indices pass slots between the two threads with release and acquire. Errors and close
 * events are reported before Close, because Close drops the receiver.
 */
#include "sockets/UdpSock.h"

#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "core/SystemError.h"
#include "sockets/SleepMicroseconds.h"

namespace Network {
namespace {

// Pause between two tries of a synchronous send that waits for room in the send buffer.
constexpr uint64_t kBlockedRetryUs = 10;

// Reads errno, so it has to be called before anything else that may change it.
int LastWsaError() { return os::WsaErrorFromErrno(errno); }

bool IsWouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

std::wstring AddrOrEmpty(const SockAddr& addr) { return addr.IsValid() ? addr.ToString() : std::wstring(L"empty"); }

// Keeps the receive size within what a datagram can have: a negative setting gives 0, and one
// above kLargestUdpDatagram is cut to it.
size_t DatagramRoom(int maxDatagramSize) {
  return static_cast<size_t>(std::clamp(maxDatagramSize, 0, kLargestUdpDatagram));
}

}  // namespace

// Returns null for a null manager, so callers have to test the result before they open it.
std::shared_ptr<IUdpSock> CreateUdpSock(INetManager* manager) {
  if (manager == nullptr) return nullptr;
  return manager->CreateUdpSock();
}

UdpSock::UdpSock(INetManagerImpl& service) : BaseSock(service, L"UdpSock") {
  // The ring has at least one slot even before Open, so that SendAsync's index arithmetic has a
  // slot to work with.
  ring_.resize(1);
  LogLevel(0, cmn::FormatW(L"%ls: UDP socket created (%08X)", serviceName_, GetTag()));
}

UdpSock::~UdpSock() {
  Close();
  LogLevel(0, cmn::FormatW(L"%ls: UDP socket destroyed (%08X)", serviceName_, GetTag()));
}

void UdpSock::LogLevel(int level, const std::wstring& text) {
  if (logging_ && log_) log_->WriteLevel(std::wstring_view(text), level);
}

std::wstring UdpSock::Prefix() const {
  return cmn::FormatW(L"%ls: UDP socket %d (%08X)", serviceName_, static_cast<int>(GetHandle()), GetTag());
}

// Turns the weak reference into a strong one that keeps the receiver alive through a callback. The
// result is null after Close or once the owner has gone. paramsMutex_ is released on return, so
// the receiver may call methods that take it.
std::shared_ptr<IUdpReceiver> UdpSock::Receiver() {
  std::lock_guard<std::mutex> lock(paramsMutex_);
  return params_.Receiver.lock();
}

// Returns a copy, because SendAddr may be replaced as soon as the mutex is released.
SockAddr UdpSock::Destination(const SockAddr& dest) {
  if (dest.IsValid()) return dest;
  std::lock_guard<std::mutex> lock(paramsMutex_);
  return params_.SendAddr;
}

// In synchronous mode the caller's thread does the sending and waits by sleeping, so write events
// have no use there.
uint32_t UdpSock::GetEventMask() {
  return synchronous_.load(std::memory_order_relaxed) ? uint32_t{kEvRead} : uint32_t{kEvRead | kEvWrite};
}

uint32_t UdpSock::GetLoadWeight() {
  // Without the test a negative weight would wrap: -1 would become 4294967295.
  return params_.LoadWeight > 0 ? static_cast<uint32_t>(params_.LoadWeight) : 0u;
}

bool UdpSock::HasPendingOutput(uint32_t events, uint32_t rawEvents) {
  (void)events;
  (void)rawEvents;
  if (synchronous_.load(std::memory_order_relaxed)) return false;
  // Equal indices alone do not mean that all is sent: current_ may hold a datagram that has left
  // the ring but was refused by a full send buffer.
  return readIndex_.load(std::memory_order_acquire) != writeIndex_.load(std::memory_order_acquire) ||
         current_.Get() != nullptr;
}

// Holds the socket's lock from start to end. Once the handle is set, each failure goes through
// Close, and the error is returned to the caller and not sent to the receiver.
ErrInfo UdpSock::Open(const UdpSockParams& params) {
  ERRINFO(ei);
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"Open");
  {
    std::lock_guard<std::mutex> lock(paramsMutex_);
    params_ = params;
  }
  synchronous_.store(params.Synchronous, std::memory_order_relaxed);
  current_.Reset();
  // One slot stays free to tell a full ring from an empty one. An AsyncQueueSize of 4 gives 5
  // slots; 0 or less gives a single slot, and every asynchronous send is then refused as an
  // overflow.
  const size_t slots = params.Synchronous ? 1 : static_cast<size_t>(std::max(params.AsyncQueueSize, 0)) + 1;
  ring_.clear();
  ring_.resize(slots);
  readIndex_.store(0, std::memory_order_release);
  writeIndex_.store(0, std::memory_order_release);
  // A new socket is taken to have room until a sendto says otherwise.
  writable_.store(true, std::memory_order_release);

  // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return ei.SetSysError(LastWsaError(), L"UDP socket: create failed");
  SetHandle(fd);
  const int one = 1;
  if (params.Broadcast && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) != 0) {
    // The code is saved before Close, whose own system calls may overwrite errno. The failure
    // branches below do the same.
    const int code = LastWsaError();
    Close();
    return ei.SetSysError(code, L"UDP socket: setsockopt SO_BROADCAST failed");
  }
  // Must come before bind to have an effect there; it lets several sockets on the host bind the
  // same multicast port.
  if (params.Multicast && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
    const int code = LastWsaError();
    Close();
    return ei.SetSysError(code, L"UDP socket: setsockopt SO_MULTICAST failed");
  }
  // The interface of group membership and outgoing multicast.
  in_addr ifAddr{};
  // Without a valid MulticastIfAddr the loopback interface is used. Both values are in network
  // byte order, as in_addr needs.
  ifAddr.s_addr = params.MulticastIfAddr.IsValid() ? params.MulticastIfAddr.AddressNetOrder() : htonl(INADDR_LOOPBACK);
  if (params.RecvAddr.IsValid()) {
    SockAddr bindAddr = params.RecvAddr;
    // For multicast RecvAddr names the group, so the socket binds to the group's port on any local
    // address and joins the group itself below.
    if (params.Multicast) bindAddr = SockAddr(L"0.0.0.0", params.RecvAddr.Port());
    if (::bind(fd, bindAddr.Raw(), SockAddr::RawSize()) != 0) {
      const int code = LastWsaError();
      ei.SetSysError(code, cmn::FormatW(L"%ls: UDP socket %d (%08X) bind() has failed to \"%ls\"; Error: %ls",
                                        serviceName_, fd, GetTag(), params.RecvAddr.ToString(),
                                        os::GetSystemErrorText(code)));
      Close();
      return ei;
    }
    if (params.RecvAddr.Port() == 0) {
      // The port the system chose, so that the socket reads what is sent to it.
      SockAddr bound;
      socklen_t length = SockAddr::RawSize();
      if (::getsockname(fd, bound.Raw(), &length) == 0) {
        std::lock_guard<std::mutex> lock(paramsMutex_);
        // HandleSocketEvents does not read unless RecvAddr has both address and port, so the
        // chosen port has to be stored here.
        params_.RecvAddr.SetPort(bound.Port());
      }
    }
    if (params.Multicast) {
      ip_mreq membership{};
      membership.imr_multiaddr.s_addr = params.RecvAddr.AddressNetOrder();
      membership.imr_interface = ifAddr;
      if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) != 0) {
        const int code = LastWsaError();
        Close();
        return ei.SetSysError(code, L"UDP socket: setsockopt SO_MULTICAST failed");
      }
    }
    LogLevel(0, cmn::FormatW(L"%ls: UDP socket %d (%08X) has been opened and bound to \"%ls\"", serviceName_, fd,
                             GetTag(), params_.RecvAddr.ToString()));
  } else {
    // An unbound socket joins no group; it needs just the interface through which its multicast
    // datagrams leave.
    if (params.Multicast && ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifAddr, sizeof(ifAddr)) != 0) {
      const int code = LastWsaError();
      Close();
      return ei.SetSysError(code, L"UDP socket: setsockopt SO_MULTICAST failed");
    }
    LogLevel(0, cmn::FormatW(L"%ls: UDP socket %d (%08X) has been opened (unbound)", serviceName_, fd, GetTag()));
  }
  // Registered last, so that the first event finds the socket configured and bound, with its ring
  // ready.
  if (!service_->InstallSocketEventHandling(*this)) {
    const int code = LastWsaError();
    Close();
    return ei.SetSysError(code, L"UDP socket: post-open in netmanager failed");
  }
  return ei;
}

// May be called with the socket's lock already held, as Open, OnWriteEvent and receiver callbacks
// do, because that lock is recursive.
void UdpSock::Close() {
  LogLevel(0, cmn::FormatW(L"%ls: close UDP socket %d (%08X)", serviceName_, static_cast<int>(GetHandle()), GetTag()));
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"CloseUDP");
  {
    std::lock_guard<std::mutex> lock(paramsMutex_);
    // From here on Receiver returns null, so a caller that wants the owner to hear of an error or
    // a close has to notify before it calls Close.
    params_.Receiver.reset();
  }
  CloseSocket();
}

// Takes effect for later sends. Datagrams already in the ring keep the destination they were
// queued with.
ErrInfo UdpSock::SetSendAddr(const SockAddr& addr) {
  ERRINFO(ei);
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"UDP socket: SetSendAddr");
  if (!BaseSock::IsOpen()) return ei.SetAppError(L"UDP socket: Invalid socket");
  std::lock_guard<std::mutex> lock(paramsMutex_);
  params_.SendAddr = addr;
  return ei;
}

ErrInfo UdpSock::Send(std::unique_ptr<Packet> packet, const SockAddr& dest) {
  if (synchronous_.load(std::memory_order_relaxed)) {
    // A null packet is sent as an empty datagram in this mode.
    const void* data = packet ? packet->Data() : nullptr;
    const size_t size = packet ? packet->Size() : 0;
    return SendSync(data, size, dest);
  }
  SendItem item;
  item.unique = std::move(packet);
  // The destination is settled on the caller's thread, so a later SetSendAddr does not redirect a
  // queued datagram.
  item.dest = Destination(dest);
  return SendAsync(std::move(item));
}

ErrInfo UdpSock::Send(std::shared_ptr<Packet> packet, const SockAddr& dest) {
  if (synchronous_.load(std::memory_order_relaxed)) {
    const void* data = packet ? packet->Data() : nullptr;
    const size_t size = packet ? packet->Size() : 0;
    return SendSync(data, size, dest);
  }
  SendItem item;
  // The ring shares the packet and does not copy it, so its contents must stay unchanged until the
  // service thread has sent it.
  item.shared = std::move(packet);
  item.dest = Destination(dest);
  return SendAsync(std::move(item));
}

ErrInfo UdpSock::Send(const void* data, size_t size, const SockAddr& dest) {
  if (synchronous_.load(std::memory_order_relaxed)) return SendSync(data, size, dest);
  SendItem item;
  // The caller's buffer need not outlive the call, so the queued datagram gets a packet of its
  // own.
  item.unique = Packet::Create(size);
  item.unique->Append(data, size);
  item.dest = Destination(dest);
  return SendAsync(std::move(item));
}

// Tries sendto until the datagram goes, a real error comes, or the buffer is full and
// WaitWhenBlocked is off. The socket's lock is held throughout, sleeps included, so event handling
// on this socket waits meanwhile.
ErrInfo UdpSock::SendSync(const void* data, size_t size, const SockAddr& dest) {
  ERRINFO(ei);
  // Taken before the lock, so the measured duration includes the wait for it.
  const uint64_t start = os::GetPerfCounter();
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"UDP socket: SendDirect");
  const SockAddr to = Destination(dest);
  if (!BaseSock::IsOpen()) {
    ei.SetAppError(L"Invalid socket");
    return UpdateSendState(ei, to);
  }
  if (!to.IsValid()) {
    ei.SetAppError(L"UDP socket: send address undefined");
    return UpdateSendState(ei, to);
  }
  const int fd = static_cast<int>(GetHandle());
  for (;;) {
    const ssize_t n = ::sendto(fd, data, size, MSG_NOSIGNAL, to.Raw(), SockAddr::RawSize());
    // A datagram goes whole or not at all, so there is no remainder to send; 0 is the success
    // result of an empty one.
    if (n >= 0) {
      service_->AddCounter(kCntUdpSentSyncBytes, size);
      UpdateSendState(ei, to);
      break;
    }
    // Copied at once, because the counter and error calls below may change errno.
    const int err = errno;
    if (err == EINTR) continue;
    if (!IsWouldBlock(err)) {
      ei.SetSysError(os::WsaErrorFromErrno(err), L"UDP socket: sendto() failed");
      UpdateSendState(ei, to);
      service_->AddCounter(kCntUdpSendSyncDrops, 1);
      break;
    }
    service_->AddCounter(kCntUdpSendSyncBlocks, 1);
    if (!params_.WaitWhenBlocked) {
      service_->AddCounter(kCntUdpSendSyncDrops, 1);
      // The caller learns that its datagram did not go.
      ei.SetSysError(os::kErrWsaEwouldblock, L"UDP socket: send buffer full, datagram dropped");
      UpdateSendState(ei, to);
      break;
    }
    const uint64_t sleepStart = os::GetPerfCounter();
    // The next round tries the same datagram again, so order is kept and nothing is dropped while
    // waiting.
    SleepMicroseconds(kBlockedRetryUs);
    service_->AddDuration(kDurUdpSendSleep, sleepStart, os::GetPerfCounter());
  }
  service_->AddDuration(kDurUdpSendSync, start, os::GetPerfCounter());
  return ei;
}

// Producer side of the ring. Success means that the datagram is queued; a failure to send it later
// reaches the receiver through OnError.
ErrInfo UdpSock::SendAsync(SendItem item) {
  ERRINFO(ei);
  // Copied because item is moved into the ring before the last use of the destination.
  const SockAddr to = item.dest;
  if (!BaseSock::IsOpen()) {
    ei.SetAppError(L"Invalid socket");
    return UpdateSendState(ei, to);
  }
  if (!to.IsValid()) {
    ei.SetAppError(L"UDP socket: send address undefined");
    return UpdateSendState(ei, to);
  }
  // Relaxed is enough here: within the sends, this thread alone advances the write index.
  const size_t write = writeIndex_.load(std::memory_order_relaxed);
  size_t next = write + 1;
  if (next >= ring_.size()) next = 0;
  // With 3 slots, read at 0 and write at 2, next wraps from 3 to 0 and meets the read index: two
  // datagrams are waiting and a third is refused. The acquire pairs with the release in
  // OnWriteEvent, so a slot is seen as emptied before it is filled again.
  if (next == readIndex_.load(std::memory_order_acquire)) {
    service_->AddCounter(kCntUdpSendAsyncDrops, 1);
    ei.SetAppError(L"UDP socket: Send buffer overflow");
    return UpdateSendState(ei, to);
  }
  ring_[write] = std::move(item);
  // Stored after the slot is filled: the release makes the item visible to the service thread
  // together with the new index.
  writeIndex_.store(next, std::memory_order_release);
  // Must follow the index store, or the service could wake and find nothing to send.
  service_->WakeForOutput(*this);
  return UpdateSendState(ei, to);
}

ErrInfo& UdpSock::UpdateSendState(ErrInfo& result, const SockAddr& dest) {
  // Successes are passed on as well, so the state can see that a run of failures has ended. The
  // address text is added afterwards, and just to failures still unchecked.
  sendState_.SetState(result);
  if (result.IsOk() || result.IsChecked()) return result;
  SockAddr self;
  {
    std::lock_guard<std::mutex> lock(paramsMutex_);
    self = params_.RecvAddr;
  }
  result.AppendError(cmn::FormatW(L"%ls: UDP socket %d (%08X); self = '%ls', dest = '%ls'", serviceName_,
                                  static_cast<int>(GetHandle()), GetTag(), AddrOrEmpty(self), AddrOrEmpty(dest)));
  return result;
}

// Returns true after a close event, when a datagram was read, or when writing stopped on a full
// send buffer. Writing comes before reading, each under its own hold of the lock.
bool UdpSock::HandleSocketEvents(uint32_t events) {
  LogEvents(L"UDP", events);
  if (events == 0) return false;
  if (events & kEvClose) {
    LogLevel(0, Prefix() + L": event = CLOSE");
    ERRINFO(ei);
    ei.SetAppError(L"UDP socket closed");
    ei.SetChecked();
    // Has to precede Close, which lets go of the receiver.
    NotifyCloseLocked(ei);
    Close();
    return true;
  }
  bool result = false;
  if (synchronous_.load(std::memory_order_relaxed)) {
    if (!(events & kEvRead)) {
      LogLevel(5, Prefix() + cmn::FormatW(L": event = %08X", events));
      return false;
    }
  } else {
    NAMED_MUTEX_GUARD(guard, mutex_, 5, L"UDP socket: HandleSocketEvents(write)");
    if (!BaseSock::IsOpen()) return false;
    if (events & kEvWrite) {
      writable_.store(true, std::memory_order_release);
      LogLevel(4, Prefix() + L": event = WRITE");
    }
    // Tried on any event while the buffer is thought to have room, not just on a write event, so
    // that newly queued datagrams go out.
    if (writable_.load(std::memory_order_acquire)) result = OnWriteEvent();
  }
  if (!(events & kEvRead)) return result;
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"UDP socket: HandleSocketEvents(read)");
  // Checked again because a failed send above may have closed the socket, or another thread may
  // have done so between the two locks.
  if (!BaseSock::IsOpen()) return false;
  if (!params_.RecvAddr.HasAddressAndPort()) return result;
  // The read stands first so that a true result from the write step cannot skip it.
  return ReadDatagrams() || result;
}

// Reads until nothing is waiting, an error comes, a datagram is too long, or a callback closes the
// socket. A packet that is not handed on goes back to spare_, which saves an allocation at the
// next read.
bool UdpSock::ReadDatagrams() {
  const size_t room = DatagramRoom(params_.MaxDatagramSize);
  const int fd = static_cast<int>(GetHandle());
  bool readAny = false;
  int failure = 0;
  size_t refusedLength = 0;
  for (;;) {
    std::unique_ptr<Packet> packet = std::move(spare_);
    if (!packet || packet->Capacity() < room) packet = Packet::Create(room);
    // A spare may have been shrunk to the length of an earlier datagram, so the full room is
    // restored before each read.
    packet->Resize(room);
    SockAddr from;
    socklen_t fromLength = SockAddr::RawSize();
    const uint64_t start = os::GetPerfCounter();
    // MSG_TRUNC makes the call tell the datagram's real length, so that one
    // longer than the room is seen and refused rather than cut.
    const ssize_t n = ::recvfrom(fd, packet->Data(), room, MSG_TRUNC, from.Raw(), &fromLength);
    service_->AddDuration(kDurUdpRecv, start, os::GetPerfCounter());
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) {
        spare_ = std::move(packet);
        continue;
      }
      spare_ = std::move(packet);
      // Would-block is the normal end of the loop and leaves failure at 0, so nothing is reported.
      if (!IsWouldBlock(err)) failure = os::WsaErrorFromErrno(err);
      break;
    }
    const size_t length = static_cast<size_t>(n);
    // With MSG_TRUNC n can exceed the room: 2000 bytes arriving for a room of 1500 count as 1500.
    service_->AddCounter(kCntUdpRecvBytes, std::min(length, room));
    if (length > room) {
      spare_ = std::move(packet);
      failure = os::kErrWsaEmsgsize;
      refusedLength = length;
      // What else has arrived is read in the next pass.
      RepostEvents(kEvRead);
      break;
    }
    // Formatted only when it is written: this runs for every datagram.
    if (IsSocketLogging()) {
      LogLevel(5, Prefix() + cmn::FormatW(L": event = READ; incoming datagram %d bytes from %ls",
                                          static_cast<int>(n), from.ToString()));
    }
    packet->Resize(length);
    readAny = true;
    std::shared_ptr<IUdpReceiver> receiver = Receiver();
    // An empty datagram, or one without a receiver, still counts as read but is not delivered.
    if (length == 0 || !receiver) {
      spare_ = std::move(packet);
      continue;
    }
    if (service_->IsPostProcessing()) {
      // The job turns the receiver into a weak reference, so a waiting job keeps neither the
      // receiver nor the socket alive.
      service_->PostCallbackJob(
          std::make_shared<CallbackJob>(receiver, SharedAs<UdpSock>(), std::move(packet), from));
    } else {
      const uint64_t callStart = os::GetPerfCounter();
      receiver->OnDataReceived(*this, std::move(packet), from);
      service_->AddDuration(kDurUdpRecvCallback, callStart, os::GetPerfCounter());
    }
    // The callback may have closed the socket. fd is a local copy, and the system may already have
    // given its number to another descriptor.
    if (!BaseSock::IsOpen()) break;
  }
  if (failure != 0) {
    ERRINFO(ei);
    if (failure == os::kErrWsaEmsgsize) {
      // The owner's log can say how far its buffer falls short.
      ei.SetSysError(failure, cmn::FormatW(L"UDP socket: recv failed: a datagram of %zu bytes is longer than "
                                           L"the %zu-byte receive buffer",
                                           refusedLength, room));
    } else {
      ei.SetSysError(failure, L"UDP socket: recv failed");
    }
    // Reported after the loop, when the datagrams read before the failure have been delivered or
    // posted.
    NotifyErrorLocked(ei);
  }
  return readAny;
}

// Consumer side of the ring, run with the socket's lock held by HandleSocketEvents.
bool UdpSock::OnWriteEvent() {
  const int fd = static_cast<int>(GetHandle());
  int failure = 0;
  while (writable_.load(std::memory_order_acquire)) {
    // A datagram left by a full buffer is tried again before the ring is touched, which keeps the
    // order of sending.
    if (current_.Get() == nullptr) {
      const size_t read = readIndex_.load(std::memory_order_relaxed);
      if (read != writeIndex_.load(std::memory_order_acquire)) {
        current_ = std::move(ring_[read]);
        ring_[read].Reset();
        size_t next = read + 1;
        if (next >= ring_.size()) next = 0;
        // Stored after the slot is emptied, since the release hands the slot back to SendAsync,
        // which may fill it at once.
        readIndex_.store(next, std::memory_order_release);
      }
    }
    const Packet* packet = current_.Get();
    if (packet == nullptr) return false;
    // Neither case reaches sendto; the item is discarded and the next one is taken.
    if (packet->Size() == 0 || !current_.dest.IsValid()) {
      current_.Reset();
      continue;
    }
    const uint64_t start = os::GetPerfCounter();
    const ssize_t n = ::sendto(fd, packet->Data(), packet->Size(), MSG_NOSIGNAL, current_.dest.Raw(),
                               SockAddr::RawSize());
    service_->AddDuration(kDurUdpSendAsync, start, os::GetPerfCounter());
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    // Read before Reset, which may free the packet that this pointer refers to.
    const size_t size = packet->Size();
    current_.Reset();
    service_->AddCounter(kCntUdpSentAsyncBytes, size);
    if (IsSocketLogging()) LogLevel(4, Prefix() + cmn::FormatW(L": send %d bytes", static_cast<int>(size)));
  }
  if (failure == 0) return false;
  if (IsWouldBlock(failure)) {
    if (params_.WaitWhenBlocked) {
      // current_ keeps the datagram, and sending rests until a write event sets the flag again.
      writable_.store(false, std::memory_order_release);
      service_->AddCounter(kCntUdpSendAsyncBlocks, 1);
      return true;
    }
    // Without waiting, a full buffer takes the same path as any other failure: the datagram is
    // dropped, the receiver is told and the socket is closed.
    service_->AddCounter(kCntUdpSendAsyncDrops, 1);
  }
  current_.Reset();
  ERRINFO(ei);
  ei.SetSysError(os::WsaErrorFromErrno(failure), L"Can't send UDP data");
  NotifyErrorLocked(ei);
  Close();
  return false;
}

void UdpSock::NotifyError(ErrInfo& error) {
  // Marked as checked even when no receiver is left to take it.
  error.SetChecked();
  if (std::shared_ptr<IUdpReceiver> receiver = Receiver()) receiver->OnError(*this, error);
}

void UdpSock::NotifyClose(ErrInfo& error) {
  error.SetChecked();
  if (std::shared_ptr<IUdpReceiver> receiver = Receiver()) receiver->OnClose(*this, error);
}

UdpSock::CallbackJob::CallbackJob(std::weak_ptr<IUdpReceiver> receiver, std::weak_ptr<UdpSock> sock,
                                  std::unique_ptr<Packet> packet, const SockAddr& from)
    : receiver_(std::move(receiver)), sock_(std::move(sock)), packet_(std::move(packet)), from_(from) {
  Kind = kKindUdpRecv;
}

// Delivers the datagram unless the receiver or the socket has gone or the socket was closed while
// the job waited; it is then dropped without a report.
void UdpSock::CallbackJob::Run() {
  std::shared_ptr<IUdpReceiver> receiver = receiver_.lock();
  std::shared_ptr<UdpSock> sock = sock_.lock();
  if (!receiver || !sock) return;
  // Declared after sock, so the mutex is unlocked before what may be the last reference to its
  // socket is released.
  NAMED_MUTEX_GUARD(guard, sock->GetMutex(), 5, L"");
  // Tested under the lock: a Close on another thread either comes first and stops the delivery, or
  // waits until the callback has returned.
  if (sock->BaseSock::IsOpen()) receiver->OnDataReceived(*sock, std::move(packet_), from_);
}

}  // namespace Network
