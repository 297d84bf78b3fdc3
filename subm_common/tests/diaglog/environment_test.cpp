// The process environment: its holder's counting, what it hands out, and
// unchecked failures reaching its debug log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "core/CrashHandler.h"
#include "diag/Environment.h"
#include "core/ErrInfo.h"
#include "diag/DebugLog.h"
#include "diag/DebugLogPaths.h"
#include "diag/UsageCounters.h"
#include "test_support.h"

namespace diag_test {
namespace {

using EnvHolder = cmn::SharedInstance<EnvironmentCommon>;

// The environment reads its settings beside the program: the fixture puts a
// settings file there that sends the log files to a temporary folder, and
// removes it again. The file is shared by every process of this program, so
// test processes run in parallel take turns through a lock file.
class EnvironmentTest : public testing::Test {
 protected:
  // The holder must be empty here, because an environment that already exists would not be built
  // from the settings written below. A failed ASSERT in SetUp skips the test body, but TearDown
  // still runs.
  void SetUp() override {
    ASSERT_EQ(EnvHolder::Peek(), nullptr);
    settingsPath_ = cmn::WideToUtf8(diag::ProgramFolder() + L"/" + diag::ProgramFileName() +
                                    L".log_settings.json");
    // The lock lives in a file of its own, which TearDown leaves in place, so the settings file
    // can come and go while the lock is held. The flock call below blocks until the process
    // holding the lock closes its descriptor.
    lockFd_ = open((settingsPath_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lockFd_, 0);
    ASSERT_EQ(flock(lockFd_, LOCK_EX), 0);
    WriteFile(settingsPath_, "{\"LogFolderPath\":\"" + logs_.path() + "\",\"LoggingLevel\":2}");
  }
  // Order matters: the environment goes first, then its settings file, then the lock. If the lock
  // were given up earlier, the remove could delete the settings that the next process had just
  // written.
  void TearDown() override {
    while (EnvHolder::GetRefCount() > 0) EnvHolder::Release();
    std::remove(settingsPath_.c_str());
    if (lockFd_ >= 0) close(lockFd_);  // releases the lock
  }
  std::string LogFolder() const { return logs_.Sub(cmn::WideToUtf8(diag::ProgramFileName()) + ".logs"); }

  // Destroyed after TearDown has run, so the folder outlives the shared environment that logs into
  // it.
  TempFolder logs_;
  std::string settingsPath_;
  // Stays -1 until the lock file is open, so TearDown can tell whether there is something to
  // close.
  int lockFd_ = -1;
};

TEST_F(EnvironmentTest, FirstHolderKeepsTheEnvironmentAliveUntilRelease) {
  EnvironmentCommon* env = nullptr;
  {
    EnvHolder holder;
    env = holder.Get();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(holder.Get(), env);
    EXPECT_TRUE(env->GetDebugLog());
    EXPECT_TRUE(env->GetStackTraceLogger());
    EXPECT_TRUE(env->GetUsageCounterManager());
    EXPECT_EQ(env->GetAppDir(), diag::ProgramFolder());
    EXPECT_NE(env->GetAppDir().back(), L'/');
    EXPECT_EQ(GetExistingProcessDebugLog(), env->GetDebugLog());
  }
  // The holder is gone, yet one reference remains: the first use leaves one behind, and only an
  // explicit Release ends the environment.
  EXPECT_EQ(EnvHolder::GetRefCount(), 1u);
  EXPECT_EQ(EnvHolder::Peek(), env);
  EnvHolder::Release();
  EXPECT_EQ(EnvHolder::Peek(), nullptr);
  EXPECT_EQ(EnvHolder::GetRefCount(), 0u);
  EXPECT_FALSE(GetExistingProcessDebugLog());
  EnvHolder::Release();  // one too many: no effect
  EXPECT_EQ(EnvHolder::GetRefCount(), 0u);
}

TEST_F(EnvironmentTest, ANewHolderAfterDestructionMakesANewEnvironmentAndLog) {
  // A weak pointer does not keep the log alive, so its expiry shows that destroying the
  // environment gave up the last strong reference.
  std::weak_ptr<IDebugLog> first;
  {
    EnvHolder holder;
    first = holder.Get()->GetDebugLog();
  }
  EnvHolder::Release();
  EXPECT_TRUE(first.expired());
  EnvHolder holder;
  auto second = holder.Get()->GetDebugLog();
  ASSERT_TRUE(second);
  EXPECT_TRUE(first.expired());
}

TEST_F(EnvironmentTest, GetWorksFromAnyThread) {
  EnvironmentCommon* fromThread = nullptr;
  // The temporary holder dies inside the thread, and join makes the plain pointer write visible
  // here before it is read.
  std::thread([&] { fromThread = EnvHolder().Get(); }).join();
  ASSERT_NE(fromThread, nullptr);
  EXPECT_EQ(EnvHolder::Peek(), fromThread);  // kept alive by its first reference
  EnvHolder holder;
  EXPECT_EQ(holder.Get(), fromThread);
}

TEST_F(EnvironmentTest, ExplicitAppFolderIsKeptUnchanged) {
  TempFolder app;
  WriteFile(app.Sub(cmn::WideToUtf8(diag::ProgramFileName()) + ".log_settings.json"),
            "{\"LogFolderPath\":\"" + logs_.path() + "\",\"WriteToDisk\":false}");
  // Create bypasses the shared holder, so this environment is not counted and the test has to
  // delete it itself.
  EnvironmentCommon* env = EnvironmentCommon::Create(app.wpath().c_str());
  EXPECT_EQ(env->GetAppDir(), app.wpath());
  ASSERT_TRUE(env->GetDebugLog());
  EXPECT_EQ(env->GetDebugLog()->GetSettingsFilePath(),
            app.wpath() + L"/" + diag::ProgramFileName() + L".log_settings.json");
  delete env;
}

TEST_F(EnvironmentTest, UncheckedFailuresGoToTheDebugLog) {
  EnvHolder holder;
  auto log = holder.Get()->GetDebugLog();
  CollectingSink sink;
  log->AddSink(&sink);
  {
    // Leaves its scope without SetChecked, which is what sends its text to the log. The second
    // block differs only in calling SetChecked.
    ERRINFO(ei);
    ei.SetAppError(L"nobody looked at this");
  }
  {
    ERRINFO(checked);
    checked.SetAppError(L"handled");
    checked.SetChecked();
  }
  // Polls because the entry may reach the sink some time after the scope has ended.
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& text : sink.Texts())
      if (text.find(L"nobody looked at this") != std::wstring::npos) return true;
    return false;
  }));
  for (const auto& text : sink.Texts()) EXPECT_EQ(text.find(L"handled"), std::wstring::npos);

  // Appended texts are joined with the log's line break.
  ERRINFO(joined);
  joined.AppendError(L"first");
  joined.AppendError(L"second");
  // With an environment present, the break is CR LF plus 37 spaces, so the second text is
  // indented. Without one it is a bare CR LF, as the next test shows.
  EXPECT_EQ(joined.GetText(), L"first\r\n" + std::wstring(37, L' ') + L"second");
  joined.SetChecked();
  // Has to happen before the sink goes out of scope: the log lives on through the environment's
  // remaining reference and was given a raw pointer to it.
  log->RemoveSink(0);
}

TEST_F(EnvironmentTest, WithoutAnEnvironmentFailuresAreDroppedAndJoinedWithCrLf) {
  ERRINFO(joined);
  joined.AppendError(L"first");
  joined.AppendError(L"second");
  EXPECT_EQ(joined.GetText(), L"first\r\nsecond");
  EXPECT_EQ(EnvHolder::Peek(), nullptr);  // not brought up by the failure
}

TEST_F(EnvironmentTest, LogStackWritesTheCurrentStackIntoTheLog) {
  EnvHolder holder;
  EnvironmentCommon* env = holder.Get();
  auto log = env->GetDebugLog();
  ASSERT_TRUE(WaitFor([&] { return !log->GetCurrentFilePath().empty(); }));
  const std::string path = cmn::WideToUtf8(log->GetCurrentFilePath());
  // Searching backwards from position 0 can only match at the start, so this checks that the path
  // begins with the log folder.
  EXPECT_EQ(path.rfind(LogFolder() + "/", 0), 0u) << path;
  ASSERT_TRUE(WaitFor([&] { return ReadFile(path).find("BEGIN LOG") != std::string::npos; }));
  env->GetStackTraceLogger()->LogStack();
  // The file is read once, without waiting, so the stack must be on disk when LogStack returns.
  // The pattern wants a tab, the number 00 and an address in upper-case hex.
  EXPECT_TRUE(std::regex_search(ReadFile(path), std::regex(R"(\t00 0x[0-9A-F]+ )")));
}

}  // namespace
}  // namespace diag_test
