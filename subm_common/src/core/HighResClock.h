#pragma once
// The high-resolution clock: a monotonic counter of 10,000,000 ticks per
// second (100-ns ticks) and the conversions between ticks and time units.
// Every duration, time-out and timer of the system is measured with it.
//
// These functions allocate nothing and make at most one system call; any
// thread may call them. Conversions keep full precision without overflow
// for any uptime (128-bit intermediates).

#include <cstdint>

namespace os {

// Current counter value; 0 when the clock cannot be read.
uint64_t GetPerfCounter();
// Counter ticks per second (10,000,000); 0 while the clock cannot be read.
uint64_t GetPerfFrequency();

// ms * frequency / 1000; 0 when the frequency is 0.
uint64_t MsToPerfTicks(uint64_t ms);
// ticks * 1,000,000 / frequency; 0 when the frequency is 0.
uint64_t PerfTicksToUs(uint64_t ticks);
// ticks * 1000 / frequency; 0 when the frequency is 0.
uint64_t PerfTicksToMs(uint64_t ticks);

// Current counter time in 100-ns units, microseconds and milliseconds; 0 when
// the frequency is 0.
int64_t GetTime100ns();
int64_t GetTimeUs();
int64_t GetTimeMs();

// A 16-bit value folded from the current counter (a seed for device ids).
uint16_t GetPerfCounterHash16();
// The fold itself: x = high 32 bits XOR low 32 bits; low 16 bits of x ^ (x >> 16).
uint16_t PerfCounterHash16(uint64_t counter);

// a * b / c in double precision, truncated toward zero. c of 0 gives 0.
int64_t MulDivDouble(int64_t a, int64_t b, int64_t c);

}  // namespace os

namespace cmn {

// a * b / c without overflow for any 64-bit a; truncated toward zero with the
// sign of a. a of 0, or c of 0, gives 0.
int64_t MulDiv64(int64_t a, uint32_t b, uint32_t c);

}  // namespace cmn
