#pragma once
// Network::TlsTimerManagerImpl: the table of a socket service's TLS
// handshake time-outs, keyed by socket handle. An entry keeps its socket
// alive until the entry is removed. Time-outs are measured on the steady
// clock, so a change of the wall-clock time neither fires nor delays them.
//
// Thread affinity: Set and Clear from any thread; RunDue on the service
// thread. One recursive mutex guards the table; actions run after it is
// released.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Network {

class BaseSock;

class TlsTimerManagerImpl {
 public:
  // False for a closed socket. An entry left by an earlier socket with the
  // same handle value is replaced.
  bool Set(BaseSock& sock, uint32_t timeoutMs);
  // False when the socket is closed or has no entry.
  bool Clear(BaseSock& sock);
  // Runs the actions of the due entries whose sockets are still open and
  // returns the milliseconds to the next one, -1 when none is left.
  int64_t RunDue();
  void ClearAll();
  size_t Size();

 private:
  struct Entry {
    bool active = false;
    int64_t armedMs = 0;  // steady clock
    uint32_t timeoutMs = 0;
    std::shared_ptr<BaseSock> sock;
    std::function<void(BaseSock&)> action;
  };

  std::recursive_mutex mutex_;
  std::map<int64_t, Entry> entries_;
};

}  // namespace Network
