// The budget of the replies in flight, with stand-in replies whose clients
// have taken what each row says.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db_service/core/ReplyDrain.h"

namespace {

using Web::Restinio::ReplyDrain;
using Web::Restinio::ReplyLimits;

class StandInReply : public ReplyDrain::Reply {
 public:
  explicit StandInReply(std::optional<uint64_t> taken) : taken_(taken) {}
  void Release() override {}
  std::optional<uint64_t> Progress() const override { return taken_; }
  void Cut(const std::wstring& reason) override { cutReason = reason; }

  std::optional<std::wstring> cutReason;

 private:
  std::optional<uint64_t> taken_;
};

constexpr uint64_t kMiB = 1024 * 1024;
// What a client taking `rate` bytes a second has taken over the shortest
// time a reply is judged over.
uint64_t TakenAt(uint64_t rate) {
  return rate * static_cast<uint64_t>(ReplyDrain::kJudgedOver.count());
}

TEST(DbsvcReplyBudget, TheSlowestClientsAreCutFirstReadersNever) {
  ReplyDrain drain(ReplyLimits{std::chrono::seconds(180), 100 * kMiB});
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
  ReplyDrain drain(ReplyLimits{std::chrono::seconds(180), 100 * kMiB});
  // Readers alone over the budget: nothing may be cut, so a new request is
  // refused; and a reply that can no longer be cut counts the same.
  auto first = std::make_shared<StandInReply>(TakenAt(2 * ReplyDrain::kReaderRate));
  auto second = std::make_shared<StandInReply>(std::nullopt);
  drain.Started(first, 60 * kMiB);
  drain.Started(second, 60 * kMiB);
  EXPECT_FALSE(drain.Admit());
  EXPECT_FALSE(first->cutReason);
  EXPECT_FALSE(second->cutReason);
  // One whose client takes nothing can be cut, and then there is room: not
  // when it is handed over itself, but when the next request comes.
  auto stalled = std::make_shared<StandInReply>(0);
  drain.Done(second.get());
  drain.Started(stalled, 60 * kMiB);
  EXPECT_FALSE(stalled->cutReason);
  EXPECT_TRUE(drain.Admit());
  EXPECT_TRUE(stalled->cutReason);
  EXPECT_EQ(drain.Unsent(), 60 * kMiB);
}

}  // namespace
