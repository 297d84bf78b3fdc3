#pragma once
// The clocks that the statistics records and the metrics read: the system
// time for "max at" stamps and periods, the steady millisecond clock for
// debouncing. Tests install their own clock so that periods and delays pass
// without waiting.

#include <cstdint>

namespace diag {

class IStatisticsClock {
 public:
  virtual ~IStatisticsClock() = default;
  // System time in 100-ns units since 1970-01-01 00:00 UTC.
  virtual int64_t SystemTime100ns() = 0;
  // Milliseconds of the steady (performance-counter) clock.
  virtual uint64_t SteadyMs() = 0;
};

// Current system time in 100-ns units since 1970 (the installed clock's, if any).
int64_t StatSystemTime100ns();
// Current steady-clock milliseconds (the installed clock's, if any).
uint64_t StatSteadyMs();

// Installs `clock` for the whole process; null restores the real clocks.
// The caller keeps the clock alive while it is installed. Meant for tests:
// install before the records under test are used, from one thread.
void SetStatisticsClock(IStatisticsClock* clock);

// A clock that stands still until told to move; both readings move together.
class ManualStatisticsClock final : public IStatisticsClock {
 public:
  explicit ManualStatisticsClock(int64_t systemTime100ns, uint64_t steadyMs = 1000)
      : system100ns_(systemTime100ns), steadyMs_(steadyMs) {}
  int64_t SystemTime100ns() override { return system100ns_; }
  uint64_t SteadyMs() override { return steadyMs_; }
  void AdvanceMs(uint64_t ms) {
    system100ns_ += static_cast<int64_t>(ms) * 10000;
    steadyMs_ += ms;
  }
  void SetSystemTime100ns(int64_t t) { system100ns_ = t; }
  void SetSteadyMs(uint64_t ms) { steadyMs_ = ms; }

 private:
  int64_t system100ns_;
  uint64_t steadyMs_;
};

// Installs a clock for the scope and restores the real clocks afterwards.
class ScopedStatisticsClock {
 public:
  explicit ScopedStatisticsClock(IStatisticsClock* clock) { SetStatisticsClock(clock); }
  ~ScopedStatisticsClock() { SetStatisticsClock(nullptr); }
  ScopedStatisticsClock(const ScopedStatisticsClock&) = delete;
  ScopedStatisticsClock& operator=(const ScopedStatisticsClock&) = delete;
};

}  // namespace diag
