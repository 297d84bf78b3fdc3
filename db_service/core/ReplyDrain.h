#pragma once
// Web::Restinio::ReplyDrain: the replies of the event log service's HTTP
// server that are being built or still being written, and what they hold.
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
// - The budget: what the replies hold together, while a request worker
//   builds them (a Build: the text made so far and the rows being read) and
//   once handed over until their clients have taken them (the part of the
//   body not yet written, and what the socket's send queue still holds of
//   what was: the bytes the client's side has not acknowledged), stays
//   within the budget. A build that would take the sum over it, after
//   cutting what may be cut, is refused (Build::Hold; the request is then
//   answered 503 before any byte of its reply): a request is refused whole
//   or answered whole.
//   What may be cut, in this order: replies whose clients have taken
//   nothing for kIdleAfter, those idle longest first; then, only when no
//   such reply is left, replies at least kRateSpan old whose clients take
//   less than kReaderRate now (over the last kRateSpan or so, as the kernel
//   counts what the client's side acknowledged), the slowest first. So a
//   reply handed over less than kIdleAfter ago is never cut (its client has
//   not had the time to take anything), nor one whose client takes
//   kReaderRate or more.
//
// Life cycle: made by the HTTP server and shared with its routers and the
// replies in flight, so a reply that RESTinio still holds when the server
// goes finds it. A Build belongs to the request worker that builds the
// reply; the drain outlives it.
//
// Thread affinity: every operation from any thread; a mutex guards the
// registry and the sums. A reply's own calls (Progress under the mutex; Cut
// outside it) must not call back into the drain. ReleaseAll only once no
// I/O thread runs any more.

#include <algorithm>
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
  // What all replies, being built and in flight, may hold together.
  uint64_t BudgetBytes = UINT64_MAX;
};

class ReplyDrain {
 public:
  // Clients that take at least this many bytes a second now are readers:
  // their replies are not cut for the budget.
  static constexpr uint64_t kReaderRate = 32 * 1024;
  // A client that has taken nothing for this long is idle; no reply younger
  // than this is cut.
  static constexpr std::chrono::seconds kIdleAfter{5};
  // The shortest time over which what a client takes now is measured, and
  // the age from which a client that takes data may be cut. Long enough
  // that a client reading steadily just above kReaderRate shows it: on
  // loopback the kernel acknowledges in steps of up to 64 KiB.
  static constexpr std::chrono::seconds kRateSpan{10};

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

  // What one reply holds while a request worker builds it. It holds nothing
  // at first and gives back what it holds when it goes, unless the reply
  // it became took it over (Started).
  class Build {
   public:
    explicit Build(ReplyDrain& drain) : drain_(drain) {}
    ~Build();
    Build(const Build&) = delete;
    Build& operator=(const Build&) = delete;

    // The reply holds `bytes` now. False when they do not fit in the budget
    // with everything else, even after cutting what may be cut: the build
    // then holds what it held before, and its reply should be refused.
    bool Hold(uint64_t bytes);

   private:
    friend class ReplyDrain;
    ReplyDrain& drain_;
    // Guarded by the drain's mutex.
    uint64_t held_ = 0;
  };

  explicit ReplyDrain(ReplyLimits limits = {}, Now now = nullptr)
      : limits_(limits), now_(now ? std::move(now) : Now(&Clock::now)) {}

  const ReplyLimits& Limits() const { return limits_; }

  // `reply` is being written and holds `bytes`; it calls Done once when it
  // no longer is. What `build`, when given, held passes to it. Cuts other
  // replies when the sum goes over the budget.
  void Started(const std::shared_ptr<Reply>& reply, uint64_t bytes, Build* build = nullptr);
  // `bytes` more of the reply's body are written (and freed); `taken`, when
  // known, is what its client has taken by now.
  void Written(const Reply* reply, uint64_t bytes, std::optional<uint64_t> taken = std::nullopt);
  void Done(const Reply* reply);
  // Called by the server every fraction of a second: notes what each
  // reply's client has taken (so that a client that stops taking is known
  // idle by the time room is needed), and cuts what may be cut while the
  // sum is over the budget (small replies handed over without a build can
  // take it there).
  void Enforce();
  // What the replies in flight hold, and that with what the builds hold.
  uint64_t Unsent() const;
  uint64_t Held() const;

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
    uint64_t total = 0;
    uint64_t written = 0;
    // The most its client was seen to have taken, and when that last grew
    // (the reply's start until it does).
    uint64_t taken = 0;
    Clock::time_point moved;
    Clock::time_point started;
    bool cut = false;
    // Oldest first, at least kSampleSpacing apart; only the newest one that
    // is kRateSpan old, and those after it, are kept.
    std::deque<Sample> samples;

    // What the reply holds: its body not yet written, and what its socket
    // still holds of what was.
    uint64_t Held() const { return total - std::min(taken, written); }
  };

  // The spacing of the samples a reply keeps.
  static constexpr std::chrono::seconds kSampleSpacing{1};

  // Notes that `entry`'s client has taken `taken` by `now`, keeping the sum
  // of what the replies hold. Called with the mutex held.
  void Observe(Entry& entry, Clock::time_point now, uint64_t taken);
  // The bytes a second `entry`'s client took since its newest sample at
  // least kRateSpan old (since the reply started when there is none).
  static double TakenLately(const Entry& entry, Clock::time_point now);

  // Asks each reply in flight, `keep` excepted, what its client has taken,
  // and chooses replies to cut until the sum and `extra` more are within
  // the budget; marks them cut and takes their bytes off the sum. Called
  // with the mutex held; the caller cuts them once it is released. `held`
  // keeps every reply looked at alive until then: a reply whose last holder
  // let go under the mutex would report Done under it.
  std::vector<Reply*> ChooseCuts(const Reply* keep, uint64_t extra, std::vector<std::shared_ptr<Reply>>& held);
  void CutOutside(const std::vector<Reply*>& replies) const;
  bool OverBudget(uint64_t extra) const { return unsent_ + building_ + extra > limits_.BudgetBytes; }
  // Gives back what `build` holds. Called with the mutex held.
  void EndBuild(Build& build);

  const ReplyLimits limits_;
  const Now now_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::unordered_map<const Reply*, Entry> inFlight_;
  // What the replies in flight hold, and what the builds hold.
  uint64_t unsent_ = 0;
  uint64_t building_ = 0;
  bool stopping_ = false;
};

}  // namespace Web::Restinio
