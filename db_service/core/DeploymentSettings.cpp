#include "db_service/core/DeploymentSettings.h"

#include <cstdlib>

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

}  // namespace

std::wstring DefaultDatabaseUser() { return L"postgres"; }

std::wstring DefaultDatabasePassword() {
  return cmn::Utf8ToWide(FromEnvironment(kDefaultDatabasePasswordVariable, kShippedDatabasePassword));
}

std::string TlsKeyPassPhrase() { return FromEnvironment(kTlsKeyPassPhraseVariable, kShippedTlsKeyPassPhrase); }

}  // namespace DbService
