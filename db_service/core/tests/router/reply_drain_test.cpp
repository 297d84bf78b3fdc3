// The budget of the replies being built and in flight, with stand-in
// replies whose clients have taken what each row says, on a clock of the
// test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db_service/core/ReplyDrain.h"

namespace {

using Web::Restinio::ReplyDrain;
using Web::Restinio::ReplyLimits;

using namespace std::chrono_literals;

class StandInReply : public ReplyDrain::Reply {
 public:
  explicit StandInReply(std::optional<uint64_t> taken) : taken(taken) {}
  void Release() override {}
  std::optional<uint64_t> Progress() const override { return taken; }
  void Cut(const std::wstring& reason) override { cutReason = reason; }

  // What its client has taken so far; the test moves it on.
  std::optional<uint64_t> taken;
  std::optional<std::wstring> cutReason;
};

// A drain on a clock that moves only when the test says.
class TestClock {
 public:
  ReplyDrain::Now Now() {
    return [this] { return now_; };
  }
  void Advance(std::chrono::milliseconds by) { now_ += by; }

 private:
  ReplyDrain::Clock::time_point now_ = ReplyDrain::Clock::time_point() + 1000h;
};

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kBudget = 100 * kMiB;

// A drain of kBudget and the replies in it.
class Budget {
 public:
  Budget() : drain(ReplyLimits{std::chrono::seconds(180), kBudget}, clock.Now()) {}

  // A reply handed over now, holding `bytes`, whose client has taken
  // `taken` so far.
  std::shared_ptr<StandInReply> Hand(uint64_t bytes, std::optional<uint64_t> taken = 0) {
    auto reply = std::make_shared<StandInReply>(taken);
    drain.Started(reply, bytes);
    return reply;
  }
  // Time passes a second at a time, the server's look each second; `take`
  // moves the clients on before each look.
  void Pass(std::chrono::seconds span, const std::function<void()>& take = nullptr) {
    for (std::chrono::seconds at = 0s; at < span; at += 1s) {
      clock.Advance(1s);
      if (take) take();
      drain.Enforce();
    }
  }
  // Whether a reply of `bytes` could be built now (and then gives the room
  // back).
  bool Fits(uint64_t bytes) {
    ReplyDrain::Build build(drain);
    return build.Hold(bytes);
  }

  TestClock clock;
  ReplyDrain drain;
};

// What the builds hold counts with the replies in flight: a build that
// would take the sum over the budget is refused and holds what it held; a
// build handed over passes what it held to its reply, one that goes unsent
// gives it back; what the client's side has acknowledged leaves the sum.
TEST(DbsvcReplyBudget, BuildsCountWithTheRepliesInFlight) {
  Budget budget;
  ReplyDrain& drain = budget.drain;
  auto first = std::make_unique<ReplyDrain::Build>(drain);
  ReplyDrain::Build second(drain);
  EXPECT_TRUE(first->Hold(30 * kMiB));
  EXPECT_TRUE(second.Hold(60 * kMiB));
  EXPECT_EQ(drain.Held(), 90 * kMiB);
  {
    ReplyDrain::Build third(drain);
    EXPECT_TRUE(third.Hold(5 * kMiB));
    EXPECT_FALSE(third.Hold(20 * kMiB));
    EXPECT_EQ(drain.Held(), 95 * kMiB);
  }
  EXPECT_EQ(drain.Held(), 90 * kMiB);
  // Handed over: the sum does not change, nothing is cut.
  auto reply = std::make_shared<StandInReply>(0);
  drain.Started(reply, 30 * kMiB, first.get());
  first.reset();
  EXPECT_EQ(drain.Held(), 90 * kMiB);
  EXPECT_EQ(drain.Unsent(), 30 * kMiB);
  EXPECT_FALSE(reply->cutReason);
  EXPECT_FALSE(budget.Fits(11 * kMiB));
  // Written to the socket, but not yet acknowledged: still held.
  drain.Written(reply.get(), 8 * kMiB, 2 * kMiB);
  EXPECT_EQ(drain.Unsent(), 28 * kMiB);
  drain.Written(reply.get(), 2 * kMiB, 10 * kMiB);
  EXPECT_EQ(drain.Unsent(), 20 * kMiB);
  EXPECT_TRUE(budget.Fits(20 * kMiB));
  drain.Done(reply.get());
  EXPECT_EQ(drain.Held(), 60 * kMiB);
}

// Replies whose clients take nothing go first, those idle longest first,
// whatever their age past the grace: a non-reader 6 s old goes before a
// client that takes 20 KB/s and is 10 s old, and a client that took 4 MiB at
// once and then nothing is idle within seconds. A reply younger than the
// grace is not cut, at 0 bytes neither.
TEST(DbsvcReplyBudget, IdleClientsAreCutFirstLongestIdleFirst) {
  Budget budget;
  auto reader = budget.Hand(30 * kMiB);
  uint64_t read = 0;
  const auto reading = [&] {
    read += 20 * 1000;
    reader->taken = read;
  };
  budget.Pass(4s, reading);
  // What its socket buffers took at once, then nothing.
  auto nonReader = budget.Hand(30 * kMiB);
  auto burst = budget.Hand(30 * kMiB);
  budget.Pass(1s, [&] {
    reading();
    nonReader->taken = 1 * kMiB;
    burst->taken = 4 * kMiB;
  });
  budget.Pass(4s, reading);
  // The idle ones have been still for 4 s, not yet for the grace.
  EXPECT_FALSE(budget.Fits(20 * kMiB));
  EXPECT_FALSE(nonReader->cutReason);
  EXPECT_FALSE(burst->cutReason);
  budget.Pass(1s, reading);
  EXPECT_TRUE(budget.Fits(20 * kMiB));
  EXPECT_TRUE(nonReader->cutReason || burst->cutReason);
  EXPECT_FALSE(nonReader->cutReason && burst->cutReason);
  EXPECT_FALSE(reader->cutReason);
  // A reply just handed over holds nothing acknowledged: not cut for that.
  auto young = budget.Hand(20 * kMiB);
  EXPECT_TRUE(budget.Fits(40 * kMiB));
  EXPECT_TRUE(nonReader->cutReason && burst->cutReason);
  EXPECT_FALSE(young->cutReason);
  EXPECT_FALSE(reader->cutReason);
  EXPECT_EQ(nonReader->cutReason.value_or(L""), L"the replies in flight hold more than their budget of 104857600 bytes");
  // Only the reader at 20 KB/s could go now: it is cut, as the slowest
  // reply left, when a build needs its room.
  budget.Pass(1s, reading);
  EXPECT_FALSE(young->cutReason);
  EXPECT_TRUE(budget.Fits(70 * kMiB));
  EXPECT_TRUE(reader->cutReason);
  EXPECT_FALSE(young->cutReason);
}

// Nothing is cut for room that cutting cannot make; a build refused so
// leaves every reply whole. A reply that can no longer be cut (its last
// write under way) counts all the same.
TEST(DbsvcReplyBudget, NothingIsCutWhenCuttingCannotMakeTheRoom) {
  Budget budget;
  auto idle = budget.Hand(30 * kMiB, 64 * 1024);
  auto pinned = budget.Hand(50 * kMiB, std::nullopt);
  budget.Pass(10s);
  EXPECT_FALSE(budget.Fits(60 * kMiB));
  EXPECT_FALSE(idle->cutReason);
  EXPECT_TRUE(budget.Fits(40 * kMiB));
  EXPECT_TRUE(idle->cutReason);
  EXPECT_FALSE(pinned->cutReason);
  EXPECT_EQ(budget.drain.Held(), 50 * kMiB);
}

// A client that takes 40 KB/s is never cut, however young or old its reply,
// also when the kernel has acknowledged a loopback step (64 KiB) less than
// it took; with it, a reply that can no longer be cut and a young one in
// flight, a build that does not fit is refused.
TEST(DbsvcReplyBudget, AClientAt40KBsIsNeverCut) {
  constexpr uint64_t kRate = 40 * 1000;
  constexpr uint64_t kStep = 65483;
  struct Row {
    std::chrono::seconds age;
    uint64_t behind;
  };
  const Row rows[] = {{0s, 0}, {1s, 0}, {5s, 0}, {10s, 0}, {10s, kStep}, {11s, kStep}, {30s, kStep}, {170s, kStep}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.age.count() << " s, " << row.behind << " behind");
    Budget budget;
    auto pinned = budget.Hand(30 * kMiB, std::nullopt);
    auto reader = budget.Hand(40 * kMiB);
    std::chrono::seconds at = 0s;
    const auto take = [&] {
      at += 1s;
      const uint64_t taken = kRate * static_cast<uint64_t>(at.count());
      reader->taken = taken > row.behind ? taken - row.behind : 0;
    };
    for (std::chrono::seconds passed = 0s; passed < row.age; passed += 1s) {
      budget.Pass(1s, take);
      EXPECT_FALSE(budget.Fits(40 * kMiB));
    }
    auto young = budget.Hand(20 * kMiB);
    EXPECT_FALSE(budget.Fits(20 * kMiB));
    budget.Pass(1s, take);
    EXPECT_FALSE(budget.Fits(20 * kMiB));
    EXPECT_FALSE(reader->cutReason);
    EXPECT_FALSE(young->cutReason);
  }
}

// Among clients that take data, what they take now decides: one that read
// little at first and fast now is kept, and of the slow ones the slowest
// goes first.
TEST(DbsvcReplyBudget, ReadersAreJudgedByWhatTheyTakeNow) {
  Budget budget;
  auto resumed = budget.Hand(30 * kMiB);
  auto trickle = budget.Hand(30 * kMiB);
  auto slower = budget.Hand(30 * kMiB);
  uint64_t resumedTaken = 0;
  uint64_t trickleTaken = 0;
  uint64_t slowerTaken = 0;
  std::chrono::seconds at = 0s;
  budget.Pass(40s, [&] {
    at += 1s;
    resumedTaken += at < 30s ? 1024 : 100 * 1024;
    trickleTaken += 20 * 1000;
    slowerTaken += 10 * 1000;
    resumed->taken = resumedTaken;
    trickle->taken = trickleTaken;
    slower->taken = slowerTaken;
  });
  EXPECT_TRUE(budget.Fits(20 * kMiB));
  EXPECT_TRUE(slower->cutReason);
  EXPECT_FALSE(trickle->cutReason);
  EXPECT_FALSE(resumed->cutReason);
  EXPECT_TRUE(budget.Fits(50 * kMiB));
  EXPECT_TRUE(trickle->cutReason);
  EXPECT_FALSE(resumed->cutReason);
}

// A small reply handed over without a build can take the sum over the
// budget; the server's look cuts what may be cut then, once it may.
TEST(DbsvcReplyBudget, TheServersLookCutsIdleRepliesOverTheBudget) {
  Budget budget;
  auto idle = budget.Hand(90 * kMiB, 1 * kMiB);
  budget.Pass(3s);
  auto small = budget.Hand(20 * kMiB);
  EXPECT_FALSE(idle->cutReason);
  EXPECT_EQ(budget.drain.Held(), 110 * kMiB);
  budget.Pass(3s);
  EXPECT_TRUE(idle->cutReason);
  EXPECT_FALSE(small->cutReason);
  EXPECT_EQ(budget.drain.Held(), 20 * kMiB);
}

}  // namespace
