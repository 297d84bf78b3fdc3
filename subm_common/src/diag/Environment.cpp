#include "diag/Environment.h"

#include <atomic>

#include "core/CrashHandler.h"
#include "core/ProcessLogRegistry.h"
#include "diag/DebugLog.h"
#include "diag/DebugLogPaths.h"
#include "diag/UsageCounters.h"

namespace {

constinit cmn::SharedInstanceBase g_envBase{};
constinit std::atomic<EnvironmentCommon*> g_env{nullptr};

void DropReference() {
  if (g_envBase.GetRefCount() == 0) return;  // an extra Release() must not wrap the count
  if (g_envBase.Release()) delete g_env.exchange(nullptr, std::memory_order_acq_rel);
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
  std::mutex* mutex = g_envBase.AddRef(true);
  EnvironmentCommon* env = nullptr;
  try {
    std::lock_guard<std::mutex> lock(*mutex);
    env = g_env.load(std::memory_order_acquire);
    if (!env) {
      env = EnvironmentCommon::Create(nullptr);
      g_env.store(env, std::memory_order_release);
    }
  } catch (...) {
    g_envBase.Release();  // the failure propagates; the temporary reference does not stay
    throw;
  }
  g_envBase.Release();  // never the last: the holder or keep-alive reference remains
  return env;
}

void SharedInstance<EnvironmentCommon>::Release() { DropReference(); }

EnvironmentCommon* SharedInstance<EnvironmentCommon>::Peek() { return g_env.load(std::memory_order_acquire); }
uint32_t SharedInstance<EnvironmentCommon>::GetRefCount() { return g_envBase.GetRefCount(); }

}  // namespace cmn

std::shared_ptr<IDebugLog> GetExistingProcessDebugLog() { return cmn::detail::GetPublishedProcessLog(); }
