#pragma once
// Where "STATISTICS: " lines go: the process environment's main debug log,
// unless a log was installed (tests install one that records the lines).

#include <memory>

class IDebugLog;

namespace diag {

// The log for statistics lines; may be empty when making the log failed.
std::shared_ptr<IDebugLog> GetStatisticsLog();

// Installs `log` for the whole process; empty goes back to the environment's.
void SetStatisticsLog(std::shared_ptr<IDebugLog> log);

}  // namespace diag
