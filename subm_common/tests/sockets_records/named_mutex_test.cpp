/*
 * Checks a mutex that carries a name and reports slow uses, along with the sleep helpers. The
 * report text is tested first on made-up lock times, then end to end: a guard holds a mutex too
 * long and the line is looked up in the captured log. Exclusion is tested by trying the lock from
 * a second thread while the test's own thread holds it. The timing checks use lower bounds,
 * because a sleep may last longer than asked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "../support/LogCapture.h"
#include "core/HighResClock.h"
#include "sockets/NamedMutex.h"
#include "sockets/SleepMicroseconds.h"

namespace {

using namespace std::chrono_literals;

// Turns milliseconds into performance counter ticks, the unit of LockTimes, and drops any fraction
// of a tick.
uint64_t Ms(double ms) { return static_cast<uint64_t>(ms * static_cast<double>(os::GetPerfFrequency()) / 1000.0); }

TEST(NamedMutex, LockReportTable) {
  struct Row {
    const char* what;
    Network::LockTimes times;
    const wchar_t* label;
    const char* method;
    const char* file;
    int line;
    std::optional<std::wstring> expected;
  };
  const uint64_t t0 = Ms(1000);
  // The four times are the start of the wait, the lock, the start of the release and its end. In
  // the second row they give 4 ms of waiting, 3 ms of owning and 0.2 ms of release, printed as 4,
  // 3 and 0 with a total of 7. Neither part reaches the threshold of 5 alone, so it is the total
  // that is compared; the first row's 2 ms gives no report.
  const Row rows[] = {
      {"held 2 ms", {t0, t0, t0 + Ms(2), t0 + Ms(2)}, L"", nullptr, nullptr, 0, std::nullopt},
      {"waited 4 held 3",
       {t0, t0 + Ms(4), t0 + Ms(7), t0 + Ms(7.2)},
       L"Close",
       "Network::TcpSock::Close",
       "tcp.cpp",
       42,
       L"LOCK: Sock::_SockMutex Close: Total=7 Waiting=4 Owning=3 Release=0 Method=Network::TcpSock::Close "
       L"File=tcp.cpp Line=42"},
      {"empty label, no call site",
       {t0, t0 + Ms(1), t0 + Ms(6), t0 + Ms(6)},
       L"",
       nullptr,
       nullptr,
       0,
       L"LOCK: Sock::_SockMutex : Total=6 Waiting=1 Owning=5 Release=0"},
      {"line 0 drops the suffix",
       {t0, t0, t0 + Ms(9), t0 + Ms(9)},
       L"",
       "f",
       "g.cpp",
       0,
       L"LOCK: Sock::_SockMutex : Total=9 Waiting=0 Owning=9 Release=0"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Network::FormatLockReport(L"Sock::_SockMutex", row.label, row.times, 5, row.method, row.file, row.line),
              row.expected)
        << row.what;
  }
}

TEST(NamedMutex, RecursiveMutexRelocksOnItsOwnThreadOnly) {
  NamedMutex mutex(L"NetManager::ServicedSocketsMutex", NamedMutex::kRecursive);
  EXPECT_TRUE(mutex.IsRecursive());
  mutex.lock();
  {
    // A second level on the owning thread. Its release at the end of the block must not free the
    // mutex, which the next check from another thread confirms.
    NamedMutexGuard again(mutex, 5, L"");
    // std::launch::async forces a separate thread; tried from this thread, the lock would succeed
    // because the mutex is recursive.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock(); }).get());
  }
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock(); }).get());
  mutex.unlock();
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                const bool got = mutex.try_lock();
                // Unlocked inside the lambda because a mutex has to be released by the thread that
                // locked it.
                if (got) mutex.unlock();
                return got;
              }).get());
}

TEST(NamedMutex, PlainMutexExcludesOtherThreads) {
  NamedMutex mutex(L"JsonTcpConnect::RequestsMutex");
  EXPECT_FALSE(mutex.IsRecursive());
  NamedMutexGuard guard(mutex, 5, L"");
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock(); }).get());
}

TEST(NamedMutexGuard, ASlowUseWritesOneLineWithItsCallSite) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  NamedMutex mutex(L"GuardTest::SlowMutex");
  {
    // The inner block ends the guard's life before the log is searched, since the total is known
    // only after the release. The 30 ms sleep is well over the threshold of 5.
    NAMED_MUTEX_GUARD(guard, mutex, 5, L"Slow");
    std::this_thread::sleep_for(30ms);
  }
  // Has to be a fatal check: the next line takes element 0 of the matches, which would not exist
  // if the line had not arrived.
  ASSERT_TRUE(log.WaitFor(L"LOCK: GuardTest::SlowMutex Slow: Total="));
  const std::wstring line = log.Matching(L"LOCK: GuardTest::SlowMutex")[0];
  EXPECT_NE(line.find(L" Method="), std::wstring::npos) << line;
  EXPECT_NE(line.find(L"named_mutex_test.cpp Line="), std::wstring::npos) << line;

  // A quick use under a generous threshold writes nothing.
  NamedMutex quick(L"GuardTest::QuickMutex");
  { NamedMutexGuard guard(quick, 10'000, L""); }
  // Flushing before the count means that a missing line is not just one still on its way.
  ASSERT_TRUE(log.Flush(L"GuardTestMarker"));
  EXPECT_EQ(log.Count(L"LOCK: GuardTest::QuickMutex"), 0u);
}

TEST(SleepMicroseconds, WaitsAtLeastTheTimeAsked) {
  const int64_t start = Network::MonotonicNowNs();
  Network::SleepMicroseconds(2000);
  // 2000 microseconds are 2,000,000 ns.
  EXPECT_GE(Network::MonotonicNowNs() - start, 2'000'000);
  Network::SleepMicroseconds(0);

  // The deadline is a point on the monotonic clock, not a duration, so time spent before the call
  // shortens the sleep.
  const int64_t deadline = Network::MonotonicNowNs() + 3'000'000;
  Network::SleepUntilMonotonicNs(deadline);
  EXPECT_GE(Network::MonotonicNowNs(), deadline);
  Network::SleepUntilMonotonicNs(deadline - 1'000'000'000);  // in the past: at once
}

}  // namespace
