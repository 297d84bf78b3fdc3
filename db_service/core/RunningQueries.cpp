/*
 * Keeps a list of running database queries and ends those that outlast a deadline, lose their
 * client or meet the stop. Entering a query puts an entry on the list and leaving takes it off,
 * while one watch thread sleeps until the nearest deadline. A cut goes from a cancel request to a
 * socket shutdown if the query lingers; a passed time bound goes straight to the shutdown. One
 * mutex guards the list and the changing fields of its entries, and one condition variable wakes
 * both the watch thread and a waiting stop.
 */
#include "db_service/core/RunningQueries.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <unistd.h>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include <algorithm>
#include <vector>

#include "core/MyThread.h"
#include "db_service/core/ServiceException.h"

namespace DbService::RestApi {

struct RunningQueries::Entry {
  // A duplicate of the connection's socket, closed when the query leaves.
  int socket = -1;
  // Shared, so that a detached cancel thread can still use it after the query has left.
  std::shared_ptr<PGcancel> cancel;
  bool bounded = false;
  std::chrono::steady_clock::time_point deadline;
  // The first reason stays: a query cancelled for a gone client still reports that when its grace
  // deadline passes.
  Cut cut = Cut::kNone;
  bool shut = false;
};

namespace {

// Asks the database to cancel the queries. The cancel request waits for the
// server to take it; a server that hangs would hold the caller, so it goes
// from a thread of its own, which ends when the server answers or with the
// process.
void SendCancels(std::vector<std::shared_ptr<PGcancel>> cancels) {
  if (cancels.empty()) return;
  std::thread([cancels = std::move(cancels)] {
    os::SetCurrentThreadName("DbQueryCancel");
    for (const std::shared_ptr<PGcancel>& cancel : cancels) {
      char error[256];
      (void)PQcancel(cancel.get(), error, sizeof(error));
    }
  }).detach();
}

}  // namespace

RunningQueries::Scope::Scope(RunningQueries& owner, std::shared_ptr<Entry> entry)
    : owner_(owner), entry_(std::move(entry)) {}

RunningQueries::Scope::~Scope() { owner_.Leave(entry_); }

RunningQueries::Cut RunningQueries::Scope::WasCut() const {
  std::lock_guard<std::mutex> lock(owner_.mutex_);
  return entry_->cut;
}

std::function<void()> RunningQueries::Scope::Canceller() const {
  // The weak pointer keeps no ended query's entry alive; the owner is a plain pointer.
  return [owner = &owner_, weak = std::weak_ptr<Entry>(entry_)] {
    if (const std::shared_ptr<Entry> entry = weak.lock()) owner->Cancel(entry);
  };
}

RunningQueries::RunningQueries() : watch_([this] { WatchLoop(); }) {}

RunningQueries::~RunningQueries() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  watch_.join();
}

std::unique_ptr<RunningQueries::Scope> RunningQueries::Enter(soci::session& session,
                                                             std::chrono::milliseconds bound) {
  auto* backend = dynamic_cast<soci::postgresql_session_backend*>(session.get_backend());
  PGconn* connection = backend != nullptr ? backend->conn_ : nullptr;
  auto entry = std::make_shared<Entry>();
  if (connection != nullptr) {
    // Taken on the connection's own thread: libpq reads the connection's
    // fields for it.
    entry->cancel = std::shared_ptr<PGcancel>(PQgetCancel(connection), [](PGcancel* cancel) {
      if (cancel != nullptr) PQfreeCancel(cancel);
    });
    // The duplicate refers to the same socket, so shutting it down ends the connection's traffic
    // too. A failed duplication gives -1, which later steps take as no socket.
    if (PQsocket(connection) >= 0) entry->socket = ::fcntl(PQsocket(connection), F_DUPFD_CLOEXEC, 0);
  }
  if (bound.count() > 0) {
    entry->bounded = true;
    entry->deadline = std::chrono::steady_clock::now() + bound;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested under the lock that adds the entry, so a query is either seen by CancelAll or refused
    // here.
    if (!stopping_) {
      running_.push_back(entry);
      changed_.notify_all();
      return std::make_unique<Scope>(*this, std::move(entry));
    }
  }
  if (entry->socket >= 0) ::close(entry->socket);
  throw Web::Restinio::ServiceException("Service is stopping", 503, std::string());
}

bool RunningQueries::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

void RunningQueries::Leave(const std::shared_ptr<Entry>& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_.remove(entry);
  // Closed under the mutex, so CutLocked cannot shut down a descriptor number that has since been
  // reused.
  if (entry->socket >= 0) ::close(entry->socket);
  entry->socket = -1;
  changed_.notify_all();
}

void RunningQueries::CutLocked(Entry& entry, Cut why) {
  if (entry.cut == Cut::kNone) entry.cut = why;
  if (entry.shut || entry.socket < 0) return;
  // Both directions: libpq's wait for the server's reply ends with an end
  // of file at once.
  ::shutdown(entry.socket, SHUT_RDWR);
  entry.shut = true;
}

void RunningQueries::CancelAll() {
  std::vector<std::shared_ptr<PGcancel>> cancels;
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  for (const std::shared_ptr<Entry>& entry : running_) {
    if (entry->cut != Cut::kNone) continue;
    entry->cut = Cut::kStopping;
    if (entry->cancel) cancels.push_back(entry->cancel);
  }
  SendCancels(std::move(cancels));
  // The wait releases the mutex, without which Leave could not empty the list.
  changed_.wait_for(lock, kCancelGrace, [this] { return running_.empty(); });
  for (const std::shared_ptr<Entry>& entry : running_) CutLocked(*entry, Cut::kStopping);
}

void RunningQueries::Cancel(const std::shared_ptr<Entry>& entry) {
  std::vector<std::shared_ptr<PGcancel>> cancels;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A canceller may have locked its entry just before the query left, so membership is checked
    // again.
    if (entry->cut != Cut::kNone || std::find(running_.begin(), running_.end(), entry) == running_.end()) return;
    entry->cut = Cut::kClientGone;
    if (entry->cancel) cancels.push_back(entry->cancel);
    // The watch thread shuts its connection down when the database has not
    // ended it by then.
    const auto deadline = std::chrono::steady_clock::now() + kCancelGrace;
    // The deadline only moves closer: with 30 s left it becomes 1 s, with 400 ms left it stays.
    if (!entry->bounded || entry->deadline > deadline) {
      entry->bounded = true;
      entry->deadline = deadline;
    }
  }
  changed_.notify_all();
  SendCancels(std::move(cancels));
}

void RunningQueries::WatchLoop() {
  os::SetCurrentThreadName("DbQueryWatch");
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    for (const std::shared_ptr<Entry>& entry : running_) {
      // Skipping shut entries keeps a passed deadline from being handled again while its query
      // unwinds.
      if (!entry->bounded || entry->shut) continue;
      if (entry->deadline <= now) {
        CutLocked(*entry, Cut::kTimedOut);
      } else if (entry->deadline < next) {
        next = entry->deadline;
      }
    }
    if (next == std::chrono::steady_clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      // Each wake-up rescans the list, so a new query with an earlier deadline shortens the sleep.
      changed_.wait_until(lock, next);
    }
  }
}

}  // namespace DbService::RestApi
