/*
 * Checks the conversions between decibels and linear gain in both directions, the -740 dB floor
 * that zero and negative levels fall to, and the scaled absolute peak of a sample run.
 */
#include "dsp/LevelTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dsp {
namespace {

TEST(LevelTools, DbAndGainBothWays) {
  struct Row { double db; double gain; };
  const Row rows[] = {{0, 1.0},       {-6, 0.501187},  {6, 1.995262},  {-20, 0.1},
                      {-40, 0.01},    {-45, 0.0056234}, {-50, 0.0031623}, {-52, 0.0025119},
                      {-60, 0.001},   {20, 10.0},      {-130, 3.16228e-7}};
  for (const Row& r : rows) {
    // The tolerance scales with the gain; a fixed one would say nothing about the row at
    // 3.16228e-7.
    EXPECT_NEAR(DbToGain(r.db), r.gain, r.gain * 1e-5) << r.db;
    EXPECT_NEAR(DbToGainF(float(r.db)), float(r.gain), r.gain * 1e-5) << r.db;
    EXPECT_NEAR(LevelToDb(float(r.gain)), r.db, 1e-3) << r.db;
    EXPECT_NEAR(LevelToDb(DbToGainF(float(r.db))), r.db, 1e-4) << r.db;
  }
  EXPECT_EQ(DbToGain(0), 1.0);
  EXPECT_EQ(DbToGainF(0), 1.0f);
  EXPECT_EQ(LevelToDb(1.0f), 0.0f);
}

TEST(LevelTools, SilenceLevels) {
  EXPECT_EQ(LevelToDb(0.0f), -740.0f);
  EXPECT_EQ(LevelToDb(-0.5f), -740.0f);
  EXPECT_EQ(LevelToDb(-0.0f), -740.0f);
  EXPECT_EQ(LevelToDb(-std::numeric_limits<float>::infinity()), -740.0f);
  EXPECT_EQ(kSilenceDb, -740.0f);
}

TEST(LevelTools, PeakLevel) {
  const float a[2] = {-0.5f, 0.25f};
  // The larger magnitude is 0.5, and times the factor 2 it gives 1.0; an empty run gives 0, even
  // with a null pointer.
  EXPECT_EQ(PeakLevel(a, 2, 2.0f), 1.0f);
  EXPECT_EQ(PeakLevel(a, 0, 2.0f), 0.0f);
  EXPECT_EQ(PeakLevel(nullptr, 0, 1.0f), 0.0f);
  const float b[4] = {0.1f, -0.9f, 0.3f, 0.89f};
  EXPECT_EQ(PeakLevel(b, 4, 1.0f), 0.9f);
  const float c[2] = {-0.0f, 0.0f};
  EXPECT_EQ(PeakLevel(c, 2, 1.0f), 0.0f);
}

}  // namespace
}  // namespace dsp
