#pragma once
// The media library's way to the process environment: the usage-counter
// manager and the debug log. One small unit, so that a build without the
// environment (the fuzzing build) can put its own in its place.
//
// Thread affinity: any thread.

#include <memory>
#include <string_view>

class IDebugLog;

namespace cmn {
class IUsageCounterManager;
}

namespace media::impl {

// The environment's usage-counter manager; the environment is made when it
// does not exist yet. May be empty.
std::shared_ptr<cmn::IUsageCounterManager> GetUsageCounterManager();

// The environment's debug log; may be empty.
std::shared_ptr<IDebugLog> GetDebugLog();

// Writes one line, unfiltered, to the environment's debug log.
void WriteToDebugLog(std::wstring_view line);

}  // namespace media::impl
