// The stop-signal wait of programs without a window: a signal that arrives
// while the program starts (blocked) is kept and ends the wait; a signal
// during the wait ends it too.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "brain/StopSignals.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

bool IsBlocked(int signal) {
  sigset_t set;
  pthread_sigmask(SIG_SETMASK, nullptr, &set);
  return sigismember(&set, signal) == 1;
}

TEST(StopSignals, ASignalHeldBackWhileStartingEndsTheWait) {
  Core::BlockStopSignals(kSignals);
  EXPECT_TRUE(IsBlocked(SIGTERM));
  // Blocked, the signal stays pending instead of ending the process.
  raise(SIGTERM);
  Core::WaitForStopSignal(kSignals);
  EXPECT_TRUE(Core::IsStopSignalled());
  EXPECT_FALSE(IsBlocked(SIGTERM));
  struct sigaction action {};
  sigaction(SIGTERM, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL) << "the handlers are removed after the wait";
}

TEST(StopSignals, ASignalDuringTheWaitEndsIt) {
  // Blocked first, so that a signal sent before the wait begins is kept.
  Core::BlockStopSignals(kSignals);
  const pthread_t waiter = pthread_self();
  std::thread sender([waiter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pthread_kill(waiter, SIGHUP);
  });
  Core::WaitForStopSignal(kSignals);
  sender.join();
  EXPECT_TRUE(Core::IsStopSignalled());
}

}  // namespace
