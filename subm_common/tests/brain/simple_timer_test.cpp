#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/HighResClock.h"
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

// Holds the one timer thread of the process in a callback until released, so
// that timers armed meanwhile are all due at its next pass.
class TimerThreadHold {
 public:
  TimerThreadHold() : timer_([this] {
    held_.Open();
    release_.Wait();
  }) {
    EXPECT_TRUE(timer_.Start(0));
    EXPECT_TRUE(held_.Wait());
  }
  ~TimerThreadHold() {
    Release();
    timer_.StopAndWait();
  }
  void Release() { release_.Open(); }

 private:
  TestSupport::Gate held_;
  TestSupport::Gate release_;
  cmn::SimpleTimerCb timer_;
};

TEST(SimpleTimer, EqualDueTimesFireInStartOrder) {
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
  {
    // One due time for all five, armed while the timer thread is held, so
    // that only the arming order can tell them apart.
    TimerThreadHold hold;
    const uint64_t due = os::GetPerfCounter();
    ASSERT_TRUE(timers[2]->StartAt(due + os::MsToPerfTicks(1000)));  // later, then moved
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(timers[i]->StartAt(due));
  }
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

class SimpleTimerDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Two timers due in the same pass; the first one's callback stops the second
// and waits for it. The second must not fire, and the timer thread must go
// on serving later timers. Run in a child process, which ends itself when
// the timer thread hangs.
int StopSiblingDueInTheSamePass() {
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    const auto limit = Clock::now() + 20s;
    while (!finished) {
      if (Clock::now() > limit) std::_Exit(3);
      std::this_thread::sleep_for(10ms);
    }
  });
  std::atomic<int> secondCalls{0};
  TestSupport::Gate firstDone;
  TestSupport::Gate laterFired;
  auto second = std::make_unique<cmn::SimpleTimerCb>([&] { ++secondCalls; });
  cmn::SimpleTimerCb first([&] {
    second->StopAndWait();
    second.reset();  // its owner may free it at once
    firstDone.Open();
  });
  cmn::SimpleTimerCb later([&] { laterFired.Open(); });
  {
    TimerThreadHold hold;
    const uint64_t due = os::GetPerfCounter();
    if (!first.StartAt(due) || !second->StartAt(due)) std::_Exit(4);
  }
  int status = 0;
  if (!firstDone.Wait()) status = 5;
  else if (!later.Start(0) || !laterFired.Wait()) status = 6;
  else if (secondCalls.load() != 0) status = 7;
  finished = true;
  watchdog.join();
  return status;
}

TEST_F(SimpleTimerDeathTest, ACallbackMayStopASiblingDueInTheSamePass) {
  EXPECT_EXIT(std::_Exit(StopSiblingDueInTheSamePass()), ::testing::ExitedWithCode(0), "");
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
