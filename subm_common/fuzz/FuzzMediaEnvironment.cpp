// The fuzzing build has no process environment: no usage counters, no log,
// no statistics log.
#include "media/MediaEnvironment.h"

#include "diag/StatisticsLog.h"
#include "diag/UsageCounters.h"

namespace media::impl {

std::shared_ptr<cmn::IUsageCounterManager> GetUsageCounterManager() { return nullptr; }

std::shared_ptr<IDebugLog> GetDebugLog() { return nullptr; }

void WriteToDebugLog(std::wstring_view) {}

}  // namespace media::impl

namespace diag {

std::shared_ptr<IDebugLog> GetStatisticsLog() { return nullptr; }

void SetStatisticsLog(std::shared_ptr<IDebugLog>) {}

}  // namespace diag
