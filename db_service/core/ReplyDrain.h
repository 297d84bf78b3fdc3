#pragma once
// Web::Restinio::ReplyDrain: the replies of the event log service's HTTP
// server that are still being written, and what they hold.
//
// - Orderly stop: each reply the routers hand to RESTinio is registered here
//   (Started) until it has been written or has failed (Done); the server's
//   Stop waits for none to be left, for a bounded time (Wait). A reply
//   being written and its connection hold each other (the reply's response
//   builder holds the connection, the connection holds the write whose
//   callback holds the reply) until the write's callback runs. When the I/O
//   threads end with a write outstanding, that callback never runs:
//   ReleaseAll then makes every reply still registered let go of its
//   connection, so that the connections go with the I/O context's pending
//   operations instead of keeping each other for good.
// - The budget: a reply is built whole before it is sent and keeps the part
//   of its body not yet written until its client has taken it. The unsent
//   bytes of all replies together are held to the budget: when a reply
//   handed over takes them over it (Started), or a request is about to be
//   run while they are over it (Admit), replies are cut, those whose clients
//   have taken the least per second since their reply started first (as
//   the kernel counts what the client's side acknowledged), until the sum
//   is under the budget again. A reply whose client takes
//   kReaderRate or more is not cut for the budget; when cutting the others
//   cannot bring the sum under it, Admit says no (the request is answered
//   503). A reply just handed over is never cut for itself, so the sum
//   stays under the budget plus the replies that the request workers are
//   building and handing over.
//
// Life cycle: made by the HTTP server and shared with its routers and the
// replies in flight, so a reply that RESTinio still holds when the server
// goes finds it.
//
// Thread affinity: every operation from any thread; a mutex guards the
// registry. A reply's own calls (Progress, Cut) are made outside it.
// ReleaseAll only once no I/O thread runs any more.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Web::Restinio {

// The bounds of the replies in flight.
struct ReplyLimits {
  // How long a write of a reply may wait for its client to take it; a reply
  // none of whose writes completes for that long is cut.
  std::chrono::seconds StallLimit{180};
  // The unsent bytes that all replies in flight may hold together.
  uint64_t BudgetBytes = UINT64_MAX;
};

class ReplyDrain {
 public:
  // Clients that take at least this many bytes a second since their reply
  // started are readers: their replies are not cut for the budget.
  static constexpr uint64_t kReaderRate = 32 * 1024;
  // The shortest time over which that rate is taken.
  static constexpr std::chrono::seconds kJudgedOver{5};

  // A reply being written, as the drain sees it.
  class Reply {
   public:
    virtual ~Reply() = default;
    // Lets go of the reply's connection; the reply is not written further.
    virtual void Release() = 0;
    // What its client's side has taken since the reply started; absent when
    // the reply can no longer be cut (its last write is under way, it is
    // over, or its socket is unknown).
    virtual std::optional<uint64_t> Progress() const = 0;
    // Ends the reply short of its end with `reason` in its cut line.
    virtual void Cut(const std::wstring& reason) = 0;
  };

  explicit ReplyDrain(ReplyLimits limits = {}) : limits_(limits) {}

  const ReplyLimits& Limits() const { return limits_; }

  // `reply` is being written and holds `bytes`; it calls Done once when it
  // no longer is. Cuts other replies when the sum goes over the budget.
  void Started(const std::shared_ptr<Reply>& reply, uint64_t bytes);
  // `bytes` more of the reply's body are written (and freed).
  void Written(const Reply* reply, uint64_t bytes);
  void Done(const Reply* reply);
  // Before a request runs: true when the replies in flight hold no more
  // than the budget, after cutting what may be cut.
  bool Admit();
  // The unsent bytes that the replies in flight hold.
  uint64_t Unsent() const;

  // Waits until no reply is in flight, at most `limit`; true when none is.
  bool Wait(std::chrono::milliseconds limit);
  size_t InFlight() const;
  // The stop goes on without the replies still in flight: a write that
  // fails from now on failed because of it.
  void SetStopping();
  bool Stopping() const;
  // Every reply still in flight lets go of its connection.
  void ReleaseAll();

 private:
  struct Entry {
    std::weak_ptr<Reply> reply;
    uint64_t unsent = 0;
    std::chrono::steady_clock::time_point started;
    bool cut = false;
  };

  // Chooses replies to cut until the sum is within the budget, `keep`
  // excepted; marks them cut and takes their bytes off the sum. Called with
  // the mutex held; the caller cuts them once it is released. `held` keeps
  // every reply looked at alive until then: a reply whose last holder let
  // go under the mutex would report Done under it.
  std::vector<Reply*> ChooseCuts(const Reply* keep, std::vector<std::shared_ptr<Reply>>& held);
  void CutOutside(const std::vector<Reply*>& replies) const;

  const ReplyLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::unordered_map<const Reply*, Entry> inFlight_;
  uint64_t unsent_ = 0;
  bool stopping_ = false;
};

}  // namespace Web::Restinio
