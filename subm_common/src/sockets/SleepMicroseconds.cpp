#include "sockets/SleepMicroseconds.h"

#include <errno.h>
#include <time.h>

namespace Network {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

timespec ToTimespec(int64_t ns) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
  ts.tv_nsec = static_cast<long>(ns % kNsPerSecond);
  return ts;
}

}  // namespace

int64_t MonotonicNowNs() {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void SleepUntilMonotonicNs(int64_t deadlineNs) {
  if (deadlineNs <= 0) return;
  const timespec deadline = ToTimespec(deadlineNs);
  // An absolute wait that a signal interrupts is simply resumed.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void SleepMicroseconds(uint64_t microseconds) {
  if (microseconds == 0) return;
  // Relative to now, as an absolute deadline so that resuming after a signal
  // does not restart the whole wait.
  constexpr uint64_t kMaxUs = static_cast<uint64_t>(INT64_MAX / 1000) / 2;
  const uint64_t us = microseconds > kMaxUs ? kMaxUs : microseconds;
  SleepUntilMonotonicNs(MonotonicNowNs() + static_cast<int64_t>(us) * 1000);
}

}  // namespace Network
