// Kills a writing child process at random moments and checks after every kill
// that a fresh load finds one whole round: every key present, all at the same
// round, never older than a round seen before, and no damaged file.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "crash_keys.h"
#include "filer_test_support.h"
#include "fs/DirList.h"
#include "storage/KeyStorage.h"
#include "storage/KeyStorageFiler.h"

extern char** environ;

namespace {

using namespace FilerTest;

// Starts the child with its standard output on a pipe; returns its pid and
// the reading end.
pid_t StartChild(const std::string& folder, int* readFd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string program = STORAGE_FILES_CRASH_CHILD;
  char* argv[] = {program.data(), const_cast<char*>(folder.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  *readFd = fds[0];
  return pid;
}

// The round in a record file's text, or -1.
int64_t RoundInFile(const std::wstring& path) {
  const std::string text = ReadBytes(path);
  const size_t at = text.find("\"round\":");
  if (at == std::string::npos) return -1;
  return std::strtoll(text.c_str() + at + 8, nullptr, 10);
}

bool WaitReady(int fd) {
  char buffer[16];
  size_t got = 0;
  while (got < 6) {
    const ssize_t n = ::read(fd, buffer + got, sizeof(buffer) - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

TEST(StorageFilesCrash, EveryKillLeavesOneWholeRound) {
  const std::wstring root = MakeTempFolder(testing::TempDir());
  ASSERT_FALSE(root.empty());
  const std::wstring folder = root + L"/store";
  ASSERT_TRUE(MakeFolder(folder));
  const std::string nativeFolder = cmn::WideToUtf8(folder);

  std::mt19937 random(20261216);
  // A batch takes a few tens of milliseconds on a disk that really syncs:
  // most kills come within the first 20 ms of writing, the others later, so
  // that the children also get rounds done between the kills.
  std::uniform_int_distribution<int> delayMs(1, 20);
  std::uniform_int_distribution<int> laterMs(20, 200);
  std::uniform_int_distribution<int> which(0, 9);
  std::uniform_int_distribution<int> early(0, 5);
  // Under a sanitizer every child takes a second or more to start on a busy
  // machine; fewer kills keep the test inside its time-out there (the order of
  // writes, syncs and renames has its own test in the seam tests).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kKills = 64;
#else
  constexpr int kKills = 220;
#endif
  int64_t lastRound = 0;
  int roundsSeen = 0;
  int progressWaits = 0;
  const std::wstring firstCopy = folder + L"/copy/FilerNum-" + CrashKeys().front() + L".json";

  for (int kill = 0; kill < kKills; ++kill) {
    int fd = -1;
    const pid_t pid = StartChild(nativeFolder, &fd);
    ASSERT_GT(pid, 0);
    // Most kills land while rounds are written; some during the child's
    // load. Every eighth child first gets a round past the marker's reset
    // (its copy files are being written), so that the rounds move on
    // however slow the disk is.
    if (kill % 8 == 7) {
      ASSERT_TRUE(WaitReady(fd)) << "child failed before it was ready, kill " << kill;
      ASSERT_TRUE(WaitUntil([&] { return RoundInFile(firstCopy) > lastRound; })) << "no progress, kill " << kill;
      ++progressWaits;
    } else if (early(random) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(early(random)));
    } else {
      ASSERT_TRUE(WaitReady(fd)) << "child failed before it was ready, kill " << kill;
      const int delay = which(random) < 6 ? delayMs(random) : laterMs(random);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(fd);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status) << ", kill " << kill;

    auto storage = Storage::KeyStorage::Create();
    {
      Storage::KeyStorageFiler filer;
      const std::wstring none = folder + L"/none";
      const int64_t index = filer.AddStorage(storage, folder.c_str(), none.c_str(), none.c_str(), storage);
      ASSERT_EQ(index, 0);
      ASSERT_TRUE(filer.LoadStorage(index)) << "kill " << kill;
      filer.RemoveStorage(index);
    }
    if (storage->IsEmpty()) {
      ASSERT_EQ(lastRound, 0) << "records lost after kill " << kill;
      continue;
    }
    auto first = Storage::GetValue<Num>(*storage, CrashKeys().front());
    ASSERT_NE(first, nullptr) << "kill " << kill;
    const int64_t round = first->round;
    ASSERT_GE(round, lastRound) << "kill " << kill;
    for (const std::wstring& key : CrashKeys()) {
      auto value = Storage::GetValue<Num>(*storage, key);
      ASSERT_NE(value, nullptr) << cmn::WideToUtf8(key) << " lost after kill " << kill;
      EXPECT_EQ(value->round, round) << cmn::WideToUtf8(key) << " after kill " << kill;
      EXPECT_EQ(value->check, CheckOf(value->round, key));
    }
    auto toggle = Storage::GetValue<Num>(*storage, kToggleKey);
    if (round % 2 == 0) {
      ASSERT_NE(toggle, nullptr) << "kill " << kill;
      EXPECT_EQ(toggle->round, round);
    } else {
      EXPECT_EQ(toggle, nullptr) << "kill " << kill;
    }
    EXPECT_EQ(storage->GetCount(), CrashKeys().size() + (round % 2 == 0 ? 1 : 0));
    if (round != lastRound) ++roundsSeen;
    lastRound = round;
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }

  // Nothing was ever found damaged.
  Dir::ListFileNamesByRegex errors(folder, L".*\\.err$", Dir::kFiles);
  Dir::ListFileNamesByRegex copyErrors(folder + L"/copy", L".*\\.err$", Dir::kFiles);
  EXPECT_TRUE(errors.GetResult()->empty());
  EXPECT_TRUE(copyErrors.GetResult()->empty());
  // The children made progress between the kills.
  EXPECT_GE(roundsSeen, progressWaits);
}

}  // namespace
