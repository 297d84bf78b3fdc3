#include "diag/Environment.h"

#include <atomic>

#include "core/CrashHandler.h"
#include "core/ProcessLogRegistry.h"
#include "diag/DebugLog.h"
#include "diag/DebugLogPaths.h"
#include "diag/UsageCounters.h"

namespace {

constinit cmn::SharedInstanceBase g_envBase{};

// An extra Release() finds no reference and changes nothing.
void DropReference() {
  void* taken = nullptr;
  if (g_envBase.Release(&taken)) delete static_cast<EnvironmentCommon*>(taken);
}

}  // namespace

EnvironmentCommon* EnvironmentCommon::Create(const wchar_t* appDir) { return new EnvironmentCommon(appDir); }

EnvironmentCommon::EnvironmentCommon(const wchar_t* appDir) {
  appDir_ = appDir ? std::wstring(appDir) : diag::ProgramFolder();
  // The debug log picks its own defaults from the same (usually null) folder.
  debugLog_ = CDebugLog::Create(nullptr, appDir);
  cmn::detail::PublishProcessLog(debugLog_);
  usageCounters_ = cmn::UsageCounterManager::Create();
  stackTraceLogger_ = std::make_shared<StackTraceLogger>();
  stackTraceLogger_->Install();
}

EnvironmentCommon::~EnvironmentCommon() {
  // The fatal-signal handlers stay installed; without a published log they
  // write nothing and still end the process.
  stackTraceLogger_.reset();
  usageCounters_.reset();
  cmn::detail::PublishProcessLog(nullptr);
  debugLog_.reset();
}

std::shared_ptr<IDebugLog> EnvironmentCommon::GetDebugLog() { return debugLog_; }
std::shared_ptr<StackTraceLogger> EnvironmentCommon::GetStackTraceLogger() { return stackTraceLogger_; }
std::shared_ptr<cmn::UsageCounterManager> EnvironmentCommon::GetUsageCounterManager() { return usageCounters_; }
const std::wstring& EnvironmentCommon::GetAppDir() { return appDir_; }

namespace cmn {

SharedInstance<EnvironmentCommon>::SharedInstance() { g_envBase.AddRef(true); }
SharedInstance<EnvironmentCommon>::~SharedInstance() { DropReference(); }

EnvironmentCommon* SharedInstance<EnvironmentCommon>::Get() {
  // A temporary reference, so that a caller without a holder still gets a
  // living environment (its first reference keeps it alive).
  g_envBase.AddRef(true);
  EnvironmentCommon* env = nullptr;
  try {
    env = static_cast<EnvironmentCommon*>(
        g_envBase.GetOrMake([] { return static_cast<void*>(EnvironmentCommon::Create(nullptr)); }));
  } catch (...) {
    DropReference();  // the failure propagates; the temporary reference does not stay
    throw;
  }
  g_envBase.Release();  // never the last: the holder or keep-alive reference remains
  return env;
}

void SharedInstance<EnvironmentCommon>::Release() { DropReference(); }

EnvironmentCommon* SharedInstance<EnvironmentCommon>::Peek() {
  return static_cast<EnvironmentCommon*>(g_envBase.GetInstance());
}
uint32_t SharedInstance<EnvironmentCommon>::GetRefCount() { return g_envBase.GetRefCount(); }

}  // namespace cmn

std::shared_ptr<IDebugLog> GetExistingProcessDebugLog() { return cmn::detail::GetPublishedProcessLog(); }
