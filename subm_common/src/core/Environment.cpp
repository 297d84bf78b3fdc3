/*
 * Owns the single process environment through a reference count and creates it on the first Get. A
 * SharedInstance object holds one reference for its lifetime, while the extra keep-alive reference
 * keeps the environment in place between users until Release drops it. The count and the pointer
 * share one mutex.
 */
#include "core/Environment.h"

#include <unistd.h>

#include <atomic>
#include <climits>

#include "core/ProcessLogRegistry.h"
#include "core/TextConv.h"
#include "diag/IDebugLog.h"

namespace {

// Reference count of the environment. The reference that brings the count
// up from 0 adds the keep-alive reference as well.
std::mutex g_envMutex;
int g_envRefs = 0;
// May be null while the count is positive, since only Get creates the environment.
EnvironmentCommon* g_env = nullptr;

void AddRefEnv() {
  std::lock_guard<std::mutex> lock(g_envMutex);
  // From 0 the count goes to 2, so the matching release leaves 1 and the environment survives.
  g_envRefs += g_envRefs == 0 ? 2 : 1;
}

// Drops one reference; the last one deletes the environment, outside the lock.
void ReleaseEnv() {
  EnvironmentCommon* dead = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_envMutex);
    if (g_envRefs == 0) return;
    if (--g_envRefs == 0) std::swap(dead, g_env);
  }
  // The mutex is not recursive; a destructor that came back to this code under the lock would
  // deadlock.
  delete dead;
}

std::wstring ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  // readlink adds no NUL, so the length comes from n.
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return cmn::Utf8ToWide(path.substr(0, slash));
}

}  // namespace

EnvironmentCommon* EnvironmentCommon::Create(const wchar_t* appDir) { return new EnvironmentCommon(appDir); }

EnvironmentCommon::EnvironmentCommon(const wchar_t* appDir) {
  appDir_ = appDir ? std::wstring(appDir) : ProgramFolder();
  cmn::detail::PublishProcessLog(debugLog_);
}

EnvironmentCommon::~EnvironmentCommon() {
  // These go while the log is still published; the log is withdrawn before its own reference is
  // dropped.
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

SharedInstance<EnvironmentCommon>::SharedInstance() { AddRefEnv(); }
SharedInstance<EnvironmentCommon>::~SharedInstance() { ReleaseEnv(); }

EnvironmentCommon* SharedInstance<EnvironmentCommon>::Get() {
  // Guards the environment against a concurrent Release during creation. The returned pointer
  // carries no reference of its own.
  AddRefEnv();
  EnvironmentCommon* env;
  {
    std::lock_guard<std::mutex> lock(g_envMutex);
    if (!g_env) g_env = EnvironmentCommon::Create(nullptr);
    env = g_env;
  }
  ReleaseEnv();
  return env;
}

void SharedInstance<EnvironmentCommon>::Release() { ReleaseEnv(); }

}  // namespace cmn

std::shared_ptr<IDebugLog> GetExistingProcessDebugLog() { return cmn::detail::GetPublishedProcessLog(); }
