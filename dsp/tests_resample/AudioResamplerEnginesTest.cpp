// The interpolation engines on their own: values at p = 0, straight lines and
// constants, the Chebyshev fit against Lagrange, the oversampling filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ResampleTestUtil.h"
#include "dsp/ApproximatingPolynom.h"
#include "dsp/AudioResamplerEngineBez3f.h"
#include "dsp/AudioResamplerEngineChb.h"
#include "dsp/AudioResamplerEngines.h"
#include "dsp/ResamplerX4.h"

namespace dsp {
namespace {

using Chb44 = AudioResamplerEngineChb<4, 4>;

template <class Engine>
constexpr int WindowSize() {
  // The engine's history plus the newest sample: 2, 4 or 6 for the engines in this suite.
  return Engine::kHistoryFrames + 1;
}

template <class Engine>
void Fill(Engine& e, const std::vector<float>& window) {
  // Zero first, then push oldest to newest. With exactly WindowSize samples, w[0] ends as the
  // oldest sample of the engine's window and nothing from earlier use remains.
  e.Zero();
  for (float x : window) e.Push(x);
}

// Position 0 of the window (index of the older central sample).
template <class Engine>
constexpr int CentralIndex() {
  // Sizes 2, 4 and 6 give 0, 1 and 2, so equally many samples lie on each side of the interval
  // being interpolated. Position p runs from this sample (0) towards the next one (1).
  return WindowSize<Engine>() == 2 ? 0 : WindowSize<Engine>() == 4 ? 1 : 2;
}

template <class Engine>
class EngineTest : public ::testing::Test {};

using ShapeEngines =
    ::testing::Types<AudioResamplerEngineLin, AudioResamplerEngineBez2, AudioResamplerEngineBez3,
                     Chb44, AudioResamplerEngineBez6, AudioResamplerEngineLg6>;
// Each TYPED_TEST below runs once per listed engine. Bez3f is not in the list because its
// oversampling filter scales even a constant, so it would not return the central sample; it has
// its own test further down.
TYPED_TEST_SUITE(EngineTest, ShapeEngines);

TYPED_TEST(EngineTest, ValueAtZeroIsTheCentralSample) {
  const std::vector<float> noise = test::MakeNoise(6 * 50, 4);
  // Chb44 and Lg6 are allowed rounding error in ValueAt(0.0), while the other engines must return
  // the sample exactly. Value0 must be exact for all of them.
  const bool exact = !std::is_same_v<TypeParam, Chb44> &&
                     !std::is_same_v<TypeParam, AudioResamplerEngineLg6>;
  for (int row = 0; row < 50; ++row) {
    // Rows start six samples apart, the widest window in the suite; narrower engines use only the
    // first samples of their row.
    std::vector<float> w(noise.begin() + row * 6, noise.begin() + row * 6 + WindowSize<TypeParam>());
    TypeParam e;
    Fill(e, w);
    const float central = w[CentralIndex<TypeParam>()];
    EXPECT_EQ(e.Value0(), central);
    if (exact) {
      EXPECT_EQ(e.ValueAt(0.0), central);
    } else {
      EXPECT_NEAR(e.ValueAt(0.0), central, 2e-6f);  // a few float steps
    }
  }
}

TYPED_TEST(EngineTest, StraightLinesAndConstantsAreReproduced) {
  struct Line {
    float a, b;
  };
  const Line lines[] = {{0.0f, 0.0f}, {0.3f, 0.0f}, {-0.7f, 0.0f}, {0.1f, 0.05f}, {0.5f, -0.125f}};
  for (const Line& line : lines) {
    std::vector<float> w;
    for (int t = 0; t < WindowSize<TypeParam>(); ++t) w.push_back(line.a + line.b * float(t));
    TypeParam e;
    Fill(e, w);
    // 1/64 is exact in binary, so p takes 64 values without drift and stops at 63/64.
    for (double p = 0.0; p < 1.0; p += 1.0 / 64) {
      const double expected = line.a + line.b * (CentralIndex<TypeParam>() + p);
      EXPECT_NEAR(e.ValueAt(p), expected, 2e-6) << "a " << line.a << " b " << line.b << " p " << p;
    }
  }
}

TEST(ChebyshevBasis, ValuesAndOrthonormality) {
  const lsq::ChebyshevBasis<float, 4, 4> basis;
  EXPECT_NEAR(basis.p[2].alpha, 0.559017, 1e-6);
  EXPECT_NEAR(basis.p[2].beta, 1.25, 1e-12);
  EXPECT_NEAR(basis.p[3].alpha, 0.745356, 1e-6);
  EXPECT_NEAR(basis.p[3].beta, 1.333333, 1e-6);
  // Coefficients in rising powers of t, while v holds the values at t = 0..3. For p[2], 0.5 - 1.5
  // t + 0.5 t² gives 0.5, -0.5, -0.5, 0.5, whose squares sum to 1.
  const float a2[] = {0.5f, -1.5f, 0.5f, 0.0f};
  const float a3[] = {-0.2236069f, 3.5031734f, -3.3541019f, 0.7453560f};
  const float v3[] = {-0.2236069f, 0.6708204f, -0.6708204f, 0.2236069f};
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(basis.p[2].a[j], a2[j], 1e-6);
    EXPECT_NEAR(basis.p[3].a[j], a3[j], 1e-6);
    EXPECT_NEAR(basis.p[3].v[j], v3[j], 1e-6);
    EXPECT_EQ(basis.p[0].v[j], 0.5f);
  }
  // The dot product over the four sample positions must be 1 for a polynomial with itself and 0
  // for two different ones. With such a basis each fitted coefficient is a dot product of its own,
  // and dropping terms leaves the others unchanged.
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) {
      double dot = 0.0;
      for (int t = 0; t < 4; ++t) dot += double(basis.p[i].v[t]) * basis.p[k].v[t];
      EXPECT_NEAR(dot, i == k ? 1.0 : 0.0, 1e-6) << i << "," << k;
    }
  }
}

// Only one polynomial of degree three or less passes through four given points, so the four-term
// fit and the Lagrange form must agree everywhere, not just at the samples.
TEST(ApproximatingPolynom, FourTermsIsCubicLagrange) {
  const lsq::ChebyshevBasis<float, 4, 4> basis;
  lsq::ApproximatingPolynom<float, 4, 4> poly(basis);
  EXPECT_EQ(poly.Evaluate(1.5f), 0.0f);  // nothing fitted yet
  const std::vector<float> noise = test::MakeNoise(4 * 20, 8);
  for (int row = 0; row < 20; ++row) {
    const float* s = noise.data() + row * 4;
    poly.Fit(s, 0);  // out of range: all four terms
    EXPECT_EQ(poly.terms(), 4u);
    for (float x = 0.0f; x <= 3.0f; x += 0.125f) {
      double lagrange = 0.0;
      for (int i = 0; i < 4; ++i) {
        // The weight of sample i: 1 at x = i and 0 at the other three sample positions.
        double l = 1.0;
        for (int k = 0; k < 4; ++k) {
          if (k != i) l *= (x - k) / double(i - k);
        }
        lagrange += s[i] * l;
      }
      EXPECT_NEAR(poly.Evaluate(x), lagrange, 3e-6) << "x " << x;
    }
  }
}

TEST(ApproximatingPolynom, FewerTermsAndMissingSamples) {
  const lsq::ChebyshevBasis<float, 4, 4> basis;
  lsq::ApproximatingPolynom<float, 4, 4> poly(basis);
  const float s[] = {1.0f, 2.0f, 4.0f, 3.0f};
  poly.Fit(s, 1);  // the mean
  EXPECT_NEAR(poly.Evaluate(2.7f), 2.5f, 1e-6);
  // The slope is the sum of (t - 1.5)(s - 2.5), which is 4, divided by the sum of (t - 1.5)²,
  // which is 5. That gives 0.8, and 2.5 - 1.2 = 1.3 at t = 0.
  poly.Fit(s, 2);  // the least-squares line: 2.5 + 0.8 (t - 1.5)
  EXPECT_NEAR(poly.Evaluate(0.0f), 1.3f, 1e-6);
  EXPECT_NEAR(poly.Evaluate(3.0f), 3.7f, 1e-6);
  EXPECT_THROW(poly.Fit(nullptr, 4), std::invalid_argument);
}

TEST(Chb44Engine, CopiesFitOnTheirOwnBasis) {
  auto original = std::make_unique<Chb44>();
  Fill(*original, {0.1f, -0.2f, 0.4f, 0.3f});
  const float before = original->ValueAt(0.37);
  Chb44 copy(*original);
  Chb44 assigned;
  assigned = *original;
  // The original is destroyed before its copies are used, so a copy still pointing at the
  // original's basis would read freed memory here.
  original.reset();
  EXPECT_EQ(copy.ValueAt(0.37), before);
  EXPECT_EQ(assigned.ValueAt(0.37), before);
  copy.Push(0.0f);  // refits on the copy's basis
  EXPECT_TRUE(std::isfinite(copy.ValueAt(0.5)));
}

TEST(ResamplerX4, ConstantInputGivesTheFilterGains) {
  ResamplerX4 filter;
  const double c = 0.6;
  double out[4] = {};
  // Repeated pushes fill the filter's ring with the constant, so the outputs depend only on the
  // gain of each of the four phases.
  for (int k = 0; k < 20; ++k) filter.Push(c, out);
  // The expected value passes through float because the comparison is exact. For 0.6 the outer
  // phases give about 0.60095 and the inner ones about 0.58381.
  EXPECT_EQ(out[0], double(float(c * 8205.0 / 8192.0)));
  EXPECT_EQ(out[1], double(float(c * 7971.0 / 8192.0)));
  EXPECT_EQ(out[2], double(float(c * 7971.0 / 8192.0)));
  EXPECT_EQ(out[3], double(float(c * 8205.0 / 8192.0)));
  // Copied while the ring is still full. The copy must go on giving the settled output, while the
  // reset filter must give exactly 0 for a zero input.
  ResamplerX4 copy(filter);
  filter.Reset();
  double out2[4];
  copy.Push(c, out2);  // the copy has its own ring
  EXPECT_EQ(out2[0], out[0]);
  filter.Push(0.0, out2);
  EXPECT_EQ(out2[0], 0.0);
}

TEST(Bez3fEngine, ConstantInput) {
  AudioResamplerEngineBez3f e;
  e.Zero();
  const float c = -0.4f;
  for (int k = 0; k < 20; ++k) e.Push(c);
  const double g0 = double(float(double(c) * 8205.0 / 8192.0));
  const double g1 = double(float(double(c) * 7971.0 / 8192.0));
  for (int k = 0; k < 8; ++k) {
    // The eight stored values are two groups of four phases, so the outer gain recurs at k = 0, 3,
    // 4 and 7.
    EXPECT_EQ(e.oversampled(k), (k % 4 == 0 || k % 4 == 3) ? g0 : g1) << k;
  }
  EXPECT_EQ(e.Value0(), float(g0));
  for (double p = 0.0; p < 1.0; p += 1.0 / 32) {
    const float v = e.ValueAt(p);
    // The Bezier segments over the rippled values overshoot them slightly.
    EXPECT_GE(v, float(g0) - 2e-3f);
    // As c is negative, g0 (about -0.4006) is the lower bound and g1 (about -0.3892) the upper
    // one. A positive constant would swap the two.
    EXPECT_LE(v, float(g1) + 2e-3f);
  }
}

// Upsampling by four: four outputs per input, all on the fitted curve.
TEST(Bez6Engine, UpsamplingByFour) {
  AudioResamplerT<AudioResamplerEngineBez6> r;
  r.Init(1.1, 1.0, 1, true, 0);
  // The ratio is input frames per output frame, so each output advances a quarter of an input
  // sample.
  r.SetIoRatio(0.25, 0);
  std::vector<float> in(100);
  for (size_t k = 0; k < in.size(); ++k) in[k] = 0.01f * float(k);
  std::vector<float> out(500);
  uint64_t used = 0, done = 0;
  r.Process(in.data(), in.size(), &used, out.data(), out.size(), &done);
  EXPECT_EQ(used, 100u);
  // This is 385. The last output, number 384, lies at input position 96, the last sample with the
  // three later ones its window needs. The output has room for 500, so it is the input that ends
  // the call.
  EXPECT_EQ(done, 4u * (100 - 3) - 3);
  // From output 8 on the six-sample window holds only the ramp.
  for (uint64_t k = 8; k < done; ++k) EXPECT_NEAR(out[k], 0.0025 * double(k), 1e-6) << k;
}

}  // namespace
}  // namespace dsp

namespace dsp {
namespace {

// Compares bit patterns, so 0.0 and -0.0 differ and a NaN equals an identical NaN, unlike with ==.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// The two-channel state of Bez6 computes each lane exactly as the
// one-channel state does.
TEST(Bez6Engine, PairLanesEqualSingleChannels) {
  using Pair = AudioResamplerEngineBez6::Pair;
  // Two interleaved channels of 400 frames. Comparison starts with the first push, so windows
  // still partly zero are covered too.
  const std::vector<float> noise = test::MakeNoise(2 * 400, 12);
  AudioResamplerEngineBez6 left, right;
  Pair pair;
  left.Zero();
  right.Zero();
  pair.Zero();
  for (int k = 0; k < 400; ++k) {
    const float l = noise[2 * k], r = noise[2 * k + 1];
    left.Push(l);
    right.Push(r);
    pair.Push(resampler_detail::Float2{l, r});
    ASSERT_TRUE(SameBits(pair.Value0()[0], left.Value0()));
    for (double p : {0.0, 0.001, 0.25, 0.5, 0.7071, 0.999}) {
      const resampler_detail::Float2 v = pair.ValueAt(p);
      ASSERT_TRUE(SameBits(v[0], left.ValueAt(p))) << k << " p " << p;
      ASSERT_TRUE(SameBits(v[1], right.ValueAt(p))) << k << " p " << p;
    }
  }
}

// Every channel count gives each channel the output it would get alone.
TEST(ResamplerFrameChannels, ChannelsAreIndependent) {
  const uint64_t frames = 3000;
  for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
    for (uint64_t channels : {1u, 2u, 3u, 5u}) {
      const std::vector<float> in = test::MakeNoise(frames * channels, 21);
      auto multi = CreateAudioResamplerDirect(code);
      multi->Init(1.1, 1.0, channels, true, 0);
      multi->SetIoRatio(0.77, 0);
      // The mono runs below use the same Init arguments, ratio and block size, because the outputs
      // are compared bit for bit.
      const std::vector<float> out = test::RunBlocks(*multi, in, channels, {333});
      for (uint64_t c = 0; c < channels; ++c) {
        std::vector<float> mono_in(frames);
        // Samples are interleaved: with 3 channels, frame 10 of channel 2 is at index 32.
        for (uint64_t f = 0; f < frames; ++f) mono_in[f] = in[f * channels + c];
        auto mono = CreateAudioResamplerDirect(code);
        mono->Init(1.1, 1.0, 1, true, 0);
        mono->SetIoRatio(0.77, 0);
        const std::vector<float> mono_out = test::RunBlocks(*mono, mono_in, 1, {333});
        // Stops the test on a length mismatch before the loop below could index past the end of
        // `out`.
        ASSERT_EQ(mono_out.size() * channels, out.size());
        for (uint64_t f = 0; f < mono_out.size(); ++f) {
          ASSERT_TRUE(SameBits(out[f * channels + c], mono_out[f]))
              << "code " << code << " channels " << channels << " channel " << c << " frame " << f;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dsp
