// The fuzz targets' process environment, in place of diag/Environment.cpp:
// no debug log, no usage counters, no crash handler (libFuzzer reports the
// crashes), and no files.
#include "diag/Environment.h"

EnvironmentCommon* EnvironmentCommon::Create(const wchar_t* appDir) { return new EnvironmentCommon(appDir); }

EnvironmentCommon::EnvironmentCommon(const wchar_t* appDir) : appDir_(appDir ? appDir : L".") {}

EnvironmentCommon::~EnvironmentCommon() = default;

std::shared_ptr<IDebugLog> EnvironmentCommon::GetDebugLog() { return debugLog_; }
std::shared_ptr<StackTraceLogger> EnvironmentCommon::GetStackTraceLogger() { return stackTraceLogger_; }
std::shared_ptr<cmn::UsageCounterManager> EnvironmentCommon::GetUsageCounterManager() { return usageCounters_; }
const std::wstring& EnvironmentCommon::GetAppDir() { return appDir_; }

namespace cmn {

namespace {
EnvironmentCommon* Instance() {
  static EnvironmentCommon* instance = EnvironmentCommon::Create(nullptr);
  return instance;
}
}  // namespace

SharedInstance<EnvironmentCommon>::SharedInstance() = default;
SharedInstance<EnvironmentCommon>::~SharedInstance() = default;
EnvironmentCommon* SharedInstance<EnvironmentCommon>::Get() { return Instance(); }
void SharedInstance<EnvironmentCommon>::Release() {}
EnvironmentCommon* SharedInstance<EnvironmentCommon>::Peek() { return Instance(); }
uint32_t SharedInstance<EnvironmentCommon>::GetRefCount() { return 1; }

}  // namespace cmn

std::shared_ptr<IDebugLog> GetExistingProcessDebugLog() { return nullptr; }
