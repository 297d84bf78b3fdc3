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
//   run while they are over it (Admit), replies whose clients read too
//   little are cut until the sum is under the budget again. A reply is
//   judged only once it is kJudgedOver old: before that its client has not
//   shown its pace (what its socket buffers take at once, or nothing yet
//   for a reply handed over a moment ago), so a young reply is never cut.
//   A judged reply whose client takes kReaderRate or more, on average since
//   its reply started or over the last kJudgedOver or so (as the kernel
//   counts what the client's side acknowledged), is not cut either. The
//   others are cut, those whose clients took the least lately first. When
//   cutting them cannot bring the sum under the budget, Admit says no (the
//   request is answered 503 before its query runs): a request is refused
//   whole or answered whole. A reply just handed over is never cut for
//   itself, so the sum stays under the budget plus the replies that the
//   request workers are building and handing over, until those are judged
//   (Enforce).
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
#include <deque>
#include <functional>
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
  // Clients that take at least this many bytes a second are readers: their
  // replies are not cut for the budget.
  static constexpr uint64_t kReaderRate = 32 * 1024;
  // The age from which a reply may be cut, and the shortest time over which
  // what its client took lately is taken. Long enough that a client reading
  // steadily just above kReaderRate shows it: on loopback the kernel
  // acknowledges in steps of up to 64 KiB.
  static constexpr std::chrono::seconds kJudgedOver{10};

  using Clock = std::chrono::steady_clock;
  // The time the drain goes by; the steady clock unless a test gives its
  // own.
  using Now = std::function<Clock::time_point()>;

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

  explicit ReplyDrain(ReplyLimits limits = {}, Now now = nullptr)
      : limits_(limits), now_(now ? std::move(now) : Now(&Clock::now)) {}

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
  // The same, called by the server every fraction of a second: replies that
  // took the sum over the budget while young are cut once judged, without
  // waiting for the next request, and the clients' pace is sampled while
  // the sum is over the budget.
  void Enforce() { (void)Admit(); }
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
  // What a reply's client had taken at a time.
  struct Sample {
    Clock::time_point at;
    uint64_t taken = 0;
  };

  struct Entry {
    std::weak_ptr<Reply> reply;
    uint64_t unsent = 0;
    Clock::time_point started;
    bool cut = false;
    // Oldest first, at least kSampleSpacing apart; only the newest one that
    // is kJudgedOver old, and those after it, are kept.
    std::deque<Sample> samples;
  };

  // The spacing of the samples a reply keeps.
  static constexpr std::chrono::seconds kSampleSpacing{1};

  // Notes what `entry`'s client has taken by `now`; returns the bytes a
  // second it took since the newest earlier sample at least kJudgedOver
  // old (since the reply started when there is none).
  static double TakenLately(Entry& entry, Clock::time_point now, uint64_t taken);

  // Chooses replies to cut until the sum is within the budget, `keep`
  // excepted; marks them cut and takes their bytes off the sum. Called with
  // the mutex held; the caller cuts them once it is released. `held` keeps
  // every reply looked at alive until then: a reply whose last holder let
  // go under the mutex would report Done under it.
  std::vector<Reply*> ChooseCuts(const Reply* keep, std::vector<std::shared_ptr<Reply>>& held);
  void CutOutside(const std::vector<Reply*>& replies) const;

  const ReplyLimits limits_;
  const Now now_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::unordered_map<const Reply*, Entry> inFlight_;
  uint64_t unsent_ = 0;
  bool stopping_ = false;
};

}  // namespace Web::Restinio
