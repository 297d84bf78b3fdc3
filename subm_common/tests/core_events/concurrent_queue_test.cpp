/*
 * Checks, on a single thread, a queue open at both ends. Push adds at the front, so taking from
 * the back gives arrival order; the send path instead appends at the back and takes from the
 * front. Stopping makes the queue drop new elements.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ConcurrentQueue.h"

namespace {

using PtrQueue = ConcurrentQueue<std::shared_ptr<int>>;

std::shared_ptr<int> P(int v) { return std::make_shared<int>(v); }

// Drains from the back (the event queue's order) and returns the values.
std::vector<int> DrainBack(PtrQueue& q) {
  // The loop ends at the first null pointer, so this helper suits only queues that hold no null
  // element.
  std::vector<int> out;
  while (auto p = q.TryPopBack()) out.push_back(*p);
  return out;
}

TEST(ConcurrentQueue, PushReportsWhetherQueueWasEmpty) {
  PtrQueue q;
  EXPECT_TRUE(q.Push(P(1)));
  EXPECT_FALSE(q.Push(P(2)));
  EXPECT_EQ(q.Size(), 2u);
}

TEST(ConcurrentQueue, TryPopOnEmptyGivesNull) {
  PtrQueue q;
  EXPECT_EQ(q.TryPop(), nullptr);
  EXPECT_EQ(q.TryPopBack(), nullptr);
  ConcurrentQueue<std::string> strings;
  // An empty queue gives a default-constructed element, which the caller can't tell from a stored
  // one; TryPopBack with an output argument can.
  EXPECT_EQ(strings.TryPop(), "");
}

struct OrderCase {
  const char* name;
  std::vector<int> pushed;  // in this order with Push (front)
  std::vector<int> expectedFromBack;
};

class ConcurrentQueueOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ConcurrentQueueOrder, PushFrontTakeBackKeepsArrivalOrder) {
  PtrQueue q;
  for (int v : GetParam().pushed) q.Push(P(v));
  EXPECT_EQ(DrainBack(q), GetParam().expectedFromBack);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConcurrentQueueOrder,
                         ::testing::Values(OrderCase{"none", {}, {}}, OrderCase{"one", {7}, {7}},
                                           OrderCase{"several", {1, 2, 3, 4}, {1, 2, 3, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConcurrentQueue, SendPathOrderAppendTakeFrontPutBack) {
  // The TCP send path: append at the back, take the oldest from the front,
  // put an unsent one back in front.
  PtrQueue q;
  q.PushBack(std::vector<std::shared_ptr<int>>{P(1), P(2), P(3)});
  auto first = q.TryPop();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, 1);
  // Push returns the element to the front, ahead of 2 and 3, so it is the next one taken.
  q.Push(first);
  std::vector<int> order;
  while (auto p = q.TryPop()) order.push_back(*p);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ConcurrentQueue, StoppedQueueDropsButStillReportsEmpty) {
  PtrQueue q;
  q.SetStopped(true);
  EXPECT_TRUE(q.Push(P(1)));  // dropped, and the queue was empty
  // The result tells the state before the call; as the first element was dropped, the queue is
  // still empty here.
  EXPECT_TRUE(q.Push(P(2)));
  q.PushBack(std::vector<std::shared_ptr<int>>{P(3)});
  q.PushBackOne(P(4));
  EXPECT_EQ(q.Size(), 0u);
  q.SetStopped(false);
  // Elements dropped while stopped don't come back: only 5 is in the queue.
  EXPECT_TRUE(q.Push(P(5)));
  EXPECT_EQ(q.Size(), 1u);
}

TEST(ConcurrentQueue, TryPopBackIntoTellsEmptyQueueFromNullElement) {
  PtrQueue q;
  std::shared_ptr<int> out = P(9);
  EXPECT_FALSE(q.TryPopBack(out));
  EXPECT_EQ(*out, 9);  // untouched
  q.Push(nullptr);
  q.Push(P(2));
  // The null went in first and so lies at the back. The true result is what marks it as a real
  // element.
  EXPECT_TRUE(q.TryPopBack(out));
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(q.TryPopBack(out));
  EXPECT_EQ(*out, 2);
  EXPECT_FALSE(q.TryPopBack(out));
}

TEST(ConcurrentQueue, ClearReleasesElements) {
  PtrQueue q;
  auto p = P(1);
  std::weak_ptr<int> weak = p;
  // Moved in, so that the queue holds the only strong reference and `weak` shows whether Clear let
  // go of it.
  q.Push(std::move(p));
  q.Clear();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(q.Empty());
}

}  // namespace
