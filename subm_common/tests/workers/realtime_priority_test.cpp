/*
 * Checks how a thread's request for a higher priority fails: without the privilege, and with an
 * unknown code. The first case gives up rights for good, so it runs in a forked child that reports
 * through its exit status while the parent polls with a deadline.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/MyThread.h"
#include "core/RealtimePriority.h"

namespace {

// In a child process that may not use real-time scheduling, a thread that
// asks for time-critical priority is told so and runs on normally.
TEST(RealtimePriority, WithoutThePrivilegeTheThreadRunsOnAtNormalPriority) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(10);
    rlimit none{0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    int status = 0;
    std::thread thread([&status] {
      const bool first = os::RaiseCurrentThreadPriority(os::kThreadPriorityTimeCritical, 0, "Test::Body", "t.cpp", 1);
      int policy = -1;
      sched_param param{};
      // Read between the two refused requests, to show that the first left the ordinary scheduling
      // policy in place.
      pthread_getschedparam(pthread_self(), &policy, &param);
      const bool second = os::RaiseCurrentThreadPriority(os::kThreadPriorityTimeCritical, 0, "Test::Body", "t.cpp", 2);
      const bool normal = os::RaiseCurrentThreadPriority(os::kThreadPriorityNormal, 0, "Test::Body", "t.cpp", 3);
      if (first || second) status = 1;
      else if (policy != SCHED_OTHER) status = 2;
      else if (!normal) status = 3;
    });
    thread.join();
    // _exit ends the child here, so it does not go on to run the parent's remaining tests.
    _exit(status);
  }
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // With WNOHANG, 0 means the child is still running. Past the deadline it is killed and then
  // reaped by a blocking waitpid.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the child did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RealtimePriority, AnUnknownCodeIsReportedAsAFailure) {
  // A separate thread keeps any priority change away from the test runner's own thread.
  std::thread thread([] { EXPECT_FALSE(os::RaiseCurrentThreadPriority(3, 0, "Test::Body", "t.cpp", 1)); });
  thread.join();
}

}  // namespace
