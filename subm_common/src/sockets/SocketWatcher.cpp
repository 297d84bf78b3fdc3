#include "sockets/SocketWatcher.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sockets/BaseSock.h"

namespace Network {
namespace {

constexpr uint64_t kWakeKey = ~uint64_t{0};
constexpr uint64_t kTlsTimerKey = ~uint64_t{0} - 1;
constexpr int kMaxEventsPerWait = 256;

// The process-wide TLS timer event; made on first use, never closed.
int TlsTimerFd() {
  static const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

}  // namespace

void SignalTlsTimerEvent() {
  const int fd = TlsTimerFd();
  if (fd < 0) return;
  const uint64_t one = 1;
  // The counter is never read; it cannot reach its limit in practice, and a
  // full counter would still leave the event readable.
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof(one));
}

SocketWatcher::SocketWatcher() : events_(kMaxEventsPerWait) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  tlsTimer_ = TlsTimerFd();
  if (epoll_ < 0 || wake_ < 0 || tlsTimer_ < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeKey;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev) != 0) {
    ::close(wake_);
    wake_ = -1;
    return;
  }
  ev.events = EPOLLIN | EPOLLET;
  ev.data.u64 = kTlsTimerKey;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, tlsTimer_, &ev) != 0) tlsTimer_ = -1;
}

SocketWatcher::~SocketWatcher() {
  if (wake_ >= 0) ::close(wake_);
  if (epoll_ >= 0) ::close(epoll_);
}

int SocketWatcher::Watch(int fd, uint32_t eventMask, uint64_t key) {
  if (epoll_ < 0 || fd < 0) return EBADF;
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  epoll_event ev{};
  ev.events = EPOLLET | EPOLLERR | EPOLLHUP;
  if (eventMask & (kEvRead | kEvAccept | kEvClose)) ev.events |= EPOLLIN | EPOLLRDHUP;
  if (eventMask & (kEvWrite | kEvConnect)) ev.events |= EPOLLOUT;
  if (eventMask & kEvOob) ev.events |= EPOLLPRI;
  ev.data.u64 = key;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0) return 0;
  if (errno == EEXIST && ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev) == 0) return 0;
  return errno;
}

void SocketWatcher::Unwatch(int fd) {
  if (epoll_ < 0 || fd < 0) return;
  epoll_event ev{};
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, &ev);
}

void SocketWatcher::Wake() {
  if (wake_ < 0) return;
  // One signal is enough until the service thread has seen it: a burst of
  // sends costs one system call, not one each.
  if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof(one));
}

SocketWatcher::WaitResult SocketWatcher::Wait(int timeoutMs, std::vector<Readiness>& ready) {
  WaitResult result;
  const int n = ::epoll_wait(epoll_, events_.data(), static_cast<int>(events_.size()), timeoutMs);
  if (n < 0) {
    // A signal ends the wait like a time-out; anything else is a failure.
    if (errno == EINTR) {
      result.timedOut = true;
    } else {
      result.failed = true;
    }
    return result;
  }
  if (n == 0) {
    result.timedOut = true;
    return result;
  }
  for (int i = 0; i < n; ++i) {
    const epoll_event& ev = events_[static_cast<size_t>(i)];
    if (ev.data.u64 == kWakeKey) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t r = ::read(wake_, &count, sizeof(count));  // auto-reset
      // Cleared after the reset: a wake that came before it is served by the
      // pass that follows this wait; one that comes after signals again.
      wakePending_.store(false, std::memory_order_release);
      result.woken = true;
    } else if (ev.data.u64 == kTlsTimerKey) {
      result.tlsTimer = true;
    } else {
      ready.push_back({ev.data.u64, ev.events});
    }
  }
  return result;
}

uint32_t TranslateEvents(int fd, uint32_t raw, uint32_t eventMask, bool connecting, int& connectError) {
  connectError = 0;
  uint32_t events = 0;
  if (raw == 0) return 0;
  const bool failed = raw & (EPOLLERR | EPOLLHUP);
  if (connecting && (eventMask & kEvConnect)) {
    if (!(raw & (EPOLLOUT | EPOLLERR | EPOLLHUP))) return events;
    // The edge alone does not tell: a socket watched before its connect()
    // reports a hang-up for its unconnected state. Its current state does.
    int err = 0;
    socklen_t len = sizeof(err);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == 0) {
      sockaddr_storage peer;
      socklen_t peerLen = sizeof(peer);
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) {
        // Not connected and no error: the connect is still under way.
        return 0;
      }
    }
    connectError = err;
    events |= kEvConnect;
    if (err != 0) return events;
    if (raw & EPOLLOUT) events |= kEvWrite;
    if (raw & (EPOLLIN | EPOLLRDHUP)) events |= kEvRead;
    return events & (eventMask | kEvConnect);
  }
  if (raw & (EPOLLIN | EPOLLRDHUP)) events |= (eventMask & kEvAccept) ? kEvAccept : kEvRead;
  if (raw & EPOLLOUT) events |= kEvWrite;
  if (raw & EPOLLPRI) events |= kEvOob;
  if (failed) {
    // A socket without close events (UDP) learns of the error by reading.
    events |= (eventMask & kEvClose) ? kEvClose : kEvRead;
  }
  return events & eventMask;
}

}  // namespace Network
