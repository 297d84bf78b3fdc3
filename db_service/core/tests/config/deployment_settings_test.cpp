// The default budget of the replies being built and in flight: an eighth of
// the machine's memory, or, under a lower memory limit of the process's
// control group, half of what the limit leaves beyond the service's own
// work (at least an eighth of it), read from cgroup files that each row
// writes into a folder of its own.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "db_service/core/DeploymentSettings.h"

namespace {

namespace fs = std::filesystem;

// A folder standing for the root of the file system, removed at the end.
class FakeRoot {
 public:
  // mkdtemp writes the name it chose over the X characters, which is why it gets the string's own
  // buffer. If it fails, path_ stays empty.
  FakeRoot() {
    std::string pattern = testing::TempDir() + "dbsvc_cgroup_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // An empty path means that no folder was made, so nothing is removed. The error_code overload
  // keeps a failed removal from throwing out of the destructor.
  ~FakeRoot() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // Not copyable, because each object removes its folder and a copy would remove it a second time,
  // under the feet of the first.
  FakeRoot(const FakeRoot&) = delete;
  FakeRoot& operator=(const FakeRoot&) = delete;

  const std::string& Path() const { return path_; }
  // `relative` must not begin with a slash: joining an absolute path would replace the root and
  // write outside the folder. The stream is a temporary, so the text is flushed and the file
  // closed before Write returns.
  void Write(const std::string& relative, const std::string& text) const {
    const fs::path file = fs::path(path_) / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

 private:
  std::string path_;
};

// The expected budgets are exact, so this has to give the same total as the code under test. Both
// factors are widened before the multiplication to keep the product in 64 bits.
uint64_t MachineMemory() {
  return static_cast<uint64_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(::sysconf(_SC_PAGE_SIZE));
}

constexpr uint64_t kMiB = 1024 * 1024;

class DbsvcReplyBudgetDefault : public ::testing::Test {
 protected:
  // The value is copied into a string before unsetenv, since the pointer from getenv need not stay
  // valid after the environment changes.
  void SetUp() override {
    // The environment's budget would win over the files.
    if (const char* value = std::getenv(DbService::kReplyBudgetVariable)) saved_ = value;
    ::unsetenv(DbService::kReplyBudgetVariable);
  }
  void TearDown() override {
    if (saved_) ::setenv(DbService::kReplyBudgetVariable, saved_->c_str(), 1);
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(DbsvcReplyBudgetDefault, TheLowerOfTheMachinesMemoryAndTheCgroupLimit) {
  const uint64_t machine = MachineMemory();
  // The rows with a limit of 512 MiB expect that limit to be the lower one. On a machine with less
  // memory than that they would fail for a reason that has nothing to do with the code.
  ASSERT_GT(machine, 1024 * kMiB);
  const std::string below = std::to_string(512 * kMiB) + "\n";
  const std::string above = std::to_string(machine * 2) + "\n";
  // The budget is what the start line says it is.
  const std::string kMachine = "an eighth of the machine's memory";
  // The source is named by the path as seen from the root, with a leading slash and without the
  // test's folder. The wording has 512 MiB built in, so it fits the rows that write `below`.
  const auto half = [](const std::string& file) {
    return "half of what the memory limit of 512 MiB (" + file + ") leaves beyond 128 MiB";
  };
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    // The limit and the file it was read from; absent: none.
    std::optional<uint64_t> limit;
    std::string file;
    uint64_t budget;
    std::string from;
  };
  const std::string v2Service = "sys/fs/cgroup/system.slice/dbsvc.service/memory.max";
  const std::string v2Slice = "sys/fs/cgroup/system.slice/memory.max";
  const std::string v1Group = "sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes";
  const std::string v1Root = "sys/fs/cgroup/memory/memory.limit_in_bytes";
  // (512 - 128) / 2 = 192 MiB. The floor of an eighth, 64 MiB, does not come into play here. It
  // does in the row of 160 MiB: (160 - 128) / 2 = 16 is less than 160 / 8 = 20, so the budget is
  // 20 MiB and the source is worded differently.
  const uint64_t kHalf = 192 * kMiB;
  // In a v2 group "max" is no limit of its own, and the groups above it count too, as the slice
  // row shows. In v1 the line whose controller list contains "memory" gives the path, also when it
  // is listed as "cpu,memory". A limit above the machine's memory is still found and reported, but
  // the budget then comes from the machine. A limit of 0 or a text that is no number counts as no
  // limit.
  const Row rows[] = {
      {"no cgroup file", {}, std::nullopt, "", machine / 8, kMachine},
      {"v2, a limit below the machine's", {{"proc/self/cgroup", "0::/system.slice/dbsvc.service\n"}, {v2Service, below}},
       512 * kMiB, "/" + v2Service, kHalf, half("/" + v2Service)},
      {"v2, max", {{"proc/self/cgroup", "0::/system.slice/dbsvc.service\n"}, {v2Service, "max\n"}}, std::nullopt, "",
       machine / 8, kMachine},
      {"v2, the group's file missing", {{"proc/self/cgroup", "0::/system.slice/dbsvc.service\n"}}, std::nullopt, "",
       machine / 8, kMachine},
      {"v2, a limit above the machine's", {{"proc/self/cgroup", "0::/system.slice/dbsvc.service\n"}, {v2Service, above}},
       machine * 2, "/" + v2Service, machine / 8, kMachine},
      {"v2, the slice above has the lower limit",
       {{"proc/self/cgroup", "0::/system.slice/dbsvc.service\n"}, {v2Service, "max\n"}, {v2Slice, below}},
       512 * kMiB, "/" + v2Slice, kHalf, half("/" + v2Slice)},
      {"v2, a container's own root", {{"proc/self/cgroup", "0::/\n"}, {"sys/fs/cgroup/memory.max", below}}, 512 * kMiB,
       "/sys/fs/cgroup/memory.max", kHalf, half("/sys/fs/cgroup/memory.max")},
      {"v2, a small limit: an eighth of it",
       {{"proc/self/cgroup", "0::/a\n"}, {"sys/fs/cgroup/a/memory.max", std::to_string(160 * kMiB)}}, 160 * kMiB,
       "/sys/fs/cgroup/a/memory.max", 20 * kMiB, "an eighth of the memory limit of 160 MiB (/sys/fs/cgroup/a/memory.max)"},
      {"v1, a limit below the machine's",
       {{"proc/self/cgroup", "5:devices:/docker/abc\n4:cpu,memory:/docker/abc\n1:name=systemd:/docker/abc\n"},
        {v1Group, below}},
       512 * kMiB, "/" + v1Group, kHalf, half("/" + v1Group)},
      {"v1, no limit (the kernel's largest number)",
       {{"proc/self/cgroup", "4:memory:/docker/abc\n"}, {v1Group, "9223372036854771712\n"}}, 9223372036854771712ull,
       "/" + v1Group, machine / 8, kMachine},
      {"v1, the group not in this view: its hierarchy's root",
       {{"proc/self/cgroup", "4:memory:/docker/abc\n"}, {v1Root, below}}, 512 * kMiB, "/" + v1Root, kHalf,
       half("/" + v1Root)},
      {"a limit file that holds no number",
       {{"proc/self/cgroup", "0::/system.slice/dbsvc.service\n"}, {v2Service, "lots\n"}}, std::nullopt, "",
       machine / 8, kMachine},
      {"a limit of 0", {{"proc/self/cgroup", "0::/a\n"}, {"sys/fs/cgroup/a/memory.max", "0\n"}}, std::nullopt, "",
       machine / 8, kMachine},
      {"a malformed cgroup list", {{"proc/self/cgroup", "garbage\n::\n0::relative\n0::/../x\n"}}, std::nullopt, "",
       machine / 8, kMachine},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new folder for each row, so that a limit file written by one row cannot be found by the
    // next.
    FakeRoot root;
    ASSERT_FALSE(root.Path().empty());
    for (const auto& [file, text] : row.files) root.Write(file, text);
    const std::optional<DbService::CgroupLimit> limit = DbService::CgroupMemoryLimit(root.Path());
    // Ends the test on a mismatch, since the block below dereferences the row's limit whenever one
    // was found.
    ASSERT_EQ(limit.has_value(), row.limit.has_value());
    if (limit) {
      EXPECT_EQ(limit->Bytes, *row.limit);
      EXPECT_EQ(limit->File, row.file);
    }
    // Reads the same files a second time, now through the function that weighs the limit against
    // the machine's memory.
    const DbService::DeployedReplyLimits deployed = DbService::ReplyLimitsOfThisMachine(root.Path());
    EXPECT_EQ(deployed.Limits.BudgetBytes, row.budget);
    // Widening the text character by character is enough because the expected texts are plain
    // ASCII.
    EXPECT_EQ(deployed.BudgetFrom, std::wstring(row.from.begin(), row.from.end()));
  }
}

TEST_F(DbsvcReplyBudgetDefault, TheEnvironmentsBudgetWins) {
  FakeRoot root;
  root.Write("proc/self/cgroup", "0::/\n");
  root.Write("sys/fs/cgroup/memory.max", std::to_string(512 * kMiB));
  ::setenv(DbService::kReplyBudgetVariable, "64", 1);
  const DbService::DeployedReplyLimits deployed = DbService::ReplyLimitsOfThisMachine(root.Path());
  EXPECT_EQ(deployed.Limits.BudgetBytes, 64 * kMiB);
  EXPECT_EQ(deployed.BudgetFrom, L"DBSVC_REPLY_BUDGET_MB");
}

}  // namespace
