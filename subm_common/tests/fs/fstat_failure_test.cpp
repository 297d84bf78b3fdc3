// The file-system layer when fstat of an open file fails. What a failed
// fstat leaves in its record is unspecified; this program stands in for the
// C library's fstat (its own definition wins at link time) and, when told
// to, fails with EIO after filling the record with the mode of a folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/SystemError.h"
#include "fs/IFS.h"
#include "TempFolder.h"

namespace {
std::atomic<bool> g_failFstat{false};
}  // namespace

extern "C" int fstat(int fd, struct stat* record) {
  if (g_failFstat.load()) {
    std::memset(record, 0, sizeof(*record));
    record->st_mode = S_IFDIR | 0755;
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_newfstatat, fd, "", record, AT_EMPTY_PATH));
}

namespace {

struct FailFstat {
  FailFstat() { g_failFstat = true; }
  ~FailFstat() { g_failFstat = false; }
};

// The copy fails with the error of the failed fstat (EIO: 29), not with
// what the unfilled record would say (a folder: access denied).
TEST(FsFstatFailure, CopyFileReportsTheErrorOfTheFailedStat) {
  fs_test::TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("src", "source");
  cmn::SharedInstance<fs::implFS> holder;
  fs::IFS* fsys = holder.Get();
  {
    FailFstat failing;
    EXPECT_FALSE(fsys->CopyFile(tmp.WPath("src"), tmp.WPath("dst"), false));
    EXPECT_EQ(fsys->GetLastError(), uint32_t{os::kErrWriteFault});
  }
  // With fstat answering again, the same copy succeeds.
  EXPECT_TRUE(fsys->CopyFile(tmp.WPath("src"), tmp.WPath("dst"), false));
  EXPECT_EQ(tmp.ReadFile("dst"), "source");
}

}  // namespace
