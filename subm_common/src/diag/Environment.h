#pragma once
// The process environment: the one object through which every component
// reaches the main debug log, the crash handler and the usage-counter
// manager, and which knows the program folder. It is a process-wide
// singleton kept alive by cmn::SharedInstance<EnvironmentCommon> holders:
//
//   cmn::SharedInstance<EnvironmentCommon> env;   // hold while in use
//   std::shared_ptr<IDebugLog> log = env.Get()->GetDebugLog();
//   if (log) log->WriteLevel(L"Created", 1);
//
// Thread affinity: holders are made and dropped on any thread; the getters
// copy pointers that do not change after construction.

#include <memory>
#include <mutex>
#include <string>

#include "core/SharedInstance.h"

class IDebugLog;
class StackTraceLogger;
namespace cmn {
class UsageCounterManager;
}

class IEnvironment {
 public:
  virtual ~IEnvironment() = default;
  // A new reference to the main debug log; empty when making it failed.
  virtual std::shared_ptr<IDebugLog> GetDebugLog() = 0;
  virtual std::shared_ptr<StackTraceLogger> GetStackTraceLogger() = 0;
  virtual std::shared_ptr<cmn::UsageCounterManager> GetUsageCounterManager() = 0;
  // The program folder, without a trailing separator.
  virtual const std::wstring& GetAppDir() = 0;
};

class EnvironmentCommon : public IEnvironment {
 public:
  // Makes the debug log (from its settings file), the usage-counter manager
  // and the crash handler, in this order. With a null `appDir` the program
  // folder is the folder of the program file. Called by the holder's Get.
  static EnvironmentCommon* Create(const wchar_t* appDir);

  ~EnvironmentCommon() override;

  std::shared_ptr<IDebugLog> GetDebugLog() override;
  std::shared_ptr<StackTraceLogger> GetStackTraceLogger() override;
  std::shared_ptr<cmn::UsageCounterManager> GetUsageCounterManager() override;
  const std::wstring& GetAppDir() override;

 private:
  explicit EnvironmentCommon(const wchar_t* appDir);

  std::shared_ptr<IDebugLog> debugLog_;
  std::shared_ptr<StackTraceLogger> stackTraceLogger_;
  std::shared_ptr<cmn::UsageCounterManager> usageCounters_;
  std::wstring appDir_;
};

namespace cmn {

// The holder of the environment. The first reference ever is taken in
// keep-alive mode, so the environment outlives its holders until the
// program entry calls Release() once at its end.
template <>
class SharedInstance<EnvironmentCommon> {
 public:
  SharedInstance();
  ~SharedInstance();
  SharedInstance(const SharedInstance&) = delete;
  SharedInstance& operator=(const SharedInstance&) = delete;

  // The environment, made on first use; never null.
  EnvironmentCommon* Get();

  // Drops one reference that no holder owns (the keep-alive reference).
  static void Release();

  // For tests and diagnostics: the environment without making one, and the
  // reference count.
  static EnvironmentCommon* Peek();
  static uint32_t GetRefCount();
};

}  // namespace cmn

// The main debug log when the environment exists (never makes one), else
// empty. For code that must not bring the environment up by itself.
std::shared_ptr<IDebugLog> GetExistingProcessDebugLog();
