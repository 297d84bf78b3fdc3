// The direct resampler over soxr, at fixed and variable ratios.
#include "dsp/AudioResamplerSoxr.h"

#include <gtest/gtest.h>

#include "ResampleTestUtil.h"

namespace dsp {
namespace {

constexpr double kF = 1000.0 / 48000.0;

std::vector<float> Stereo(uint64_t frames) {
  return test::MakeSines(frames, {kF, kF}, {0.5, 0.5});
}

TEST(AudioResamplerSoxr, WithoutHandle) {
  AudioResamplerSoxr r;
  float in[4] = {}, out[4] = {};
  uint64_t used = 9, done = 9;
  EXPECT_FALSE(r.Process(in, 2, &used, out, 2, &done));
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(done, 0u);
  r.SetIoRatio(2.0, 0);  // nothing to do, no crash
  r.Clear();
  EXPECT_FALSE(r.Init(48000, 0, 2, false, 4));  // soxr refuses
  EXPECT_FALSE(r.is_open());
  // soxr would accept no channels and crash in its first process call.
  EXPECT_FALSE(r.Init(1.1, 1.0, 0, true, 0));
  EXPECT_FALSE(r.is_open());
  EXPECT_FALSE(r.Process(in, 2, &used, out, 2, &done));
}

// As the stretch buffers use it: rates 1.1 and 1.0, variable rate, ratio
// set to 1.0 by Init and then moved.
TEST(AudioResamplerSoxr, VariableRatioFollowsSetIoRatio) {
  struct Row {
    double ratio;
    uint64_t ramp;
  };
  const Row rows[] = {{1.0, 0}, {2.0, 0}, {0.5, 0}, {1.001, 32}, {0.97, 32}};
  for (const Row& row : rows) {
    AudioResamplerSoxr r;
    ASSERT_TRUE(r.Init(1.1, 1.0, 2, true, 0));
    r.SetIoRatio(row.ratio, row.ramp);
    const std::vector<float> in = Stereo(48000);
    const std::vector<float> out = test::RunBlocks(r, in, 2, {480});
    const double frames = double(out.size() / 2);
    // soxr holds back its filter delay, a few hundred frames at most.
    EXPECT_NEAR(frames, 48000 / row.ratio, 600) << "ratio " << row.ratio;
    const std::vector<double> x = test::Channel(out, 2, 0, 2000);
    EXPECT_NEAR(test::ZeroCrossingFrequency(x) / (kF * row.ratio), 1.0, 1e-5);
    EXPECT_NEAR(test::FitSine(x, kF * row.ratio).amplitude, 0.5, 0.005);
  }
}

// soxr_clear returns to the creation rates' ratio (1.1); the resampler puts
// its last ratio back.
TEST(AudioResamplerSoxr, ClearKeepsTheLastRatio) {
  AudioResamplerSoxr r;
  ASSERT_TRUE(r.Init(1.1, 1.0, 2, true, 0));
  r.SetIoRatio(0.5, 0);
  const std::vector<float> in = Stereo(24000);
  test::RunBlocks(r, in, 2, {480});
  r.Clear();
  const std::vector<float> out = test::RunBlocks(r, in, 2, {480});
  EXPECT_NEAR(double(out.size() / 2), 48000.0, 600);
}

TEST(AudioResamplerSoxr, FixedRates) {
  AudioResamplerSoxr r;
  ASSERT_TRUE(r.Init(48000, 44100, 2, false, 4));
  r.SetIoRatio(2.0, 0);  // refused by soxr in fixed-rate mode; stays 48000/44100
  const std::vector<float> in = Stereo(48000);
  const std::vector<float> out = test::RunBlocks(r, in, 2, {1024});
  EXPECT_NEAR(double(out.size() / 2), 44100.0, 1000);  // less the filter delay
  const double f_out = 1000.0 / 44100.0;
  const std::vector<double> x = test::Channel(out, 2, 1, 2000);
  EXPECT_NEAR(test::ZeroCrossingFrequency(x) / f_out, 1.0, 1e-5);
  EXPECT_NEAR(test::Db(test::FitSine(x, f_out).amplitude / 0.5), 0.0, 0.05);
}

TEST(AudioResamplerSoxr, SameInputSameOutput) {
  const std::vector<float> in = Stereo(9600);
  std::vector<float> outs[2];
  for (auto& out : outs) {
    AudioResamplerSoxr r;
    ASSERT_TRUE(r.Init(1.1, 1.0, 2, true, 0));
    r.SetIoRatio(1.003, 32);
    out = test::RunBlocks(r, in, 2, {480, 13});
  }
  EXPECT_EQ(outs[0], outs[1]);
}

// A call without input frames, with or without an input pointer, gives no
// output and leaves the stream as it was: the output of a run with such
// calls between its blocks equals that of a run without them.
TEST(AudioResamplerSoxr, NoInputProducesNothingAndChangesNothing) {
  const std::vector<float> in = Stereo(4800);
  std::vector<float> plain;
  std::vector<float> interrupted;
  for (bool interrupt : {false, true}) {
    AudioResamplerSoxr r;
    ASSERT_TRUE(r.Init(1.1, 1.0, 2, true, 0));
    r.SetIoRatio(1.003, 0);
    std::vector<float>& out = interrupt ? interrupted : plain;
    std::vector<float> block(2 * 2048);
    for (uint64_t at = 0; at < 4800; at += 480) {
      if (interrupt) {
        for (const float* input : {static_cast<const float*>(nullptr), in.data() + 2 * at}) {
          uint64_t used = 9, done = 9;
          EXPECT_TRUE(r.Process(input, 0, &used, block.data(), 2048, &done));
          EXPECT_EQ(used, 0u);
          EXPECT_EQ(done, 0u) << "output without input at frame " << at;
        }
      }
      uint64_t used = 0, done = 0;
      ASSERT_TRUE(r.Process(in.data() + 2 * at, 480, &used, block.data(), 2048, &done));
      ASSERT_EQ(used, 480u);
      out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * done));
    }
  }
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(interrupted, plain);
}

}  // namespace
}  // namespace dsp
