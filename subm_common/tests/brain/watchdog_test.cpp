#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "brain/WatchDog.h"
#include "test_brain.h"

namespace {

using namespace std::chrono_literals;

class WatchDogDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The abort is real: each case runs in a child process.
TEST_F(WatchDogDeathTest, AbortsWithoutTouches) {
  EXPECT_EXIT(
      {
        Core::WatchDog watchDog(nullptr, 1);
        watchDog.Start();
        // Ends between 2 and 3 s after the start; the sleep is a bound only.
        std::this_thread::sleep_for(30s);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

TEST_F(WatchDogDeathTest, RegularTouchesKeepTheProcessAlive) {
  EXPECT_EXIT(
      {
        Core::WatchDog watchDog(nullptr, 1);
        watchDog.Start();
        for (int i = 0; i < 16; ++i) {
          std::this_thread::sleep_for(250ms);
          watchDog.Touch();
        }
        watchDog.Stop();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(WatchDogDeathTest, StalledBrainThreadEndsTheProcess) {
  EXPECT_EXIT(
      {
        TestSupport::TestBrain brain;
        brain.ApplyWatchDogTimeout(1);  // raised to 10 s
        if (brain.GetWatchDog() == nullptr || brain.GetWatchDog()->GetTimeoutSec() != 10) std::exit(3);
        if (!brain.Init().IsOk()) std::exit(4);
        brain.Start();
        // The brain thread stalls: its new-second handler no longer touches.
        brain.DoVoidFuncAsync([] { std::this_thread::sleep_for(60s); });
        std::this_thread::sleep_for(60s);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

TEST(WatchDog, StopEndsTheThreadAndStartRuns) {
  Core::WatchDog watchDog(nullptr, 30);
  EXPECT_FALSE(watchDog.IsRunning());
  watchDog.Stop();  // not running: nothing
  watchDog.Start();
  watchDog.Start();  // running: nothing
  EXPECT_TRUE(watchDog.IsRunning());
  watchDog.Touch();
  watchDog.Stop();
  EXPECT_FALSE(watchDog.IsRunning());
  watchDog.Start();  // can run again
  EXPECT_TRUE(watchDog.IsRunning());
}

TEST(WatchDog, BrainTimeoutSettings) {
  TestSupport::TestBrain brain;
  brain.ApplyWatchDogTimeout(0);
  EXPECT_EQ(brain.GetWatchDog(), nullptr);
  brain.ApplyWatchDogTimeout(3);
  ASSERT_NE(brain.GetWatchDog(), nullptr);
  EXPECT_EQ(brain.GetWatchDog()->GetTimeoutSec(), 10);
  brain.ApplyWatchDogTimeout(25);
  EXPECT_EQ(brain.GetWatchDog()->GetTimeoutSec(), 25);
}

}  // namespace
