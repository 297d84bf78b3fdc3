/*
 * Gives the statistics code its wall and steady time, from an installed clock or else from the
 * system.
 */
#include "diag/StatisticsClock.h"

#include <atomic>

#include "core/DateTime.h"
#include "core/HighResClock.h"

namespace diag {
namespace {

// Not owned: an installed clock must live until it is replaced and no reader still uses it. Null
// selects the system clocks.
std::atomic<IStatisticsClock*> g_clock{nullptr};

}  // namespace

int64_t StatSystemTime100ns() {
  if (IStatisticsClock* clock = g_clock.load(std::memory_order_acquire)) return clock->SystemTime100ns();
  return os::GetSystemTime100ns();
}

uint64_t StatSteadyMs() {
  if (IStatisticsClock* clock = g_clock.load(std::memory_order_acquire)) return clock->SteadyMs();
  const int64_t ms = os::GetTimeMs();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

void SetStatisticsClock(IStatisticsClock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace diag
