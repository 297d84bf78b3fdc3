/*
 * Reaches the process environment through a SharedInstance local to each call, so callers keep
 * only the shared pointer they are handed.
 */
#include "media/MediaEnvironment.h"

#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "diag/UsageCounters.h"

namespace media::impl {

std::shared_ptr<cmn::IUsageCounterManager> GetUsageCounterManager() {
  cmn::SharedInstance<EnvironmentCommon> env;
  return env.Get()->GetUsageCounterManager();
}

std::shared_ptr<IDebugLog> GetDebugLog() {
  cmn::SharedInstance<EnvironmentCommon> env;
  return env.Get()->GetDebugLog();
}

void WriteToDebugLog(std::wstring_view line) {
  cmn::SharedInstance<EnvironmentCommon> env;
  // Without a log the line is dropped silently.
  if (std::shared_ptr<IDebugLog> log = env.Get()->GetDebugLog()) log->Write(line);
}

}  // namespace media::impl
