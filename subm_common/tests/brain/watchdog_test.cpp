#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <unistd.h>

#include "brain/WatchDog.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "test_brain.h"

namespace {

using namespace std::chrono_literals;

class WatchDogDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The abort is real: each case runs in a child process. The child tells the
// parent, through a file named in the environment, where its debug log is
// and when it started the watchdog (CLOCK_MONOTONIC, shared by both).
class WatchDogChildReport {
 public:
  WatchDogChildReport() {
    if (const char* path = std::getenv(kVariable)) {
      path_ = path;
      return;
    }
    std::string pattern = testing::TempDir() + "watchdog_report_XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    path_ = pattern;
    ::setenv(kVariable, pattern.c_str(), 1);
    owner_ = true;
  }
  ~WatchDogChildReport() {
    if (owner_) {
      ::unlink(path_.c_str());
      ::unsetenv(kVariable);
    }
  }
  // In the child, once the watchdog runs.
  void Write(const std::string& logPath) const {
    std::ofstream out(path_, std::ios::trunc);
    out << MonotonicMs() << "\n" << logPath << "\n";
  }
  // In the parent: the start time (-1 when missing) and the log path.
  int64_t ReadStart(std::string* logPath) const {
    std::ifstream in(path_);
    int64_t start = -1;
    if (!(in >> start)) return -1;
    in.ignore();
    std::getline(in, *logPath);
    return start;
  }
  static int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  static constexpr char kVariable[] = "WATCHDOG_TEST_REPORT";
  std::string path_;
  bool owner_ = false;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With a time-out of 1 s and no touch the check finds the activity older
// than 2 s (one second more than configured) at one of its once-a-second
// looks: the process ends 2 to 3 s after the start. It writes its reason
// straight into the log file first.
TEST_F(WatchDogDeathTest, AbortsWithoutTouchesAfterTheTimeOutAndOneSecond) {
  WatchDogChildReport report;
  EXPECT_EXIT(
      {
        cmn::SharedInstance<EnvironmentCommon> environment;
        std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
        // The log file is open once an entry has gone through the writer.
        log->Write(L"watchdog test child");
        for (int i = 0; i < 1000 && log->GetCurrentFilePath().empty(); ++i) {
          std::this_thread::sleep_for(10ms);
        }
        Core::WatchDog watchDog(nullptr, 1);
        watchDog.Start();
        report.Write(cmn::WideToUtf8(log->GetCurrentFilePath()));
        std::this_thread::sleep_for(30s);  // a bound only
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const int64_t ended = WatchDogChildReport::MonotonicMs();
  std::string logPath;
  const int64_t started = report.ReadStart(&logPath);
  ASSERT_GE(started, 0);
  EXPECT_GE(ended - started, 2000);
  // The upper bound allows a loaded machine several seconds of delay.
  EXPECT_LE(ended - started, 3000 + 5000);
  ASSERT_FALSE(logPath.empty());
  EXPECT_NE(ReadAll(logPath).find("CoreWatchDog: Main thread activity timeout detected. abort()"), std::string::npos)
      << logPath;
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
        if (!brain.Init().IsOk()) std::exit(4);
        brain.ApplyWatchDogTimeout(1);  // raised to 10 s
        if (brain.GetWatchDog() == nullptr || brain.GetWatchDog()->GetTimeoutSec() != 10) std::exit(3);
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
  brain.ApplyWatchDogTimeout(0);  // the earlier one goes
  EXPECT_EQ(brain.GetWatchDog(), nullptr);
}

}  // namespace
