/*
 * Checks a counter of 100 ns ticks, the time readings that follow it, and the arithmetic that
 * converts and scales ticks. The clock tests read in a fixed order and use the earlier and later
 * readings as bounds, because exact values can't be predicted. The conversions, the 16-bit hash
 * and the two multiply-divide functions have predictable results, so tables drive them, covering
 * rounding, zero divisors and 64-bit overflow.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/HighResClock.h"

namespace {

// Ticks per second: 10 ticks make a microsecond and 10,000 make a millisecond.
constexpr uint64_t kFrequency = 10'000'000;

TEST(HighResClock, RunsAtTenMegahertzFromTheMonotonicClock) {
  EXPECT_EQ(os::GetPerfFrequency(), kFrequency);
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole seconds and nanoseconds are joined into ticks, rounding down: 2 s and 350 ns give
  // 20,000,003. The counter must be read between the two clock_gettime calls, or the bounds below
  // prove nothing.
  const uint64_t before = uint64_t(ts.tv_sec) * kFrequency + uint64_t(ts.tv_nsec) / 100;
  const uint64_t counter = os::GetPerfCounter();
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t after = uint64_t(ts.tv_sec) * kFrequency + uint64_t(ts.tv_nsec) / 100;
  EXPECT_LE(before, counter);
  EXPECT_LE(counter, after);
}

TEST(HighResClock, TimeReadingsFollowTheCounter) {
  const uint64_t c0 = os::GetPerfCounter();
  const int64_t t100 = os::GetTime100ns();
  const int64_t us = os::GetTimeUs();
  const int64_t ms = os::GetTimeMs();
  const uint64_t c1 = os::GetPerfCounter();
  EXPECT_GE(t100, int64_t(c0));
  EXPECT_LE(t100, int64_t(c1));
  // Dividing both bounds rounds them down in the same way, so a truncated microsecond reading
  // still lies between them.
  EXPECT_GE(us, int64_t(c0 / 10));
  EXPECT_LE(us, int64_t(c1 / 10));
  // The millisecond reading gets one unit of slack on each side, so it need not round exactly as
  // the division here does.
  EXPECT_GE(ms, int64_t(c0 / 10'000) - 1);
  EXPECT_LE(ms, int64_t(c1 / 10'000) + 1);
}

struct TickCase {
  const char* name;
  uint64_t ticks;
  uint64_t ms;
  uint64_t us;
};

class PerfTicksConversion : public ::testing::TestWithParam<TickCase> {};

TEST_P(PerfTicksConversion, ToMsAndUs) {
  EXPECT_EQ(os::PerfTicksToMs(GetParam().ticks), GetParam().ms);
  EXPECT_EQ(os::PerfTicksToUs(GetParam().ticks), GetParam().us);
}

// 315,360,000,000,000 ticks. A hundred times that still fits in 64 bits, but multiplying the
// century by 1,000,000 before dividing would not.
constexpr uint64_t kYearTicks = 365ULL * 24 * 3600 * kFrequency;

// Partial units are dropped: 123,456,789 ticks are 12,345.6789 ms and give 12,345.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerfTicksConversion,
    ::testing::Values(TickCase{"zero", 0, 0, 0}, TickCase{"below_one_ms", 9'999, 0, 999},
                      TickCase{"one_ms", 10'000, 1, 1'000}, TickCase{"odd", 123'456'789, 12'345, 12'345'678},
                      // 21 days overflow ticks * 1,000,000 in 64 bits; a century must not.
                      TickCase{"thirty_days", 30ULL * 86400 * kFrequency, 30ULL * 86400'000, 30ULL * 86400'000'000},
                      TickCase{"century", 100 * kYearTicks, 100 * kYearTicks / 10'000, 100 * kYearTicks / 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HighResClock, MsToPerfTicks) {
  EXPECT_EQ(os::MsToPerfTicks(5), 50'000u);
  EXPECT_EQ(os::MsToPerfTicks(0), 0u);
  EXPECT_EQ(os::MsToPerfTicks(100ULL * 365 * 86400'000), 100 * kYearTicks);
  // A product too large for 64 bits must stay at the maximum instead of wrapping to a small tick
  // count.
  EXPECT_EQ(os::MsToPerfTicks(std::numeric_limits<uint64_t>::max()), std::numeric_limits<uint64_t>::max());
}

struct HashCase {
  const char* name;
  uint64_t counter;
  uint16_t hash;
};

class PerfCounterHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(PerfCounterHash, Folds) { EXPECT_EQ(os::PerfCounterHash16(GetParam().counter), GetParam().hash); }

// The results match an XOR of the counter's 16-bit words: 2^32 + 2 has the words 1 and 2, giving
// 3. In high_word, 0xFFFF and 1 give 0xFFFE, where a 16-bit sum would wrap to 0.
INSTANTIATE_TEST_SUITE_P(Cases, PerfCounterHash,
                         ::testing::Values(HashCase{"two_pow_32_plus_2", (1ULL << 32) + 2, 3}, HashCase{"zero", 0, 0},
                                           HashCase{"high_word", 0x0000FFFF00000001ULL, 0xFFFE},
                                           HashCase{"upper_16_fold", 0x12340000ULL, 0x1234}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MulDivCase {
  const char* name;
  int64_t a;
  uint32_t b;
  uint32_t c;
  int64_t result;
};

class MulDiv64Test : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDiv64Test, Scales) {
  const auto& p = GetParam();
  EXPECT_EQ(cmn::MulDiv64(p.a, p.b, p.c), p.result);
}

// Each result is a * b / c, truncated toward zero: -7 * 3 / 2 is -10.5 and gives -10. A zero
// divisor gives 0. In max_unchanged the product exceeds 64 bits although the result fits. In
// high_remainder_carried, halving the upper word 3 gives 1 and leaves 1, which must carry into the
// lower word to reach 3 * 2^31.
INSTANTIATE_TEST_SUITE_P(
    Cases, MulDiv64Test,
    ::testing::Values(MulDivCase{"negative_truncates_to_zero", -7, 3, 2, -10},
                      MulDivCase{"two_pow_40", int64_t(1) << 40, 1000, 1000, int64_t(1) << 40},
                      MulDivCase{"zero", 0, 5, 0, 0}, MulDivCase{"divide_by_zero_gives_zero", 5, 5, 0, 0},
                      MulDivCase{"third", 10, 1, 3, 3}, MulDivCase{"negative_third", -10, 1, 3, -3},
                      MulDivCase{"max_unchanged", std::numeric_limits<int64_t>::max(), 0xFFFFFFFFu, 0xFFFFFFFFu,
                                 std::numeric_limits<int64_t>::max()},
                      MulDivCase{"min_unchanged", std::numeric_limits<int64_t>::min(), 7, 7,
                                 std::numeric_limits<int64_t>::min()},
                      MulDivCase{"counter_to_48k", 123'456'789'012'345, 48'000, 10'000'000, 592'592'587'259},
                      MulDivCase{"high_remainder_carried", (int64_t(3) << 32) + 1, 1, 2, (int64_t(3) << 31)}),
    [](const auto& info) { return std::string(info.param.name); });

struct DoubleCase {
  const char* name;
  int64_t a, b, c, result;
};

class MulDivDoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(MulDivDoubleTest, Scales) {
  const auto& p = GetParam();
  EXPECT_EQ(os::MulDivDouble(p.a, p.b, p.c), p.result);
}

// Here too 7.5 becomes 7 and -7.5 becomes -7, but a result beyond int64_t is clamped to its
// maximum. The identity product is below 2^53, so a double holds it exactly.
INSTANTIATE_TEST_SUITE_P(Cases, MulDivDoubleTest,
                         ::testing::Values(DoubleCase{"truncates", 10, 3, 4, 7}, DoubleCase{"negative", -10, 3, 4, -7},
                                           DoubleCase{"divide_by_zero_gives_zero", 10, 3, 0, 0},
                                           DoubleCase{"saturates", std::numeric_limits<int64_t>::max(), 4, 1,
                                                      std::numeric_limits<int64_t>::max()},
                                           DoubleCase{"identity_at_ten_mhz", 123'456'789, 10'000'000, 10'000'000,
                                                      123'456'789}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
