/*
 * Watches the accepts of one listener and restarts those that have failed. The limiter wraps
 * RESTinio's own on both sides: calls coming in pass through it, and the accepts RESTinio's
 * limiter starts go out through Callbacks, so the monitor sees both ends. These reports fill a
 * table of accept slots and a connection count under one mutex. Check reads them together with the
 * state of the listening socket, decides under the mutex, and logs and restarts after releasing
 * it.
 */
#include "db_service/core/AcceptGuard.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <optional>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "db_service/core/ConnectionStart.h"
#include "db_service/core/DescriptorLimit.h"

namespace Web::Restinio {
namespace {

thread_local AcceptMonitor* tConstructing = nullptr;

}  // namespace

// Keeps the previous monitor, so that a nested scope hands back the outer one when it ends.
AcceptMonitor::ConstructionScope::ConstructionScope(AcceptMonitor* monitor) : previous_(tConstructing) {
  tConstructing = monitor;
}

AcceptMonitor::ConstructionScope::~ConstructionScope() { tConstructing = previous_; }

AcceptMonitor* AcceptMonitor::Constructing() { return tConstructing; }

AcceptMonitor::AcceptMonitor(std::shared_ptr<IDebugLog> log, std::wstring listener, size_t maxConnections)
    : log_(std::move(log)), listener_(std::move(listener)), maxConnections_(maxConnections) {}

void AcceptMonitor::Write(const std::wstring& line) const {
  if (log_) log_->Write(line);
}

// Grows the table on demand. The caller holds the mutex and must not keep the reference past
// another call, which may move the slots.
AcceptMonitor::Slot& AcceptMonitor::SlotAt(size_t index) {
  if (index >= slots_.size()) slots_.resize(index + 1);
  return slots_[index];
}

void AcceptMonitor::OnBound(int fd) {
  struct stat st {};
  restinio::asio_ns::ip::tcp::endpoint bound;
  socklen_t length = static_cast<socklen_t>(bound.capacity());
  if (::getsockname(fd, bound.data(), &length) == 0) bound.resize(length);
  std::lock_guard<std::mutex> lock(mutex_);
  // If fstat fails, -1 makes ClientsWaiting answer false, so no accept is ever judged failed on
  // this socket. The inode is read only after this call has filled it in.
  fd_ = ::fstat(fd, &st) == 0 ? fd : -1;
  inode_ = st.st_ino;
  bound_ = bound;
  slots_.clear();
}

bool AcceptMonitor::Serves(const restinio::asio_ns::ip::tcp::endpoint& local) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return local.port() == bound_.port() && (bound_.address().is_unspecified() || bound_.address() == local.address());
}

void AcceptMonitor::OnHandshakeTimedOut() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++handshakesTimedOut_;
}

void AcceptMonitor::OnAcceptNext(size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The slot stays not outstanding until OnAcceptStarted, so an accept held back at the connection
  // cap is not taken for a failed one.
  SlotAt(index) = Slot{};
}

void AcceptMonitor::OnAcceptStarted(size_t index, AcceptorCallbacks* acceptor) {
  std::lock_guard<std::mutex> lock(mutex_);
  acceptor_ = acceptor;
  SlotAt(index) = Slot{true, 0};
}

void AcceptMonitor::OnConnectionOpened() {
  bool capReached = false;
  bool resumed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++connections_;
    if (connections_ >= maxConnections_ && !capReported_) capReached = capReported_ = true;
    if (stallReported_) {
      stallReported_ = false;
      resumed = true;
    }
  }
  if (resumed) Write(cmn::FormatW(L"RestListener %ls: accepting connections again", listener_));
  if (capReached) {
    Write(cmn::FormatW(L"RestListener %ls: connection limit of %llu reached; further clients wait until one closes",
                       listener_, static_cast<unsigned long long>(maxConnections_)));
  }
}

void AcceptMonitor::OnConnectionClosed() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The check keeps the unsigned count from wrapping. With a cap of 10 the limit line is armed
  // again at 7 connections (30 / 4, rounded down).
  if (connections_ > 0) --connections_;
  // Reported again only after the load has clearly gone down, so that a
  // service kept at its limit writes one line, not one per connection.
  if (connections_ <= maxConnections_ * 3 / 4) capReported_ = false;
}

bool AcceptMonitor::ClientsWaiting() const {
  if (fd_ < 0) return false;
  struct stat st {};
  // The listener may have closed and the number been reused since.
  if (::fstat(fd_, &st) != 0 || st.st_ino != inode_ || !S_ISSOCK(st.st_mode)) return false;
  pollfd waiting{fd_, POLLIN, 0};
  // A zero timeout only asks for the present state; waiting here would hold up everyone who needs
  // the mutex.
  return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}

void AcceptMonitor::Check() {
  std::vector<size_t> restart;
  AcceptorCallbacks* acceptor = nullptr;
  bool report = false;
  uint64_t handshakesClosed = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // The first timeouts are reported at the next check, later ones gathered: after a line for 3,
    // 5 more within the interval wait and then give one line for 5.
    if (handshakesTimedOut_ > handshakesReported_ &&
        (handshakesReported_ == 0 || now - handshakesReportedAt_ >= kHandshakeReportInterval)) {
      handshakesClosed = handshakesTimedOut_ - handshakesReported_;
      handshakesReported_ = handshakesTimedOut_;
      handshakesReportedAt_ = now;
    }
    const bool waiting = ClientsWaiting();
    // Looked at only while an accept waits, and once per check.
    std::optional<bool> full;
    for (size_t index = 0; index < slots_.size(); ++index) {
      Slot& slot = slots_[index];
      if (!slot.outstanding || !waiting) {
        // Clears the stall history but keeps the accept outstanding, so only checks in a row add
        // up.
        slot = Slot{slot.outstanding};
        continue;
      }
      ++slot.stalledChecks;
      if (!full) full = !DescriptorAvailable(fd_);
      if (*full) slot.starved = true;
      // Table full at check 1 and free at check 2: starved with 2 stalled checks, so it restarts
      // at check 2. If the table is never seen full, it takes 50 checks.
      const bool failed = (slot.starved && slot.stalledChecks >= kStalledChecks) ||
                          slot.stalledChecks >= kLongStalledChecks;
      if (!failed) continue;
      if (!stallReported_) report = stallReported_ = true;
      // Back off while the descriptor table is still full.
      if (*full) continue;
      // Starts the count afresh, so the new accept gets at least two checks before it can be
      // judged failed too.
      slot = Slot{true};
      restart.push_back(index);
    }
    acceptor = acceptor_;
  }
  if (handshakesClosed > 0) {
    Write(cmn::FormatW(L"RestListener %ls: TLS handshake not finished within %d s: %llu connections closed", listener_,
                       static_cast<int>(kTlsHandshakeLimit.count()), static_cast<unsigned long long>(handshakesClosed)));
  }
  if (report) {
    Write(cmn::FormatW(
        L"RestListener %ls: accepting a connection failed (no free file descriptor? open files limit %llu); "
        L"accepting again once a descriptor is free",
        listener_, static_cast<unsigned long long>(OpenFilesLimit())));
  }
  if (acceptor == nullptr) return;
  // Goes straight to the acceptor: the limiter was never told that the failed accept ended, so it
  // must not be asked for another.
  for (size_t index : restart) acceptor->call_accept_now(index);
}

// Member order matters: callbacks_ needs monitor_, and limiter_ keeps to callbacks_ for starting
// accepts. Built outside a ConstructionScope, the monitor is null and only the limiting remains.
MonitoredConnectionLimiter::MonitoredConnectionLimiter(
    restinio::not_null_pointer_t<AcceptMonitor::AcceptorCallbacks> acceptor,
    restinio::connection_count_limits::max_parallel_connections_t maxConnections,
    restinio::connection_count_limits::max_active_accepts_t maxAccepts)
    : monitor_(AcceptMonitor::Constructing()),
      callbacks_(acceptor, monitor_),
      limiter_(&callbacks_, maxConnections, maxAccepts) {}

// The limiter's operations are noexcept: a monitor that fails (no memory
// for a log line) must not end the process.
template <class Call>
void TellMonitor(AcceptMonitor* monitor, Call&& call) noexcept {
  if (monitor == nullptr) return;
  try {
    call(*monitor);
  } catch (...) {
  }
}

void MonitoredConnectionLimiter::increment_parallel_connections() noexcept {
  limiter_.increment_parallel_connections();
  TellMonitor(monitor_, [](AcceptMonitor& monitor) { monitor.OnConnectionOpened(); });
}

void MonitoredConnectionLimiter::decrement_parallel_connections() noexcept {
  // Told first, so that the monitor's count has dropped before the limiter can let another
  // connection in.
  TellMonitor(monitor_, [](AcceptMonitor& monitor) { monitor.OnConnectionClosed(); });
  limiter_.decrement_parallel_connections();
}

void MonitoredConnectionLimiter::accept_next(std::size_t index) noexcept {
  // Must come before the limiter's call, which may start the accept at once; clearing the slot
  // afterwards would erase its outstanding mark and hide a failure from Check.
  TellMonitor(monitor_, [index](AcceptMonitor& monitor) { monitor.OnAcceptNext(index); });
  limiter_.accept_next(index);
}

void MonitoredConnectionLimiter::Callbacks::call_accept_now(std::size_t index) noexcept {
  // Recorded before the accept starts, since its completion may run on another thread and a late
  // mark would overwrite newer slot state. The monitor gets the real acceptor, so restarts by
  // Check do not pass through here.
  TellMonitor(monitor_, [this, index](AcceptMonitor& monitor) { monitor.OnAcceptStarted(index, acceptor_); });
  acceptor_->call_accept_now(index);
}

void MonitoredConnectionLimiter::Callbacks::schedule_next_accept_attempt(std::size_t index) noexcept {
  acceptor_->schedule_next_accept_attempt(index);
}

}  // namespace Web::Restinio
