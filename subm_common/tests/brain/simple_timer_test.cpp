#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/SimpleTimer.h"
#include "test_brain.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(SimpleTimer, ZeroDelayFires) {
  TestSupport::Gate fired;
  cmn::SimpleTimerCb timer([&] { fired.Open(); });
  ASSERT_TRUE(timer.Start(0));
  EXPECT_TRUE(fired.Wait());
}

// Fires at the thread's first look after its due time: when the thread was
// woken by the arming, that is after the minimum wait of 10 ms.
TEST(SimpleTimer, ShortDelayNeverFiresEarly) {
  TestSupport::Gate fired;
  cmn::SimpleTimerCb timer([&] { fired.Open(); });
  const auto start = Clock::now();
  ASSERT_TRUE(timer.Start(5));
  ASSERT_TRUE(fired.Wait());
  EXPECT_GE(Clock::now() - start, 5ms);
}

TEST(SimpleTimer, EqualDelaysFireInStartOrder) {
  std::mutex mutex;
  std::vector<int> order;
  TestSupport::Gate done;
  std::vector<std::unique_ptr<cmn::SimpleTimerCb>> timers;
  for (int i = 0; i < 5; ++i) {
    timers.push_back(std::make_unique<cmn::SimpleTimerCb>([&, i] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(i);
      if (order.size() == 5) done.Open();
    }));
  }
  for (auto& timer : timers) ASSERT_TRUE(timer->Start(30));
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(SimpleTimer, StopOfIdleAndArmedTimer) {
  std::atomic<int> calls{0};
  cmn::SimpleTimerCb timer([&] { ++calls; });
  EXPECT_FALSE(timer.Stop());
  ASSERT_TRUE(timer.Start(50));
  EXPECT_TRUE(timer.IsArmed());
  EXPECT_TRUE(timer.Stop());
  EXPECT_FALSE(timer.IsArmed());
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(calls.load(), 0);
}

TEST(SimpleTimer, RestartMovesDueTimeAndFiresOnce) {
  std::atomic<int> calls{0};
  TestSupport::Gate fired;
  cmn::SimpleTimerCb timer([&] {
    ++calls;
    fired.Open();
  });
  const auto start = Clock::now();
  ASSERT_TRUE(timer.Start(20));
  ASSERT_TRUE(timer.Start(150));
  ASSERT_TRUE(fired.Wait());
  EXPECT_GE(Clock::now() - start, 140ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls.load(), 1);
}

TEST(SimpleTimer, StopAndWaitWaitsForRunningCallbackAndDisables) {
  TestSupport::Gate entered;
  TestSupport::Gate release;
  std::atomic<bool> callbackEnded{false};
  cmn::SimpleTimerCb timer([&] {
    entered.Open();
    release.Wait();
    callbackEnded = true;
  });
  ASSERT_TRUE(timer.Start(0));
  ASSERT_TRUE(entered.Wait());
  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    release.Open();
  });
  timer.StopAndWait();
  EXPECT_TRUE(callbackEnded.load());
  EXPECT_TRUE(timer.IsDisabled());
  EXPECT_FALSE(timer.Start(0));
  releaser.join();
}

TEST(SimpleTimer, CallbackMayRearmItself) {
  std::atomic<int> calls{0};
  TestSupport::Gate done;
  cmn::SimpleTimerCb timer;
  timer.SetCallback([&] {
    if (++calls == 3) {
      done.Open();
      return;
    }
    timer.Start(1);
  });
  ASSERT_TRUE(timer.Start(1));
  EXPECT_TRUE(done.Wait());
  timer.StopAndWait();
  EXPECT_EQ(calls.load(), 3);
}

}  // namespace
