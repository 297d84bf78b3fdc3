// The fuzzing build has no process environment: no usage counters, no log.
#include "media/MediaEnvironment.h"

#include "diag/UsageCounters.h"

namespace media::impl {

std::shared_ptr<cmn::IUsageCounterManager> GetUsageCounterManager() { return nullptr; }

std::shared_ptr<IDebugLog> GetDebugLog() { return nullptr; }

void WriteToDebugLog(std::wstring_view) {}

}  // namespace media::impl
