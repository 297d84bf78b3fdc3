// The interpolating frame: start-up, exact pass-through with its delay, block
// copies and history, ratio changes at once and ramped.
#include "dsp/AudioResamplerT.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ResampleTestUtil.h"
#include "dsp/AudioResamplerEngineBez3f.h"
#include "dsp/AudioResamplerEngineChb.h"
#include "dsp/AudioResamplerEngines.h"

namespace dsp {
namespace {

constexpr uint64_t kChannels = 2;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

template <class Engine>
class ResamplerFrameTest : public ::testing::Test {
 protected:
  using Resampler = AudioResamplerT<Engine>;
  static constexpr uint64_t kH = Engine::kHistoryFrames;
  static constexpr uint64_t kDelay = Engine::kHistoryFrames - Engine::kLeadFrames;
  // 1-based input frame whose consumption gives the first output.
  static constexpr uint64_t kFirstOutputInput = uint64_t(Engine::kInitialPosition);
  // Chb44 reaches the window sample at p = 0 only up to rounding.
  static constexpr bool kExactAtZero =
      !std::is_same_v<Engine, AudioResamplerEngineChb<4, 4>>;

  void SetUp() override { ASSERT_TRUE(r_.Init(1.1, 1.0, kChannels, true, 0)); }

  // Feeds one input frame with room for one output frame.
  uint64_t FeedOne(const float* frame, float* out) {
    uint64_t used = 0, done = 0;
    EXPECT_TRUE(r_.Process(frame, 1, &used, out, 1, &done));
    EXPECT_EQ(used, 1u);
    return done;
  }

  Resampler r_;
};

// Every engine whose pass-through goes through the block copy.
using CopyEngines =
    ::testing::Types<AudioResamplerEngineLin, AudioResamplerEngineBez2,
                     AudioResamplerEngineBez3, AudioResamplerEngineChb<4, 4>,
                     AudioResamplerEngineBez6, AudioResamplerEngineLg6>;
TYPED_TEST_SUITE(ResamplerFrameTest, CopyEngines);

TYPED_TEST(ResamplerFrameTest, FirstOutputIsFirstInputThenPassThrough) {
  const std::vector<float> in = test::MakeNoise(20 * kChannels, 7);
  float out[kChannels];
  for (uint64_t f = 1; f <= this->kFirstOutputInput; ++f) {
    const uint64_t done = this->FeedOne(&in[(f - 1) * kChannels], out);
    if (f < this->kFirstOutputInput) {
      EXPECT_EQ(done, 0u) << "input frame " << f;
    } else {
      ASSERT_EQ(done, 1u);
      for (uint64_t c = 0; c < kChannels; ++c) {
        if (this->kExactAtZero) {
          EXPECT_TRUE(SameBits(out[c], in[c])) << out[c] << " vs " << in[c];
        } else {
          EXPECT_NEAR(out[c], in[c], 1e-6);
        }
      }
    }
  }
  EXPECT_TRUE(this->r_.pass_through());
  EXPECT_EQ(this->r_.position(), 1.0);
  EXPECT_FALSE(this->r_.history_current());
}

TYPED_TEST(ResamplerFrameTest, PassThroughIsBitExactWithDelayInAnyBlocks) {
  const uint64_t frames = 5000;
  const std::vector<float> in = test::MakeNoise(frames * kChannels, 11);
  const uint64_t h = this->kH;
  // Short blocks go frame by frame, blocks of 2H and more are copied.
  const std::vector<uint64_t> blocks = {1, 2, 2 * h - 1, 2 * h, 64, 3, 1000, 7, 2 * h + 1, 301};
  const std::vector<float> out = test::RunBlocks(this->r_, in, kChannels, blocks);
  ASSERT_EQ(out.size() / kChannels, frames - this->kDelay);
  for (uint64_t f = 1; f < frames - this->kDelay; ++f) {
    for (uint64_t c = 0; c < kChannels; ++c) {
      ASSERT_TRUE(SameBits(out[f * kChannels + c], in[f * kChannels + c]))
          << "frame " << f << " channel " << c;
    }
  }
  EXPECT_TRUE(this->r_.pass_through());
}

TYPED_TEST(ResamplerFrameTest, BlockCopyUsesWholeBlockAndKeepsHistory) {
  const std::vector<float> in = test::MakeNoise(400 * kChannels, 3);
  std::vector<float> out(400 * kChannels);
  uint64_t used = 0, done = 0;
  // Start-up: through the windows, into pass-through.
  this->r_.Process(in.data(), 10, &used, out.data(), 400, &done);
  ASSERT_EQ(used, 10u);
  ASSERT_EQ(done, 10u - this->kDelay);
  ASSERT_TRUE(this->r_.pass_through());

  const uint64_t m = 2 * this->kH;
  this->r_.Process(in.data() + 10 * kChannels, 300, &used, out.data(), m, &done);
  EXPECT_EQ(used, m);
  EXPECT_EQ(done, m);
  EXPECT_TRUE(this->r_.history_current());
  // The output continues the delayed input: frames 10 - D ...
  for (uint64_t f = 0; f < m; ++f) {
    for (uint64_t c = 0; c < kChannels; ++c) {
      EXPECT_TRUE(SameBits(out[f * kChannels + c], in[(10 - this->kDelay + f) * kChannels + c]));
    }
  }
}

TYPED_TEST(ResamplerFrameTest, NoInputGivesNothing) {
  float out[8 * kChannels];
  uint64_t used = 9, done = 9;
  EXPECT_TRUE(this->r_.Process(nullptr, 0, &used, out, 8, &done));
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(done, 0u);
  // Not even when the position would allow output without input.
  this->r_.SetIoRatio(0.25, 0);
  const std::vector<float> in = test::MakeNoise(10 * kChannels, 5);
  this->r_.Process(in.data(), 10, &used, out, 8, &done);
  ASSERT_GT(done, 0u);
  EXPECT_TRUE(this->r_.Process(in.data(), 0, &used, out, 8, &done));
  EXPECT_EQ(done, 0u);
}

TYPED_TEST(ResamplerFrameTest, ClearInPassThroughKeepsItAndTheHistory) {
  const std::vector<float> in = test::MakeNoise(100 * kChannels, 9);
  std::vector<float> out(100 * kChannels);
  uint64_t used = 0, done = 0;
  this->r_.Process(in.data(), 100, &used, out.data(), 100, &done);
  this->r_.Process(in.data(), 100, &used, out.data(), 100, &done);  // block copy
  ASSERT_TRUE(this->r_.pass_through());
  ASSERT_TRUE(this->r_.history_current());
  this->r_.Clear();
  EXPECT_TRUE(this->r_.pass_through());
  EXPECT_TRUE(this->r_.history_current());
  EXPECT_EQ(this->r_.position(), TypeParam::kInitialPosition);
  EXPECT_EQ(this->r_.Value0(0), 0.0f);
}

TYPED_TEST(ResamplerFrameTest, PassThroughKeptOrEndedBySetIoRatio) {
  const std::vector<float> in = test::MakeNoise(20 * kChannels, 1);
  std::vector<float> out(40 * kChannels);
  uint64_t used = 0, done = 0;
  auto enter = [&] {
    this->r_.Init(1.1, 1.0, kChannels, true, 0);
    this->r_.SetIoRatio(1.0, 0);
    this->r_.Process(in.data(), 20, &used, out.data(), 40, &done);
    ASSERT_TRUE(this->r_.pass_through());
  };
  enter();
  this->r_.SetIoRatio(1.0, 0);
  EXPECT_TRUE(this->r_.pass_through());
  this->r_.SetIoRatio(1.0, 32);  // a ramp from 1.0 to 1.0 has step 0
  EXPECT_TRUE(this->r_.pass_through());
  EXPECT_EQ(this->r_.ratio_step(), 0.0);
  this->r_.SetIoRatio(1.001, 0);
  EXPECT_FALSE(this->r_.pass_through());
  enter();
  this->r_.SetIoRatio(1.2, 32);
  EXPECT_FALSE(this->r_.pass_through());
  EXPECT_EQ(this->r_.ratio(), 1.0);  // the ramp starts with the next output
}

// Ramps: the ratio moves by (r - ratio) / n per output frame, ends exactly on
// r after n frames (n + 1 when rounding leaves it short) and never overshoots.
TYPED_TEST(ResamplerFrameTest, RampEndsExactlyOnTarget) {
  struct Row {
    double from, to;
    uint64_t n;
  };
  const Row rows[] = {{1.0, 2.0, 10}, {1.0, 0.7, 3}, {1.5, 1.0001, 32},
                      {0.9, 1.1, 7},  {1.0, 1.0003, 32}, {2.0, 0.5, 1}};
  const std::vector<float> in = test::MakeNoise(4000 * kChannels, 2);
  for (const Row& row : rows) {
    this->r_.Init(1.1, 1.0, kChannels, true, 0);
    this->r_.SetIoRatio(row.from, 0);
    float out[kChannels];
    uint64_t pos = 0, used = 0, done = 0;
    auto one_output = [&] {
      do {
        this->r_.Process(in.data() + pos * kChannels, 4000 - pos, &used, out, 1, &done);
        pos += used;
      } while (done == 0);
    };
    one_output();
    this->r_.SetIoRatio(row.to, row.n);
    EXPECT_EQ(this->r_.ratio(), row.from);
    const double step = (row.to - row.from) / double(row.n);
    EXPECT_EQ(this->r_.ratio_step(), step);
    uint64_t frames = 0;
    while (this->r_.ratio() != row.to && frames < row.n + 5) {
      one_output();
      ++frames;
      if (row.to > row.from) {
        EXPECT_LE(this->r_.ratio(), row.to);
      } else {
        EXPECT_GE(this->r_.ratio(), row.to);
      }
    }
    EXPECT_EQ(this->r_.ratio(), row.to);
    EXPECT_TRUE(frames == row.n || frames == row.n + 1) << frames << " for n " << row.n;
    EXPECT_EQ(this->r_.ratio_step(), 0.0);
  }
}

// Where the interpolating runs meet the block copies, the signal goes on
// without a jump: leaving pass-through resumes right after the last copied
// frame, and the ratio's drift at 1.0 lands on an input sample again.
TYPED_TEST(ResamplerFrameTest, LeavingAndReenteringPassThroughIsSeamless) {
  const double freq = 0.01;
  const uint64_t frames = 60000;
  const std::vector<float> in = test::MakeSines(frames, {freq, freq}, {0.5, 0.5});
  std::vector<float> out;
  uint64_t pos = 0;
  auto run = [&](uint64_t n, uint64_t block) {
    const std::vector<float> part(in.begin() + int64_t(pos * kChannels),
                                  in.begin() + int64_t((pos + n) * kChannels));
    const std::vector<float> o = test::RunBlocks(this->r_, part, kChannels, {block});
    out.insert(out.end(), o.begin(), o.end());
    pos += n;
  };
  run(2000, 256);  // block copies
  ASSERT_TRUE(this->r_.history_current());
  this->r_.SetIoRatio(1.001, 0);
  ASSERT_FALSE(this->r_.pass_through());
  run(3000, 256);
  this->r_.SetIoRatio(0.999, 32);
  run(3000, 5);
  this->r_.SetIoRatio(1.0, 0);
  run(frames - pos, 256);  // drifts back to an input sample within 50000 frames
  EXPECT_TRUE(this->r_.pass_through());

  // No step larger than the sine's steepest one (2 pi f A per frame, a
  // little more at ratios above 1).
  const double max_step = 2.0 * std::numbers::pi * freq * 0.5 * 1.002 + 1e-4;
  for (uint64_t f = 1; f < out.size() / kChannels; ++f) {
    ASSERT_LE(std::fabs(out[f * kChannels] - out[(f - 1) * kChannels]), max_step)
        << "output frame " << f;
  }
  // Back in pass-through, the output is the input exactly, at an integer lag.
  const uint64_t n_out = out.size() / kChannels;
  const float last = out[(n_out - 1) * kChannels];
  int64_t lag = -1;
  for (uint64_t k = frames; k-- > frames - 50;) {
    if (SameBits(in[k * kChannels], last)) {
      lag = int64_t(k) - int64_t(n_out - 1);
      break;
    }
  }
  ASSERT_GE(lag, 0);
  for (uint64_t f = n_out - 100; f < n_out; ++f) {
    EXPECT_TRUE(SameBits(out[f * kChannels + 1], in[(f + uint64_t(lag)) * kChannels + 1]));
  }
}

TEST(ResamplerFrame, InitReportsTheVariableRateFlag) {
  AudioResamplerT<AudioResamplerEngineBez6> r;
  EXPECT_FALSE(r.Init(48000, 44100, 2, false, 4));
  EXPECT_EQ(r.channels(), 2u);
  EXPECT_EQ(r.position(), 4.0);
  EXPECT_TRUE(r.Init(1.1, 1.0, 3, true, 0));
  EXPECT_EQ(r.channels(), 3u);
}

// On a straight line the linear engine is exact, so output values are the
// read positions themselves.
TEST(ResamplerFrame, RatiosTwoAndHalfOnARamp) {
  struct Row {
    double ratio;
    uint64_t inputs;
    uint64_t outputs;
    double spacing;
  };
  const Row rows[] = {{2.0, 401, 200, 2.0}, {0.5, 201, 399, 0.5}, {1.25, 501, 400, 1.25}};
  for (const Row& row : rows) {
    AudioResamplerT<AudioResamplerEngineLin> r;
    r.Init(1.1, 1.0, 1, true, 0);
    r.SetIoRatio(row.ratio, 0);
    std::vector<float> in(row.inputs);
    for (uint64_t k = 0; k < row.inputs; ++k) in[k] = float(k);
    std::vector<float> out(2 * row.inputs + 16);
    uint64_t used = 0, done = 0;
    r.Process(in.data(), row.inputs, &used, out.data(), out.size(), &done);
    EXPECT_EQ(used, row.inputs);
    EXPECT_EQ(done, row.outputs) << "ratio " << row.ratio;
    for (uint64_t k = 0; k < done; ++k) {
      EXPECT_FLOAT_EQ(out[k], float(double(k) * row.spacing)) << "ratio " << row.ratio << " k " << k;
    }
  }
}

// The position advances with the ratio from before each ramp step.
TEST(ResamplerFrame, RampedPositionsOnARamp) {
  AudioResamplerT<AudioResamplerEngineLin> r;
  r.Init(1.1, 1.0, 1, true, 0);
  r.SetIoRatio(1.5, 0);
  std::vector<float> in(400);
  for (uint64_t k = 0; k < in.size(); ++k) in[k] = float(k);
  std::vector<float> out(400);
  uint64_t used = 0, done = 0;
  r.Process(in.data(), 1, &used, out.data(), 1, &done);
  r.Process(in.data() + 1, 1, &used, out.data(), 1, &done);  // first output: 0
  ASSERT_EQ(done, 1u);
  r.SetIoRatio(0.5, 8);
  r.Process(in.data() + 2, 398, &used, out.data(), 40, &done);
  ASSERT_EQ(done, 40u);
  // The first of these outputs was placed by the step taken before the ramp.
  double expected = 1.5, ratio = 1.5;
  const double step = (0.5 - 1.5) / 8;
  for (uint64_t k = 0; k < done; ++k) {
    if (k > 0) {
      expected += ratio;
      if (ratio != 0.5) {
        ratio += step;
        if (ratio <= 0.5) ratio = 0.5;
      }
    }
    EXPECT_NEAR(out[k], expected, 1e-4) << k;
  }
}

// Bez3f has no block copy: pass-through always goes through its filter.
TEST(ResamplerFrame, Bez3fPassThroughGoesThroughTheFilter) {
  AudioResamplerT<AudioResamplerEngineBez3f> r;
  r.Init(1.1, 1.0, 2, true, 0);
  const float c = 0.25f;
  std::vector<float> in(600 * 2, c);
  const std::vector<float> out = test::RunBlocks(r, in, 2, {300, 1, 17});
  ASSERT_TRUE(r.pass_through());
  EXPECT_FALSE(r.history_current());
  ASSERT_EQ(out.size(), 598u * 2);
  EXPECT_EQ(out.back(), float(double(c) * 8205.0 / 8192.0));
}

}  // namespace
}  // namespace dsp
