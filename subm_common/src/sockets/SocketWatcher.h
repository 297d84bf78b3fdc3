#pragma once
// The platform layer under the socket service: one epoll instance per
// service with its wake event (an eventfd) and the process-wide "TLS_TIMER"
// event (one eventfd shared by every service of the process).
//
// Sockets are watched edge-triggered, so readiness that nobody consumes is
// reported once and never spins the service loop; the service turns the raw
// readiness into the program's own one-shot events (TranslateEvents).
// The TLS timer event is watched edge-triggered and never read: every write
// reaches every service's wait, and no service can swallow another's wake.
//
// Thread affinity: Wait runs on the service thread; Watch, Unwatch, Wake and
// SignalTlsTimer may be called from any thread.

#include <sys/epoll.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace Network {

// Signals the process-wide TLS timer event.
void SignalTlsTimerEvent();

class SocketWatcher {
 public:
  // One socket's readiness from one wait: the key it was watched with and
  // the raw epoll bits.
  struct Readiness {
    uint64_t key;
    uint32_t raw;
  };
  // How a wait ended.
  struct WaitResult {
    bool woken = false;     // the wake event
    bool tlsTimer = false;  // the TLS timer event
    bool timedOut = false;  // nothing at all
    bool failed = false;
  };

  SocketWatcher();
  ~SocketWatcher();
  SocketWatcher(const SocketWatcher&) = delete;
  SocketWatcher& operator=(const SocketWatcher&) = delete;

  // False when the epoll instance or the events could not be made.
  bool IsValid() const { return epoll_ >= 0 && wake_ >= 0 && tlsTimer_ >= 0; }

  // Watches `fd` for `eventMask` (the program's bits) under `key`, and makes
  // it non-blocking. Returns 0 or the errno of the failure.
  int Watch(int fd, uint32_t eventMask, uint64_t key);
  void Unwatch(int fd);

  void Wake();
  // Waits at most `timeoutMs`; the socket readiness goes to `ready`.
  WaitResult Wait(int timeoutMs, std::vector<Readiness>& ready);

 private:
  int epoll_ = -1;
  int wake_ = -1;
  int tlsTimer_ = -1;
  std::atomic<bool> wakePending_{false};
  std::vector<epoll_event> events_;
};

// Turns raw epoll readiness into event bits for a socket that wants
// `eventMask`. While `connecting`, readiness is checked against the socket's
// state: a finished connect is kEvConnect, with the connect's error (0 on
// success) in `connectError`; a connect still under way reports nothing. Hang-up and error become kEvClose for sockets that want
// close events; the peer's orderly shutdown becomes kEvRead, so that the
// data before it is read and the read of 0 bytes tells the close.
uint32_t TranslateEvents(int fd, uint32_t raw, uint32_t eventMask, bool connecting, int& connectError);

}  // namespace Network
