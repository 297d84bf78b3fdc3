// The budget of the replies in flight, with stand-in replies whose clients
// have taken what each row says, on a clock of the test's own.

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
  ReplyDrain::Clock::duration Since(ReplyDrain::Clock::time_point start) const { return now_ - start; }

 private:
  ReplyDrain::Clock::time_point now_ = ReplyDrain::Clock::time_point() + 1000h;
};

constexpr uint64_t kMiB = 1024 * 1024;
// What a client taking `rate` bytes a second has taken over the shortest
// time a reply is judged over.
uint64_t TakenAt(uint64_t rate) {
  return rate * static_cast<uint64_t>(ReplyDrain::kJudgedOver.count());
}

TEST(DbsvcReplyBudget, TheSlowestClientsAreCutFirstReadersNever) {
  TestClock clock;
  ReplyDrain drain(ReplyLimits{std::chrono::seconds(180), 100 * kMiB}, clock.Now());
  struct Row {
    const char* what;
    std::optional<uint64_t> taken;
    bool cut;
  };
  // 30 MiB each, 90 in all; a fourth of 50 takes the sum 40 MiB over the
  // budget, so two of the first three go, the slowest first; the reader
  // stays.
  const Row rows[] = {
      {"reader", TakenAt(ReplyDrain::kReaderRate), false},
      {"takes nothing", 0, true},
      {"trickles", TakenAt(ReplyDrain::kReaderRate / 4), true},
  };
  std::vector<std::shared_ptr<StandInReply>> replies;
  for (const Row& row : rows) {
    replies.push_back(std::make_shared<StandInReply>(row.taken));
    drain.Started(replies.back(), 30 * kMiB);
  }
  for (const auto& reply : replies) EXPECT_FALSE(reply->cutReason);
  // They are old enough to be judged when the next one comes.
  clock.Advance(ReplyDrain::kJudgedOver);
  auto newest = std::make_shared<StandInReply>(0);
  drain.Started(newest, 50 * kMiB);
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i]->cutReason.has_value(), rows[i].cut) << rows[i].what;
  }
  // The reply just handed over is not cut for itself.
  EXPECT_FALSE(newest->cutReason);
  EXPECT_EQ(*replies[1]->cutReason, L"the replies in flight hold more than their budget of 104857600 bytes");
  EXPECT_EQ(drain.Unsent(), 80 * kMiB);
  EXPECT_TRUE(drain.Admit());
  // Written bytes and finished replies leave the sum.
  drain.Written(replies[0].get(), 20 * kMiB);
  EXPECT_EQ(drain.Unsent(), 60 * kMiB);
  for (const auto& reply : replies) drain.Done(reply.get());
  EXPECT_EQ(drain.Unsent(), 50 * kMiB);
}

TEST(DbsvcReplyBudget, RequestsAreRefusedOnlyWhenCuttingCannotHelp) {
  TestClock clock;
  ReplyDrain drain(ReplyLimits{std::chrono::seconds(180), 100 * kMiB}, clock.Now());
  // Readers alone over the budget: nothing may be cut, so a new request is
  // refused; and a reply that can no longer be cut counts the same.
  auto first = std::make_shared<StandInReply>(TakenAt(2 * ReplyDrain::kReaderRate));
  auto second = std::make_shared<StandInReply>(std::nullopt);
  drain.Started(first, 60 * kMiB);
  drain.Started(second, 60 * kMiB);
  clock.Advance(ReplyDrain::kJudgedOver);
  EXPECT_FALSE(drain.Admit());
  EXPECT_FALSE(first->cutReason);
  EXPECT_FALSE(second->cutReason);
  // One whose client takes nothing can be cut, and then there is room: not
  // when it is handed over itself, but when the next request comes.
  auto stalled = std::make_shared<StandInReply>(0);
  drain.Done(second.get());
  drain.Started(stalled, 60 * kMiB);
  EXPECT_FALSE(stalled->cutReason);
  // While it is young it may not be cut either.
  EXPECT_FALSE(drain.Admit());
  EXPECT_FALSE(stalled->cutReason);
  clock.Advance(ReplyDrain::kJudgedOver);
  EXPECT_TRUE(drain.Admit());
  EXPECT_TRUE(stalled->cutReason);
  EXPECT_EQ(drain.Unsent(), 60 * kMiB);
}

// A reply handed over a moment ago has nothing acknowledged yet, less than
// any client that reads nothing: it is not judged by that. The older
// non-reader is cut, not the young reply.
TEST(DbsvcReplyBudget, AYoungReplyIsNotCutAnOlderNonReaderIs) {
  TestClock clock;
  ReplyDrain drain(ReplyLimits{std::chrono::seconds(180), 100 * kMiB}, clock.Now());
  // What its socket buffers took at once, then nothing for half a minute.
  auto nonReader = std::make_shared<StandInReply>(128 * 1024);
  drain.Started(nonReader, 40 * kMiB);
  clock.Advance(30s);
  auto young = std::make_shared<StandInReply>(0);
  drain.Started(young, 40 * kMiB);
  clock.Advance(1ms);
  auto next = std::make_shared<StandInReply>(0);
  drain.Started(next, 40 * kMiB);
  EXPECT_TRUE(nonReader->cutReason);
  EXPECT_FALSE(young->cutReason);
  EXPECT_FALSE(next->cutReason);
  EXPECT_EQ(drain.Unsent(), 80 * kMiB);
}

// A client that takes 40 KB/s is never cut for the budget, however young or
// old its reply, also when the kernel has acknowledged a loopback step
// (64 KiB) less than it took; with only it, a reply that can no longer be
// cut and a young one in flight over the budget, a new request is refused.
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
    TestClock clock;
    ReplyDrain drain(ReplyLimits{std::chrono::seconds(180), 100 * kMiB}, clock.Now());
    // Over the budget all along, so that every request looks at the
    // reader.
    auto pinned = std::make_shared<StandInReply>(std::nullopt);
    auto reader = std::make_shared<StandInReply>(0);
    drain.Started(pinned, 50 * kMiB);
    drain.Started(reader, 60 * kMiB);
    const auto take = [&](std::chrono::seconds at) {
      const uint64_t taken = kRate * static_cast<uint64_t>(at.count());
      reader->taken = taken > row.behind ? taken - row.behind : 0;
    };
    for (std::chrono::seconds at = 1s; at <= row.age; at += 1s) {
      clock.Advance(1s);
      take(at);
      EXPECT_FALSE(drain.Admit());
    }
    auto young = std::make_shared<StandInReply>(0);
    drain.Started(young, 60 * kMiB);
    EXPECT_FALSE(drain.Admit());
    clock.Advance(1s);
    take(row.age + 1s);
    EXPECT_FALSE(drain.Admit());
    EXPECT_FALSE(reader->cutReason);
    EXPECT_FALSE(young->cutReason);
    EXPECT_EQ(drain.Unsent(), 170 * kMiB);
  }
}

// Judged replies: a client that takes the reader's rate on average is not
// cut while it pauses (curl --limit-rate reads several MB at once and then
// waits), nor one that took little at first and reads fast now. Among those
// that may be cut, the one that took nothing lately goes first, even though
// its average is above the other's.
TEST(DbsvcReplyBudget, JudgedByTheirAverageAndByWhatTheyTookLately) {
  TestClock clock;
  ReplyDrain drain(ReplyLimits{std::chrono::seconds(180), 100 * kMiB}, clock.Now());
  auto paused = std::make_shared<StandInReply>(0);
  auto resumed = std::make_shared<StandInReply>(0);
  auto burst = std::make_shared<StandInReply>(0);
  auto trickle = std::make_shared<StandInReply>(0);
  drain.Started(paused, 30 * kMiB);
  drain.Started(resumed, 30 * kMiB);
  drain.Started(burst, 30 * kMiB);
  drain.Started(trickle, 30 * kMiB);
  // Over the budget from the start, so each look samples them.
  clock.Advance(1s);
  paused->taken = 4 * kMiB;
  resumed->taken = 1024;
  burst->taken = 1200 * 1000;
  trickle->taken = 10 * 1000;
  EXPECT_FALSE(drain.Admit());
  clock.Advance(39s);
  paused->taken = 4 * kMiB;          // 102 KiB/s on average, nothing lately
  resumed->taken = 1024 + 1 * kMiB;  // below 32 KiB/s on both
  burst->taken = 1200 * 1000;        // 29 KiB/s on average, nothing lately
  trickle->taken = 400 * 1000;       // 10 KB/s on both
  EXPECT_TRUE(drain.Admit());
  EXPECT_FALSE(paused->cutReason);
  EXPECT_TRUE(burst->cutReason);
  EXPECT_FALSE(trickle->cutReason);
  EXPECT_FALSE(resumed->cutReason);
  EXPECT_EQ(drain.Unsent(), 90 * kMiB);
  // Reading faster now: 400 KiB in the last 10 s is over the reader's rate,
  // its average still below it.
  clock.Advance(10s);
  resumed->taken = *resumed->taken + 400 * 1024;
  trickle->taken = *trickle->taken + 100 * 1000;
  auto more = std::make_shared<StandInReply>(0);
  drain.Started(more, 30 * kMiB);
  EXPECT_FALSE(paused->cutReason);
  EXPECT_FALSE(resumed->cutReason);
  EXPECT_TRUE(trickle->cutReason);
  EXPECT_EQ(drain.Unsent(), 90 * kMiB);
}

}  // namespace
