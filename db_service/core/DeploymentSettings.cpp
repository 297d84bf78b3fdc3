#include "db_service/core/DeploymentSettings.h"

#include <unistd.h>

#include <cstdlib>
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

Web::Restinio::ReplyLimits ReplyLimitsOfThisMachine() {
  Web::Restinio::ReplyLimits limits;
  if (const std::optional<uint64_t> megabytes = CountFromEnvironment(kReplyBudgetVariable)) {
    limits.BudgetBytes = *megabytes * 1024 * 1024;
  } else {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) limits.BudgetBytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 8;
  }
  if (const std::optional<uint64_t> seconds = CountFromEnvironment(kReplyStallLimitVariable)) {
    limits.StallLimit = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*seconds));
  }
  return limits;
}

}  // namespace DbService
