#pragma once
// Short waits of the network layer that keep a thread off the processor
// without a busy loop.
//
// Thread affinity: any thread.

#include <cstdint>

namespace Network {

// Waits `microseconds` on the monotonic clock; a signal does not cut the
// wait short.
void SleepMicroseconds(uint64_t microseconds);

// Waits until CLOCK_MONOTONIC reads `deadlineNs` (nanoseconds); returns at
// once when that time has passed. Sleeping to absolute deadlines keeps a
// periodic loop from drifting by the time each pass takes.
void SleepUntilMonotonicNs(int64_t deadlineNs);

// Current CLOCK_MONOTONIC reading in nanoseconds.
int64_t MonotonicNowNs();

}  // namespace Network
