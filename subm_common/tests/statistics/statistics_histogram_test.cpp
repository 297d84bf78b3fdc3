/*
 * Checks a histogram of the time between successive points, from scaling and bucketing to the line
 * it logs. A manual clock supplies the time of day and a recording log catches the output, both
 * installed globally for the length of each test. The first point only sets a start, so n points
 * give n - 1 intervals. Each interval is scaled to units, counted in a bucket and, when a period
 * ends, printed and reset. Init has to come before the points, and wrong arguments to it end the
 * process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "diag/StatisticsClock.h"
#include "diag/StatisticsHistogram.h"
#include "diag/StatisticsLog.h"
#include "RecordingLog.h"

namespace {

// 2024-03-05 14:03:07 UTC, in 100-ns units since 1970.
constexpr int64_t kT0 = 1709647387LL * 10000000;
constexpr uint64_t kCounterHz = 10000000;  // the performance counter's frequency

class HistogramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The printed times are local, so the zone is fixed to UTC; tzset makes the C library take up
    // the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    diag::SetStatisticsClock(&clock_);
    diag::SetStatisticsLog(log_);
    // The histogram line is written only from level 3 on, and RecordingLog starts at 2.
    log_->SetLoggingLevel(3);
  }
  void TearDown() override {
    diag::SetStatisticsLog(nullptr);
    // The global holds a pointer to this fixture's clock, so it has to be reset before the fixture
    // is destroyed.
    diag::SetStatisticsClock(nullptr);
  }
  diag::ManualStatisticsClock clock_{kT0};
  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
};

TEST_F(HistogramTest, IntervalsOutsideTheRangeCountInTheEdgeBuckets) {
  HistogramStatistics h(L"Rtp.Recv");
  h.Init(false, 1, 1000, 1000, 0, 50);  // divisor == multiplier: points are already in units
  const std::vector<int64_t> points = {1000, 997, 1077};  // intervals -3 and 80
  for (int64_t p : points) h.AddTimePoint(p);
  EXPECT_EQ(h.GetCount(), 2u);
  // With a range of 0 to 50, -1 collects all that is below and 51 all that is above.
  EXPECT_EQ(h.GetBucket(-1), 1u);
  EXPECT_EQ(h.GetBucket(51), 1u);
  // E is computed from the bucket numbers, not the real intervals: (-1 + 51) / 2 = 25, where -3
  // and 80 would give 38.5. Both buckets lie 26 away from it, hence J and S. Min and Max keep the
  // real intervals.
  EXPECT_EQ(h.FormatLine(),
            L"STATISTICS: Rtp.Recv: N=2, E=25, J=26, S=26, Min=-3, Max=80(14:03:07.000), Unit=1/1000");
}

struct BucketCase {
  const char* name;
  uint64_t divisor;
  unsigned multiplier;
  std::vector<int64_t> gapsTicks;  // distances between successive points
  std::vector<std::pair<int, uint64_t>> buckets;
};

TEST_F(HistogramTest, CounterTicksScaleToMilliseconds) {
  // An interval in units is ticks * multiplier / divisor, rounded to nearest: 205000 * 1000 /
  // 10000000 = 20.5 goes to bucket 21, and 204000 gives 20.4 and goes to 20.
  const std::vector<BucketCase> cases = {
      // 20 ms, 20.4 ms (rounds down), 20.5 ms (rounds up), 0.4 ms
      {"rounding", kCounterHz, 1000, {200000, 204000, 205000, 4000}, {{20, 2}, {21, 1}, {0, 1}}},
      {"beyond both ends", kCounterHz, 1000, {600000, 10000000}, {{51, 2}}},
      // a gap far too long for 64-bit multiplication still lands in the top bucket
      {"huge gap", kCounterHz, 1000, {int64_t{1} << 60}, {{51, 1}}},
      {"microseconds", 1000000, 1000, {20000, 1000}, {{20, 1}, {1, 1}}},
  };
  for (const auto& c : cases) {
    HistogramStatistics h(L"X");
    h.Init(true, 1, c.divisor, c.multiplier, 0, 50);
    int64_t t = 1;
    h.AddTimePoint(t);
    for (int64_t gap : c.gapsTicks) h.AddTimePoint(t += gap);
    uint64_t total = 0;
    for (const auto& [k, n] : c.buckets) {
      EXPECT_EQ(h.GetBucket(k), n) << c.name << " bucket " << k;
      total += n;
    }
    // Comparing the total as well catches an interval that landed in a bucket the case does not
    // list.
    EXPECT_EQ(h.GetCount(), total) << c.name;
  }
}

TEST_F(HistogramTest, PrintedOnceAtTheNextPeriodWithoutJitterWhenAsked) {
  HistogramStatistics h(L"Rtp.Send");
  h.Init(true, 1, kCounterHz, 1000, 0, 50);
  int64_t t = 1000;
  h.AddTimePoint(t);
  for (int i = 0; i < 3; ++i) h.AddTimePoint(t += 200000);  // 20 ms each
  clock_.AdvanceMs(1500);
  h.AddTimePoint(t += 300000);  // 30 ms: the max, at 14:03:08.500
  EXPECT_TRUE(log_->Texts().empty());
  clock_.AdvanceMs(60000);  // next minute: the point is counted, then the period printed
  h.AddTimePoint(t += 100000);
  // The late point's 10 ms is part of the printed period: the intervals are 20, 20, 20, 30 and 10,
  // so N is 5, the mean 100 / 5 = 20 and Min 10. J and S are missing because Init got true as its
  // first argument.
  auto texts = log_->Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], L"STATISTICS: Rtp.Send: N=5, E=20, Min=10, Max=30(14:03:08.500), Unit=1/1000");
  EXPECT_EQ(h.GetCount(), 0u);
  // The previous point survives the print: the next interval is measured.
  h.AddTimePoint(t += 200000);
  EXPECT_EQ(h.GetCount(), 1u);
  EXPECT_EQ(h.GetBucket(20), 1u);
}

TEST_F(HistogramTest, NotWrittenBelowLevelThreeOrWhenEmpty) {
  HistogramStatistics h(L"X");
  h.Init(false, 1, 1, 1, 0, 10);
  h.LogAndReset();  // nothing counted
  EXPECT_TRUE(log_->Texts().empty());
  h.AddTimePoint(10);
  h.AddTimePoint(15);
  log_->SetLoggingLevel(2);
  h.LogAndReset();
  EXPECT_TRUE(log_->Texts().empty());
  EXPECT_EQ(h.GetCount(), 0u);  // reset anyway
  log_->SetLoggingLevel(3);
  // LogAndReset also forgets the last point, unlike the print at the end of a period. So 20 is a
  // new start and not an interval of 5 after 15, and only 23 - 20 = 3 is counted, giving N=1.
  h.AddTimePoint(20);
  h.AddTimePoint(23);
  h.LogAndReset();
  ASSERT_EQ(log_->Texts().size(), 1u);
  EXPECT_EQ(log_->Texts()[0], L"STATISTICS: X: N=1, E=3, J=0, S=0, Min=3, Max=3(14:03:07.000), Unit=1/1");
}

TEST_F(HistogramTest, PointsBeforeInitAreIgnored) {
  HistogramStatistics h(L"X");
  h.AddTimePoint(5);
  // A second point would make an interval of 4 if the histogram had been set up.
  h.AddTimePoint(9);
  EXPECT_EQ(h.GetCount(), 0u);
  h.LogAndReset();
  EXPECT_TRUE(log_->Texts().empty());
}

TEST(HistogramDeathTest, WrongInitEndsTheProcess) {
  // The threadsafe style runs the test binary anew for each death check instead of only forking,
  // which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HistogramStatistics h(L"X");
  // The three calls pass a zero divisor, a zero multiplier and a range whose ends are equal. The
  // empty pattern accepts any error output, so only the exit is tested.
  EXPECT_DEATH(h.Init(false, 1, 0, 1000, 0, 50), "");
  EXPECT_DEATH(h.Init(false, 1, 10, 0, 0, 50), "");
  EXPECT_DEATH(h.Init(false, 1, 10, 1000, 5, 5), "");
}

}  // namespace
