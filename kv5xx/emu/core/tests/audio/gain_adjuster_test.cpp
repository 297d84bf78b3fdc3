// The ramped gain: unchanged samples at gain 1, a fall of 1/6000 per sample
// to the target of -6 dB where it stays, and the way back that ends exactly
// at 1; in-place and separate output alike.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kv5xx/emu/core/GainAdjuster.h"

namespace {

using VtlClient::GainAdjuster;

std::vector<float> Ones(size_t n) { return std::vector<float>(n, 1.0f); }

TEST(GainAdjuster, AFreshAdjusterLeavesSamplesAsTheyAre) {
  GainAdjuster gain;
  std::vector<float> in = {0.5f, -0.25f, 1.0f, -1.0f, 0.0f};
  std::vector<float> out(in.size(), 9.0f);
  gain.Process(in.data(), out.data(), in.size());
  EXPECT_EQ(out, in);
  EXPECT_EQ(gain.GetCurrentGain(), 1.0f);
  EXPECT_EQ(GainAdjuster::kDefaultStep, 1.0f / 6000.0f);
}

TEST(GainAdjuster, MinusSixDbFallsByOneSixThousandthPerSampleAndStays) {
  GainAdjuster gain;
  const float target = gain.SetGainDb(-6.0f);
  EXPECT_FLOAT_EQ(target, std::pow(10.0f, -0.3f));
  EXPECT_EQ(gain.GetCurrentGain(), 1.0f) << "the current gain moves only in Process";

  // Blocks of 160 samples, in place, as the tick runs it.
  std::vector<float> all;
  for (int block = 0; block < 25; ++block) {
    std::vector<float> samples = Ones(160);
    gain.Process(samples.data(), samples.data(), samples.size());
    all.insert(all.end(), samples.begin(), samples.end());
  }
  float expected = 1.0f;
  size_t reached = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (reached == 0) {
      expected -= GainAdjuster::kDefaultStep;
      if (expected <= target) {
        expected = target;
        reached = i;
      }
    }
    ASSERT_EQ(all[i], expected) << "sample " << i;
  }
  // (1 - 0.50119) * 6000 samples of ramp, in float steps.
  EXPECT_EQ(reached, 2993u);  // float steps add up a little short of the exact 2992.9
  EXPECT_EQ(all.back(), target);
  EXPECT_EQ(gain.GetCurrentGain(), target);
}

TEST(GainAdjuster, ZeroDbRampsBackAndEndsExactlyAtOne) {
  GainAdjuster gain;
  gain.SetGainDb(-20.0f);
  std::vector<float> samples = Ones(8000);
  gain.Process(samples.data(), samples.data(), samples.size());
  ASSERT_FLOAT_EQ(gain.GetCurrentGain(), 0.1f);

  gain.SetGainDb(0.0f);
  std::vector<float> in = Ones(6000);
  std::vector<float> out(in.size());
  gain.Process(in.data(), out.data(), in.size());
  EXPECT_EQ(in, Ones(6000)) << "the input is not touched";
  for (size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i], out[i - 1]) << i;
  EXPECT_GT(out[0], 0.1f);
  EXPECT_LT(out[0], 0.1f + 2 * GainAdjuster::kDefaultStep);
  EXPECT_EQ(out.back(), 1.0f);
  EXPECT_EQ(gain.GetCurrentGain(), 1.0f);
}

}  // namespace
