/*
 * Checks an auto-reset waiter and a spin lock kept in a caller's atomic word. The waiter tests
 * signal before or during a wait and look at the returned flag, the elapsed time and whether the
 * signal was used up. The lock tests first check return values on one thread, then let several
 * threads compete for a shared counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/SpinLock.h"
#include "core/Waiter.h"

namespace {

using namespace std::chrono_literals;

TEST(EventWaiter, SignalBeforeWaitIsNotLost) {
  EventWaiter w;
  w.Signal();
  w.Wait();  // returns at once
  EXPECT_FALSE(w.WaitFor(0s));  // auto-reset
}

struct ZeroWaitCase {
  const char* name;
  bool signalled;
  std::chrono::seconds timeout;
};

class EventWaiterNoWait : public ::testing::TestWithParam<ZeroWaitCase> {};

TEST_P(EventWaiterNoWait, ReturnsTheCurrentStateAndClearsIt) {
  EventWaiter w;
  if (GetParam().signalled) w.Signal();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(w.WaitFor(GetParam().timeout), GetParam().signalled);
  // Separates an immediate return from a real sleep: long_but_set would otherwise block for an
  // hour.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The first wait has used up the signal, so a second one finds nothing.
  EXPECT_FALSE(w.WaitFor(0s));
}

INSTANTIATE_TEST_SUITE_P(Cases, EventWaiterNoWait,
                         ::testing::Values(ZeroWaitCase{"zero_clear", false, 0s}, ZeroWaitCase{"zero_set", true, 0s},
                                           ZeroWaitCase{"negative_clear", false, -3s},
                                           ZeroWaitCase{"negative_set", true, -3s},
                                           ZeroWaitCase{"long_but_set", true, 3600s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventWaiter, TimesOutWithoutSignal) {
  EventWaiter w;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(w.WaitForMs(20));
  // Only the lower bound is checked, since a busy machine may wake the thread late.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(EventWaiter, SignalFromAnotherThreadWakesTheWaiter) {
  EventWaiter w;
  std::thread signaller([&] {
    std::this_thread::sleep_for(10ms);
    w.Signal();
  });
  // The signal may come before or during this wait; both give true. The 60 s limit turns a lost
  // signal into a failure instead of a hang.
  EXPECT_TRUE(w.WaitFor(60s));
  signaller.join();
}

TEST(EventWaiter, HugeTimeoutDoesNotOverflow) {
  EventWaiter w;
  w.Signal();
  EXPECT_TRUE(w.WaitFor(std::chrono::seconds(std::numeric_limits<int64_t>::max())));
  std::thread signaller([&] {
    std::this_thread::sleep_for(10ms);
    w.Signal();
  });
  // With no signal pending, this call depends on the deadline. If adding the huge timeout to the
  // current time wrapped into the past, the wait would return false at once.
  EXPECT_TRUE(w.WaitFor(std::chrono::seconds(std::numeric_limits<int64_t>::max())));
  signaller.join();
}

TEST(SpinLock, AcquireReleaseAndHeld) {
  std::atomic<uint32_t> word{0};
  EXPECT_FALSE(cmn::SpinLockIsHeld(&word));
  EXPECT_EQ(cmn::SpinLockAcquire(&word), 0u);
  EXPECT_TRUE(cmn::SpinLockIsHeld(&word));
  EXPECT_EQ(cmn::SpinLockRelease(&word), 1u);
  EXPECT_FALSE(cmn::SpinLockIsHeld(&word));
  // Release returns the word's previous value, so releasing a free lock gives 0 and leaves it
  // free.
  EXPECT_EQ(cmn::SpinLockRelease(&word), 0u);
}

TEST(SpinLock, ExcludesOtherThreads) {
  std::atomic<uint32_t> word{0};
  // A plain int, so two overlapping increments could lose one and leave the total below 3 * 200 =
  // 600.
  int counter = 0;  // guarded by the spin flag only
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        cmn::SpinLockAcquire(&word);
        ++counter;
        cmn::SpinLockRelease(&word);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 600);
}

}  // namespace
