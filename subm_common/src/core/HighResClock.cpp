/*
 * Reads the monotonic system clock as a count of 100-ns ticks and converts between ticks and time
 * units. Each conversion takes its tick rate from GetPerfFrequency, which answers 0 until the
 * clock has proved readable; that 0 passes through as a result of 0. Tick conversions use 128-bit
 * integers, while the current-time functions go through double.
 */
#include "core/HighResClock.h"

#include <time.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace os {
namespace {

constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kNsPerTick = 1'000'000'000 / kTicksPerSecond;

// 0 means not yet probed. Relaxed access is enough, since the only value ever stored is the same
// constant.
std::atomic<uint64_t> g_frequency{0};

// (value * mul) / div with a 128-bit intermediate; saturates instead of
// wrapping when the quotient does not fit 64 bits.
uint64_t ScaleU64(uint64_t value, uint64_t mul, uint64_t div) {
  // Covers a frequency of 0 used as divisor. For example, 1500 ms gives 1500 * 10,000,000 / 1000 =
  // 15,000,000 ticks.
  if (div == 0) return 0;
  const unsigned __int128 q = static_cast<unsigned __int128>(value) * mul / div;
  if (q > std::numeric_limits<uint64_t>::max()) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(q);
}

}  // namespace

uint64_t GetPerfCounter() {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  // Nanoseconds below a full tick are cut off: 2 s and 345,678,950 ns give 20,000,000 + 3,456,789
  // = 23,456,789.
  return static_cast<uint64_t>(ts.tv_sec) * kTicksPerSecond + static_cast<uint64_t>(ts.tv_nsec) / kNsPerTick;
}

uint64_t GetPerfFrequency() {
  uint64_t frequency = g_frequency.load(std::memory_order_relaxed);
  if (frequency != 0) return frequency;
  timespec ts;
  if (clock_getres(CLOCK_MONOTONIC, &ts) != 0) return 0;  // retried on the next call
  g_frequency.store(kTicksPerSecond, std::memory_order_relaxed);
  return kTicksPerSecond;
}

uint64_t MsToPerfTicks(uint64_t ms) { return ScaleU64(ms, GetPerfFrequency(), 1000); }

uint64_t PerfTicksToUs(uint64_t ticks) { return ScaleU64(ticks, 1'000'000, GetPerfFrequency()); }

uint64_t PerfTicksToMs(uint64_t ticks) { return ScaleU64(ticks, 1000, GetPerfFrequency()); }

int64_t GetTime100ns() {
  const uint64_t frequency = GetPerfFrequency();
  if (frequency == 0) return 0;
  return MulDivDouble(static_cast<int64_t>(GetPerfCounter()), 10'000'000, static_cast<int64_t>(frequency));
}

int64_t GetTimeUs() {
  const uint64_t frequency = GetPerfFrequency();
  if (frequency == 0) return 0;
  return MulDivDouble(static_cast<int64_t>(GetPerfCounter()), 10'000'000, static_cast<int64_t>(frequency)) / 10;
}

int64_t GetTimeMs() {
  const uint64_t frequency = GetPerfFrequency();
  if (frequency == 0) return 0;
  const double ms = static_cast<double>(GetPerfCounter()) / static_cast<double>(frequency) * 1000.0;
  return static_cast<int64_t>(ms);
}

// With counter 0x0000000100020007, x is 0x00020006 and the result is 0x0004.
uint16_t PerfCounterHash16(uint64_t counter) {
  const uint32_t x = static_cast<uint32_t>(counter >> 32) ^ static_cast<uint32_t>(counter);
  return static_cast<uint16_t>(x ^ (x >> 16));
}

uint16_t GetPerfCounterHash16() { return PerfCounterHash16(GetPerfCounter()); }

int64_t MulDivDouble(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  const double q = std::trunc(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c));
  // Out-of-range doubles have no int64 value; saturate.
  if (q >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // The lower bound itself is a valid int64, hence the strict comparison here; the upper bound,
  // 2^63, is already one too large.
  if (q < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(q);
}

}  // namespace os

namespace cmn {

int64_t MulDiv64(int64_t a, uint32_t b, uint32_t c) {
  if (a == 0 || c == 0) return 0;
  const bool negative = a < 0;
  // Negating in unsigned arithmetic gives the lowest int64 its magnitude, 2^63, without signed
  // overflow. Dividing magnitudes truncates toward zero: -7 * 3 / 2 becomes 21 / 2 = 10, then -10.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  // The product of a 64-bit magnitude and a 32-bit factor fits 96 bits.
  const unsigned __int128 product = static_cast<unsigned __int128>(magnitude) * b;
  const uint64_t quotient = static_cast<uint64_t>(product / c);
  return negative ? static_cast<int64_t>(0 - quotient) : static_cast<int64_t>(quotient);
}

}  // namespace cmn
