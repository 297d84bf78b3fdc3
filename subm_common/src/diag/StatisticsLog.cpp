/*
 * Hands out the installed log if there is one, otherwise the environment's.
 */
#include "diag/StatisticsLog.h"

#include <mutex>

#include "diag/Environment.h"
#include "core/IDebugLog.h"

namespace diag {
namespace {

std::mutex g_mutex;
std::shared_ptr<IDebugLog> g_installed;

}  // namespace

std::shared_ptr<IDebugLog> GetStatisticsLog() {
  {
    // The lock ends with this block, so the environment is asked without holding g_mutex.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_installed) return g_installed;
  }
  cmn::SharedInstance<EnvironmentCommon> environment;
  return environment.Get()->GetDebugLog();
}

void SetStatisticsLog(std::shared_ptr<IDebugLog> log) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_installed = std::move(log);
}

}  // namespace diag
