#pragma once
// DbService::RestApi::RunningQueries: the database queries that the request
// workers of one start of the service are running, so that none waits on
// its database for ever.
//
// A request's query registers its session for as long as it runs (Enter, a
// Scope). A query that is still running when its bound passes is cut off:
// its connection's socket is shut down from the watch thread, so libpq's
// wait in the request's thread ends at once with an error, whatever the
// database does (a server that stops answering in mid-query sends nothing,
// and its machine's kernel still acknowledges every keep-alive probe). The
// orderly stop cuts every running query (CancelAll): it first asks the
// database to cancel them (libpq's cancel request, sent from a thread of its
// own, since it waits on the server), and shuts their sockets down when they
// have not ended within a short grace; from then on no query starts. A
// query whose client has gone (its connection ended) is cancelled the same
// way, on its own (Cancel).
//
// A socket is shut down through a duplicate of its descriptor taken at
// registration: libpq may close its own descriptor at any time after an
// error, and the number could by then name another connection.
//
// Life cycle: construct (starts the watch thread "DbQueryWatch") ->
// Enter/Scope from the request workers -> CancelAll at stop (once or more)
// -> destroy (joins the watch thread; every Scope has ended by then).
//
// Thread affinity: Enter, the Scope's operations and CancelAll from any
// thread; a mutex guards the registry. The watch thread only waits and shuts
// sockets down. A Scope belongs to the thread that runs its query.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace soci {
class session;
}

namespace DbService::RestApi {

class RunningQueries {
 public:
  // How a registered query ended, when it was cut off.
  enum class Cut { kNone, kTimedOut, kStopping, kClientGone };

  struct Entry;

  // One running query; unregisters it when it goes.
  class Scope {
   public:
    Scope(RunningQueries& owner, std::shared_ptr<Entry> entry);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Whether (and why) the query was cut off; a failure of the query after
    // a cut is the cut's doing.
    Cut WasCut() const;
    // Cancels the query because its client has gone (Cancel); it does
    // nothing once the query has ended. From any thread; it must not be
    // called after the RunningQueries has gone.
    std::function<void()> Canceller() const;

   private:
    RunningQueries& owner_;
    std::shared_ptr<Entry> entry_;
  };

  // How long CancelAll waits for the queries it asked the database to
  // cancel before it shuts their connections down.
  static constexpr std::chrono::milliseconds kCancelGrace{1000};

  RunningQueries();
  ~RunningQueries();
  RunningQueries(const RunningQueries&) = delete;
  RunningQueries& operator=(const RunningQueries&) = delete;

  // Registers the query about to run on `session`; `bound` 0 means no
  // bound of its own (CancelAll still cuts it). Throws
  // Web::Restinio::ServiceException 503 once CancelAll has run.
  std::unique_ptr<Scope> Enter(soci::session& session, std::chrono::milliseconds bound);
  // True once CancelAll has run: a request should not open a session any
  // more.
  bool Stopping() const;
  // Cancels every running query and refuses new ones; returns once every
  // running query has ended or had its connection shut down (at most
  // kCancelGrace).
  void CancelAll();
  // Cancels one running query whose client has gone, as CancelAll does,
  // without waiting: the watch thread shuts its connection down when it
  // has not ended within kCancelGrace.
  void Cancel(const std::shared_ptr<Entry>& entry);

 private:
  void Leave(const std::shared_ptr<Entry>& entry);
  void WatchLoop();
  // Under mutex_: shuts the entry's socket down once.
  void CutLocked(Entry& entry, Cut why);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::list<std::shared_ptr<Entry>> running_;
  bool stopping_ = false;
  bool quit_ = false;
  std::thread watch_;
};

}  // namespace DbService::RestApi
