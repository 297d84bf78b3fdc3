#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/MyThread.h"
#include "core/Waiter.h"

namespace {

using namespace std::chrono_literals;

// Waits for a condition with a generous bound (only a broken build waits long).
template <typename Pred>
bool Eventually(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

int CurrentNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(os::GetCurrentThreadId()));
}

// A thread whose body waits until released and then does what it was told.
class ScriptedThread : public os::MyThread {
 public:
  enum class Ending { kReturn7, kThrowInt, kThrowRuntimeError };

  ~ScriptedThread() override {
    release.Signal();
    Stop(1);
  }

  std::atomic<int> runs{0};
  std::atomic<int> niceInRun{-100};
  std::string nameInRun;
  EventWaiter release;
  Ending ending = Ending::kReturn7;
  bool waitForRelease = true;

 protected:
  int Run() override {
    ++runs;
    niceInRun = CurrentNice();
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    nameInRun = name;
    if (waitForRelease) release.Wait();
    switch (ending) {
      case Ending::kThrowInt: throw 42;
      case Ending::kThrowRuntimeError: throw std::runtime_error("boom");
      case Ending::kReturn7: break;
    }
    return 7;
  }
};

TEST(MyThread, StartZeroWhileRunningDoesNotStartASecondThread) {
  ScriptedThread t;
  ASSERT_TRUE(t.Start(0));
  ASSERT_TRUE(Eventually([&] { return t.IsRunning(); }));
  EXPECT_TRUE(t.Start(0));
  EXPECT_EQ(t.runs.load(), 1);
  t.release.Signal();
  t.Stop(1);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.GetResult(), 7);
  EXPECT_EQ(t.runs.load(), 1);
}

TEST(MyThread, StartWithPollWaitsForTheOldRunThenStartsANewOne) {
  ScriptedThread t;
  ASSERT_TRUE(t.Start(0));
  ASSERT_TRUE(Eventually([&] { return t.IsRunning(); }));
  std::thread releaser([&] {
    std::this_thread::sleep_for(30ms);
    t.release.Signal();
  });
  EXPECT_TRUE(t.Start(10));  // returns once the first run ended and the second began
  releaser.join();
  ASSERT_TRUE(Eventually([&] { return t.runs.load() == 2; }));
  t.release.Signal();
  t.Stop(1);
  EXPECT_EQ(t.runs.load(), 2);
}

struct EndingCase {
  const char* name;
  ScriptedThread::Ending ending;
  bool exceptionCaught;
  std::string errorText;
  int result;
};

class MyThreadEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(MyThreadEnding, RecordsHowRunEndedAndANewRunClearsIt) {
  const auto& c = GetParam();
  ScriptedThread t;
  t.waitForRelease = false;
  t.ending = c.ending;
  ASSERT_TRUE(t.Start(0));
  t.Stop(1);
  EXPECT_EQ(t.IsExceptionCaught(), c.exceptionCaught);
  EXPECT_EQ(t.GetErrorText(), c.errorText);
  if (!c.exceptionCaught) {
    EXPECT_EQ(t.GetResult(), c.result);
  }

  t.ending = ScriptedThread::Ending::kReturn7;
  ASSERT_TRUE(t.Start(0));
  t.Stop(1);
  EXPECT_FALSE(t.IsExceptionCaught());
  EXPECT_EQ(t.GetErrorText(), "");
  EXPECT_EQ(t.GetResult(), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MyThreadEnding,
    ::testing::Values(EndingCase{"returns", ScriptedThread::Ending::kReturn7, false, "", 7},
                      EndingCase{"throws_int", ScriptedThread::Ending::kThrowInt, true, "Unrecognized exception", 0},
                      EndingCase{"throws_std_exception", ScriptedThread::Ending::kThrowRuntimeError, true, "boom", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the self-restarting thread reports; not members: the derived part
// of the object is gone while the base destructor waits.
std::atomic<int> g_startResultInDestructor{-1};
std::atomic<bool> g_insideRun{false};

// Calls Start on itself once the base destructor has begun. It is the one
// thread class that lets its Run outlast its own destructor, on purpose and
// safely: it has no members, and its Run touches only the base part, which
// lives until the base destructor has seen Run end. The owner destroys it
// only after Run has reported from inside, so the virtual call of Run is
// over before the destructor rewrites the object's type.
class SelfRestartingThread : public os::MyThread {
 protected:
  int Run() override {
    g_insideRun = true;
    while (!IsClosing()) std::this_thread::sleep_for(1ms);
    g_startResultInDestructor = Start(0) ? 1 : 0;
    return 0;
  }
};

TEST(MyThread, StartAfterTheDestructorBeganFails) {
  g_startResultInDestructor = -1;
  g_insideRun = false;
  {
    auto t = std::make_unique<SelfRestartingThread>();
    ASSERT_TRUE(t->Start(0));
    ASSERT_TRUE(Eventually([] { return g_insideRun.load(); }));
  }
  EXPECT_EQ(g_startResultInDestructor.load(), 0);
}

struct LevelCase {
  const char* name;
  int level;
  int expectedNice;
};

class MyThreadLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(MyThreadLevel, LowerLevelsBecomeNiceValues) {
  ScriptedThread t;
  t.waitForRelease = false;
  t.SetPriorityLevel(GetParam().level);
  ASSERT_TRUE(t.Start(0));
  t.Stop(1);
  EXPECT_EQ(t.niceInRun.load(), GetParam().expectedNice);
}

// Only lowering is checked: raising needs privileges a test machine may lack.
INSTANTIATE_TEST_SUITE_P(Cases, MyThreadLevel,
                         ::testing::Values(LevelCase{"idle", 0, 19}, LevelCase{"lowest", 1, 10},
                                           LevelCase{"below_normal", 2, 5}, LevelCase{"normal", 3, 0},
                                           LevelCase{"unknown_is_normal", 42, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MyThread, NamesItsThreadWithTheFirst15Bytes) {
  ScriptedThread t;
  t.waitForRelease = false;
  t.SetThreadName("event-queue-worker-1");
  ASSERT_TRUE(t.Start(0));
  t.Stop(1);
  EXPECT_EQ(t.nameInRun, "event-queue-wor");
}

TEST(ThreadHelpers, SetCurrentThreadNameCutsAtACharacterBoundary) {
  std::string seen;
  std::thread([&] {
    os::SetCurrentThreadName(std::wstring(L"abcdefghijklmn\u00E9z"));  // é would straddle byte 15
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    seen = name;
  }).join();
  EXPECT_EQ(seen, "abcdefghijklmn");
}

struct PriorityCase {
  const char* name;
  int code;
  int result;
};

class SetCurrentThreadPriorityTest : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(SetCurrentThreadPriorityTest, Result) {
  int result = -1;
  int niceBefore = 0, niceAfter = 0;
  std::thread([&] {
    niceBefore = CurrentNice();
    result = os::SetCurrentThreadPriority(GetParam().code, 0);
    niceAfter = CurrentNice();
  }).join();
  EXPECT_EQ(result, GetParam().result);
  if (GetParam().result == 87) {
    EXPECT_EQ(niceAfter, niceBefore);
  }
}

// Raising falls back quietly where the system refuses it, so every known
// code succeeds whatever the privileges.
INSTANTIATE_TEST_SUITE_P(Cases, SetCurrentThreadPriorityTest,
                         ::testing::Values(PriorityCase{"normal", 0, 0}, PriorityCase{"highest", 1, 0},
                                           PriorityCase{"time_critical", 2, 0}, PriorityCase{"code_3", 3, 87},
                                           PriorityCase{"negative", -1, 87}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadHelpers, NormalAfterTimeCriticalLeavesTheRealTimeScheduler) {
  int policyAfterNormal = -1;
  int niceAfterNormal = -100;
  std::thread([&] {
    ASSERT_EQ(os::SetCurrentThreadPriority(os::kThreadPriorityTimeCritical), 0);
    ASSERT_EQ(os::SetCurrentThreadPriority(os::kThreadPriorityNormal), 0);
    policyAfterNormal = sched_getscheduler(0);
    niceAfterNormal = CurrentNice();
  }).join();
  EXPECT_EQ(policyAfterNormal, SCHED_OTHER);
  EXPECT_EQ(niceAfterNormal, 0);
}

TEST(ThreadHelpers, RaisingWithoutPrivilegeFallsBackAndSucceeds) {
  // Run the calls as an unprivileged user in a child process, so that the
  // fallback is exercised even when the tests run as root.
  // The answer comes through a pipe: a sanitizer may change exit codes.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char answer = 's';  // skipped: cannot drop privileges here
    if (geteuid() != 0 || setuid(65534) == 0) {
      const int timeCritical = os::SetCurrentThreadPriority(os::kThreadPriorityTimeCritical);
      const int highest = os::SetCurrentThreadPriority(os::kThreadPriorityHighest);
      const bool stillNormalScheduler = sched_getscheduler(0) == SCHED_OTHER;
      answer = timeCritical == 0 && highest == 0 && stillNormalScheduler ? 'y' : 'n';
    }
    (void)!write(fds[1], &answer, 1);
    _exit(0);
  }
  close(fds[1]);
  char answer = 0;
  const ssize_t got = read(fds[0], &answer, 1);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, 1);
  if (answer == 's') GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(answer, 'y');
}

TEST(ThreadHelpers, ThreadIdsAreTheKernelsAndDifferPerThread) {
  const unsigned mine = os::GetCurrentThreadId();
  unsigned other = 0;
  std::thread([&] { other = os::GetCurrentThreadId(); }).join();
  EXPECT_NE(mine, 0u);
  EXPECT_NE(other, 0u);
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine, static_cast<unsigned>(gettid()));
}

TEST(ThreadHelpers, SleepMsSleeps) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(os::SleepMs(5));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 5ms);
}

}  // namespace
