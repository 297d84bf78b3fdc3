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

// The lowest limit in `file` of the group `group` under the hierarchy's
// folder `mount`, and of the groups above it up to the hierarchy's root.
// A group that the process's view does not show (a container whose
// hierarchy's root is its own group) is passed over for those above it.
std::optional<uint64_t> LowestLimitUpwards(const std::filesystem::path& mount, std::string group,
                                           const char* file) {
  std::optional<uint64_t> lowest;
  std::filesystem::path relative = std::filesystem::path(group).relative_path();
  // The parts of a path bound the walk; ".." is not one of the kernel's.
  for (int depth = 0; depth < 64; ++depth) {
    if (const std::optional<uint64_t> limit = ReadLimitFile(mount / relative / file)) {
      lowest = lowest ? std::min(*lowest, *limit) : *limit;
    }
    if (relative.empty()) break;
    relative = relative.parent_path();
  }
  return lowest;
}

}  // namespace

std::optional<uint64_t> CgroupMemoryLimit(const std::string& root) {
  const std::filesystem::path base(root);
  std::ifstream in(base / "proc/self/cgroup");
  std::optional<uint64_t> lowest;
  const auto take = [&lowest](std::optional<uint64_t> limit) {
    if (limit) lowest = lowest ? std::min(*lowest, *limit) : *limit;
  };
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
      take(LowestLimitUpwards(base / "sys/fs/cgroup", group, "memory.max"));
      continue;
    }
    size_t at = 0;
    while (at <= controllers.size()) {
      const size_t comma = std::min(controllers.find(',', at), controllers.size());
      if (controllers.compare(at, comma - at, "memory") == 0) {
        take(LowestLimitUpwards(base / "sys/fs/cgroup/memory", group, "memory.limit_in_bytes"));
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
    deployed.BudgetFrom = L"an eighth of the machine's memory";
    const std::optional<uint64_t> limit = CgroupMemoryLimit(root);
    if (limit && (!memory || *limit < *memory)) {
      memory = limit;
      deployed.BudgetFrom = L"an eighth of the memory limit of the process's control group";
    }
    if (memory) limits.BudgetBytes = *memory / 8;
  }
  if (const std::optional<uint64_t> seconds = CountFromEnvironment(kReplyStallLimitVariable)) {
    limits.StallLimit = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*seconds));
  }
  return deployed;
}

}  // namespace DbService
