#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "stretch_buf/FillDeviationStats.h"
#include "stretch_buf/MedianFilter.h"
#include "stretch_buf/RealIoRatioEstimator.h"

namespace {

using dsp::MedianFilter;

TEST(MedianFilter, TableOfWindows) {
  struct Row {
    const char* name;
    size_t window;
    double fill;
    std::vector<double> pushes;
    double median;
  };
  std::vector<double> oneToEleven;
  for (int i = 1; i <= 11; ++i) oneToEleven.push_back(i);
  const double r = 1.0, v = 1.5;
  const Row rows[] = {
      {"fresh 10 slots of 0", 10, 0.0, {}, 0.0},
      {"1 ... 11 into 10 slots", 10, 0.0, oneToEleven, 6.5},
      {"49 values above r", 100, r, std::vector<double>(49, v), r},
      {"50 values above r", 100, r, std::vector<double>(50, v), (r + v) / 2},
      {"51 values above r", 100, r, std::vector<double>(51, v), v},
      {"50 values below r", 100, r, std::vector<double>(50, 0.5), (r + 0.5) / 2},
      {"equal values everywhere", 4, 2.0, {2.0, 2.0, 2.0}, 2.0},
      {"odd window", 3, 0.0, {5, 1, 3}, 3.0},
      {"empty window", 0, 1.0, {1, 2}, 0.0},
  };
  for (const Row& row : rows) {
    MedianFilter<double> filter;
    filter.Resize(row.window, row.fill);
    for (double x : row.pushes) filter.Push(x);
    EXPECT_DOUBLE_EQ(filter.Median(), row.median) << row.name;
    EXPECT_TRUE(filter.LowCount() == filter.HighCount() || filter.LowCount() == filter.HighCount() + 1) << row.name;
  }
}

// Against a plain sorted copy of the window, with many repeated values.
TEST(MedianFilter, FollowsTheWindowOfARandomSequence) {
  for (size_t window : {1u, 2u, 7u, 10u, 64u}) {
    MedianFilter<double> filter;
    filter.Resize(window, 3.0);
    std::deque<double> reference(window, 3.0);
    std::mt19937 rng{static_cast<unsigned>(window)};
    std::uniform_int_distribution<int> dist(0, 9);
    for (int i = 0; i < 2000; ++i) {
      const double x = dist(rng);
      filter.Push(x);
      reference.pop_front();
      reference.push_back(x);
      std::vector<double> sorted(reference.begin(), reference.end());
      std::sort(sorted.begin(), sorted.end());
      const size_t n = sorted.size();
      const double expected = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
      ASSERT_DOUBLE_EQ(filter.Median(), expected) << "window " << window << " step " << i;
    }
    filter.Fill(-1.0);
    EXPECT_EQ(filter.Median(), -1.0);
    EXPECT_EQ(filter.Count(), window);
  }
}

TEST(FillDeviationStats, WindowFollowsTheRateUpToTheRing) {
  const struct {
    uint32_t rate;
    size_t kept;
  } rows[] = {{8000, 8000}, {48000, 10000}, {0, 10000}};
  for (const auto& row : rows) {
    Media::FillDeviationStats stats;
    stats.Init(row.rate);
    for (int i = 0; i < 12000; ++i) stats.Push(i < 12000 - int(row.kept) ? 1000 : 2, 0);
    EXPECT_EQ(stats.EntryCount(), row.kept) << row.rate;
    EXPECT_DOUBLE_EQ(stats.MovingMean(), 2.0) << row.rate;  // only the newest entries remain
  }
}

TEST(FillDeviationStats, OneMedianSamplePerPeriodOfFrames) {
  Media::FillDeviationStats stats;
  stats.Init(100);
  stats.Push(4, 100);  // not above the period yet
  EXPECT_EQ(stats.Median(), 0.0);
  stats.Push(4, 1);  // 101 > 100: the mean 4 is sampled once
  EXPECT_EQ(stats.TotalFrames(), 101u);
  // Ten slots: 9 zeros and one 4, median 0; five fours give the mean of 0
  // and 4, six give 4.
  for (int i = 0; i < 4; ++i) stats.Push(4, 100);
  EXPECT_EQ(stats.Median(), 4.0 / 2);
  stats.Push(4, 100);
  EXPECT_EQ(stats.Median(), 4.0);
  stats.Reset();
  EXPECT_EQ(stats.Median(), 0.0);
  EXPECT_EQ(stats.TotalFrames(), 0u);
  EXPECT_EQ(stats.MovingMean(), 0.0);
}

TEST(RealIoRatioEstimator, SlicesOpenOnOutputAndCloseAfterBoth) {
  Media::RealIoRatioEstimator est;
  est.Init(16000, 16000ull * 1000, 1600);
  EXPECT_EQ(est.SliceLength(), 1600u);
  EXPECT_EQ(est.Capacity(), 10010u);
  EXPECT_EQ(est.Ratio(), 1.0);

  EXPECT_FALSE(est.AddInput(100));   // no output yet: not counted
  EXPECT_FALSE(est.AddOutput(800));  // opens the slice
  EXPECT_FALSE(est.AddOutput(800));  // no input yet: accumulates
  EXPECT_FALSE(est.AddInput(1616));
  EXPECT_FALSE(est.AddOutput(0));
  EXPECT_TRUE(est.AddOutput(800));  // closes {1616, 1600}; 800 opens the next
  EXPECT_EQ(est.SliceCount(), 1u);
  EXPECT_DOUBLE_EQ(est.Ratio(), 1616.0 / 1600.0);
}

TEST(RealIoRatioEstimator, WindowKeepsTheNewestSlicesCoveringIt) {
  Media::RealIoRatioEstimator est;
  est.Init(100, 1000, 100);  // window 1000 frames, slices of 100
  // 30 slices at ratio 2, then 30 at ratio 1: the window forgets the first ones.
  for (int i = 0; i < 60; ++i) {
    est.AddOutput(100);
    est.AddInput(i < 30 ? 200 : 100);
    est.AddOutput(1);  // closes
  }
  EXPECT_GE(est.TotalOutput(), 1000u);
  EXPECT_LT(est.TotalOutput(), 1000u + 101u);
  // Every slice after the first holds the closing frame of the one before.
  EXPECT_DOUBLE_EQ(est.Ratio(), 100.0 / 101.0);
  est.Reset();
  EXPECT_EQ(est.Ratio(), 1.0);
  EXPECT_EQ(est.Capacity(), 20u);

  Media::RealIoRatioEstimator none;
  none.Init(5, 5000, 0);  // a rate below 10 gives slices of 0: nothing is stored
  EXPECT_EQ(none.Capacity(), 0u);
  none.AddOutput(1);
  none.AddInput(2);
  EXPECT_TRUE(none.AddOutput(1));
  EXPECT_DOUBLE_EQ(none.Ratio(), 2.0);
}

}  // namespace
