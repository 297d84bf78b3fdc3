#pragma once
// Keeps one HTTP listener accepting when the process runs out of file
// descriptors, and caps its connections below the open files limit.
//
// RESTinio 0.6 gives up a listening socket for good when an accept fails
// (EMFILE when the descriptor table is full): its completion handler drops
// the error without accepting again, so the listener is deaf from then on
// and nothing is logged. Web::Restinio::MonitoredConnectionLimiter is the
// connection count limiter the service's HTTP server traits give RESTinio's
// acceptor (RESTinio's own limiter inside, counting the connections against
// the cap); it tells the listener's AcceptMonitor of every accept started
// and of every connection opened and closed. AcceptMonitor::Check, run by
// the server every 200 ms, looks for an accept that is still outstanding
// while clients wait on the listening socket. Such an accept has failed when
// the descriptor table was full at one of two or more checks in a row (an
// accept fails at once then), or when it has stalled for 10 s whatever the
// table (an accept that failed while the table was full only for a moment).
// A slow I/O thread alone, whose accept has taken a client but not yet run
// its completion, must not count: a second accept started on the same slot
// loses clients and upsets RESTinio's count of active accepts until it stops
// accepting. For a failed accept Check writes one line and starts the accept
// again as soon as a descriptor is free (checking again each time until
// then), and writes one line when connections are accepted again. Reaching
// the connection cap is logged once too; clients over the cap wait in the
// socket's backlog until a connection closes. HTTPS connections closed
// because their TLS handshake ran out (kTlsHandshakeLimit,
// ConnectionStart.h) are counted, and Check writes their number at most
// once per kHandshakeReportInterval.
//
// Life cycle: the HTTP server makes one monitor per listener and keeps it
// for its whole life; the limiter, made by RESTinio while the server builds
// the listener, finds it through ConstructionScope. The listening socket is
// learnt from RESTinio's post-bind hook (OnBound) at every open.
//
// Thread affinity: every operation may be called from any thread; a mutex
// guards the monitor's state. Check calls the acceptor outside it, from an
// I/O thread of the server, and must not run once the server closes its
// listeners.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db_service/core/RestinioInclude.h"

class IDebugLog;

namespace Web::Restinio {

class AcceptMonitor {
 public:
  using AcceptorCallbacks = restinio::connection_count_limits::impl::acceptor_callback_iface_t;

  // Checks in a row with clients waiting on an outstanding accept after
  // which it has failed: with the descriptor table seen full, and without.
  static constexpr int kStalledChecks = 2;
  static constexpr int kLongStalledChecks = 50;
  static constexpr std::chrono::seconds kHandshakeReportInterval{10};

  AcceptMonitor(std::shared_ptr<IDebugLog> log, std::wstring listener, size_t maxConnections);
  AcceptMonitor(const AcceptMonitor&) = delete;
  AcceptMonitor& operator=(const AcceptMonitor&) = delete;

  size_t MaxConnections() const { return maxConnections_; }

  // The listening socket, bound and about to listen.
  void OnBound(int fd);

  // From the limiter: slot `index` wants its next accept; the acceptor
  // started an accept on it; a connection opened or closed.
  void OnAcceptNext(size_t index);
  void OnAcceptStarted(size_t index, AcceptorCallbacks* acceptor);
  void OnConnectionOpened();
  void OnConnectionClosed();
  // From the connections: one was closed because its TLS handshake ran out.
  void OnHandshakeTimedOut();
  // True when the listener takes connections made to `local` (its own
  // address, or any when it listens on all of them).
  bool Serves(const restinio::asio_ns::ip::tcp::endpoint& local) const;

  // Starts again an accept that failed; see the file comment.
  void Check();

  // The monitor of the listener being built on this thread, for the limiter
  // that RESTinio makes meanwhile.
  class ConstructionScope {
   public:
    explicit ConstructionScope(AcceptMonitor* monitor);
    ~ConstructionScope();
    ConstructionScope(const ConstructionScope&) = delete;
    ConstructionScope& operator=(const ConstructionScope&) = delete;

   private:
    AcceptMonitor* previous_;
  };
  static AcceptMonitor* Constructing();

 private:
  struct Slot {
    bool outstanding = false;
    int stalledChecks = 0;
    // The descriptor table was full at one of those checks.
    bool starved = false;
  };

  Slot& SlotAt(size_t index);
  // True when the recorded descriptor is still the listening socket and a
  // client waits on it. Called with the mutex held.
  bool ClientsWaiting() const;
  void Write(const std::wstring& line) const;

  const std::shared_ptr<IDebugLog> log_;
  const std::wstring listener_;
  const size_t maxConnections_;
  mutable std::mutex mutex_;
  int fd_ = -1;
  ino_t inode_ = 0;
  restinio::asio_ns::ip::tcp::endpoint bound_;
  std::vector<Slot> slots_;
  AcceptorCallbacks* acceptor_ = nullptr;
  size_t connections_ = 0;
  bool capReported_ = false;
  bool stallReported_ = false;
  uint64_t handshakesTimedOut_ = 0;
  uint64_t handshakesReported_ = 0;
  std::chrono::steady_clock::time_point handshakesReportedAt_;
};

// RESTinio's connection count limiter with the listener's AcceptMonitor
// told of every step.
class MonitoredConnectionLimiter {
 public:
  MonitoredConnectionLimiter(restinio::not_null_pointer_t<AcceptMonitor::AcceptorCallbacks> acceptor,
                             restinio::connection_count_limits::max_parallel_connections_t maxConnections,
                             restinio::connection_count_limits::max_active_accepts_t maxAccepts);
  MonitoredConnectionLimiter(const MonitoredConnectionLimiter&) = delete;
  MonitoredConnectionLimiter(MonitoredConnectionLimiter&&) = delete;

  void increment_parallel_connections() noexcept;
  void decrement_parallel_connections() noexcept;
  void accept_next(std::size_t index) noexcept;

 private:
  // Stands between RESTinio's limiter and the acceptor, to see each accept
  // that starts.
  class Callbacks : public AcceptMonitor::AcceptorCallbacks {
   public:
    Callbacks(AcceptMonitor::AcceptorCallbacks* acceptor, AcceptMonitor* monitor)
        : acceptor_(acceptor), monitor_(monitor) {}
    void call_accept_now(std::size_t index) noexcept override;
    void schedule_next_accept_attempt(std::size_t index) noexcept override;

   private:
    AcceptMonitor::AcceptorCallbacks* const acceptor_;
    AcceptMonitor* const monitor_;
  };

  AcceptMonitor* const monitor_;
  Callbacks callbacks_;
  restinio::connection_count_limits::impl::actual_limiter_t<std::mutex> limiter_;
};

// The traits of the service's HTTP servers: RESTinio's, with the connection
// count limiter on.
template <class Logger, class RouterType, class Socket>
struct MonitoredTraits
    : restinio::traits_t<restinio::asio_timer_manager_t, Logger, RouterType, restinio::default_strand_t, Socket> {
  static constexpr bool use_connection_count_limiter = true;
};

}  // namespace Web::Restinio

namespace restinio {

template <class Logger, class RouterType, class Socket>
struct connection_count_limit_types<Web::Restinio::MonitoredTraits<Logger, RouterType, Socket>> {
  using limiter_t = Web::Restinio::MonitoredConnectionLimiter;
  using lifetime_monitor_t = connection_count_limits::connection_lifetime_monitor_t<limiter_t>;
};

}  // namespace restinio
