#include "diag/StatisticsClock.h"

#include <atomic>
#include <ctime>

namespace diag {
namespace {

std::atomic<IStatisticsClock*> g_clock{nullptr};

}  // namespace

int64_t StatSystemTime100ns() {
  if (IStatisticsClock* clock = g_clock.load(std::memory_order_acquire)) return clock->SystemTime100ns();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

uint64_t StatSteadyMs() {
  if (IStatisticsClock* clock = g_clock.load(std::memory_order_acquire)) return clock->SteadyMs();
  // The same clock as the performance counter (CLOCK_MONOTONIC).
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void SetStatisticsClock(IStatisticsClock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace diag
