#include "db_service/core/DeploymentSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/TextConv.h"

namespace DbService {
namespace {

// The shipped values; the README tells a deployment to replace them.
constexpr char kShippedDatabasePassword[] = "postgres";
constexpr char kShippedTlsKeyPassPhrase[] = "vastrel";

std::string FromEnvironment(const char* name, const char* shipped) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string(shipped);
}

// A positive whole number from the environment; absent otherwise.
std::optional<uint64_t> CountFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long long count = std::strtoull(value, &end, 10);
  if (*end != '\0' || count == 0 || *value == '-') return std::nullopt;
  return count;
}

}  // namespace

std::wstring DefaultDatabaseUser() { return L"postgres"; }

std::wstring DefaultDatabasePassword() {
  return cmn::Utf8ToWide(FromEnvironment(kDefaultDatabasePasswordVariable, kShippedDatabasePassword));
}

std::string TlsKeyPassPhrase() { return FromEnvironment(kTlsKeyPassPhraseVariable, kShippedTlsKeyPassPhrase); }

}  // namespace DbService

namespace DbService {
namespace {

// A whole number of bytes as a limit file holds it; absent for "max" or
// anything that is not a positive number.
std::optional<uint64_t> ReadLimitFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  // No process runs under a limit of nothing.
  if (errno == ERANGE || value == 0) return std::nullopt;
  return value;
}

// The lower of two limits; either may be absent.
void TakeLower(std::optional<CgroupLimit>& lowest, std::optional<CgroupLimit> limit) {
  if (limit && (!lowest || limit->Bytes < lowest->Bytes)) lowest = std::move(limit);
}

// The lowest limit in `file` of the group `group` under the hierarchy's
// folder `mount` (`root` + `hierarchy`), and of the groups above it up to
// the hierarchy's root. A group that the process's view does not show (a
// container whose hierarchy's root is its own group) is passed over for
// those above it.
std::optional<CgroupLimit> LowestLimitUpwards(const std::filesystem::path& root, const std::string& hierarchy,
                                              const std::string& group, const char* file) {
  std::optional<CgroupLimit> lowest;
  std::filesystem::path relative = std::filesystem::path(group).relative_path();
  // The parts of a path bound the walk; ".." is not one of the kernel's.
  for (int depth = 0; depth < 64; ++depth) {
    const std::filesystem::path seen = std::filesystem::path(hierarchy) / relative / file;
    if (const std::optional<uint64_t> bytes = ReadLimitFile(root / seen)) {
      TakeLower(lowest, CgroupLimit{*bytes, "/" + seen.lexically_normal().string()});
    }
    if (relative.empty()) break;
    relative = relative.parent_path();
  }
  return lowest;
}

std::wstring MiB(uint64_t bytes) {
  return std::to_wstring(bytes / (1024 * 1024)) + L" MiB";
}

}  // namespace

std::optional<CgroupLimit> CgroupMemoryLimit(const std::string& root) {
  const std::filesystem::path base(root);
  std::ifstream in(base / "proc/self/cgroup");
  std::optional<CgroupLimit> lowest;
  const auto take = [&lowest](std::optional<CgroupLimit> limit) { TakeLower(lowest, std::move(limit)); };
  std::string line;
  // Each line is "hierarchy:controllers:group"; cgroup v2's has hierarchy
  // 0 and no controllers.
  for (int lines = 0; lines < 256 && std::getline(in, line); ++lines) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string hierarchy = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    if (group.empty() || group.front() != '/' || group.find("/..") != std::string::npos) continue;
    if (hierarchy == "0" && controllers.empty()) {
      take(LowestLimitUpwards(base, "sys/fs/cgroup", group, "memory.max"));
      continue;
    }
    size_t at = 0;
    while (at <= controllers.size()) {
      const size_t comma = std::min(controllers.find(',', at), controllers.size());
      if (controllers.compare(at, comma - at, "memory") == 0) {
        take(LowestLimitUpwards(base, "sys/fs/cgroup/memory", group, "memory.limit_in_bytes"));
      }
      at = comma + 1;
    }
  }
  return lowest;
}

DeployedReplyLimits ReplyLimitsOfThisMachine(const std::string& root) {
  DeployedReplyLimits deployed;
  Web::Restinio::ReplyLimits& limits = deployed.Limits;
  if (const std::optional<uint64_t> megabytes = CountFromEnvironment(kReplyBudgetVariable)) {
    limits.BudgetBytes = *megabytes * 1024 * 1024;
    deployed.BudgetFrom = cmn::Utf8ToWide(kReplyBudgetVariable);
  } else {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    std::optional<uint64_t> memory;
    if (pages > 0 && pageSize > 0) memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    if (memory) limits.BudgetBytes = *memory / 8;
    deployed.BudgetFrom = L"an eighth of the machine's memory";
    const std::optional<CgroupLimit> limit = CgroupMemoryLimit(root);
    if (limit && (!memory || limit->Bytes < *memory)) {
      const uint64_t eighth = limit->Bytes / 8;
      const uint64_t halfOfTheRest = limit->Bytes > kOwnUse ? (limit->Bytes - kOwnUse) / 2 : 0;
      const std::wstring where = MiB(limit->Bytes) + L" (" + cmn::Utf8ToWide(limit->File) + L")";
      limits.BudgetBytes = std::max(eighth, halfOfTheRest);
      deployed.BudgetFrom = halfOfTheRest > eighth
                                ? L"half of what the memory limit of " + where + L" leaves beyond " + MiB(kOwnUse)
                                : L"an eighth of the memory limit of " + where;
    }
  }
  if (const std::optional<uint64_t> seconds = CountFromEnvironment(kReplyStallLimitVariable)) {
    limits.StallLimit = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*seconds));
  }
  return deployed;
}

}  // namespace DbService
