/*
 * Checks a sine generator that steps a phase through a quarter-wave table, both sample by sample
 * and as PCM filled into interleaved buffers. Init sets the period and step, SetGainDb the level,
 * and NextSample and FillPcm both work from the same phase. The cases pin exact values at the
 * quarter points, the reduction of period and step, clipping and rounding per sample type, and
 * silence when no table exists.
 */
#include "dsp/AudioSinGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PcmTestUtil.h"

namespace dsp {
namespace {

using test::AllTypes;
using test::Get;
using test::TypeDesc;

TEST(AudioSinGen, SilentWithoutTable) {
  AUDIO_SIN_GEN gen;
  EXPECT_FALSE(gen.HasTable());
  EXPECT_EQ(gen.Gain(), 1.0);
  EXPECT_EQ(gen.NextSample(), 0.0);
  for (const TypeDesc& t : AllTypes()) {
    std::vector<uint8_t> buf(4 * t.bytes, 0x11);
    gen.FillPcm(buf.data(), 2, 2, uint32_t(t.width), t.is_float, 0xFFFFFFFF);
    for (uint8_t b : buf) EXPECT_EQ(b, t.type == SampleType::kUInt8 ? 0x80 : 0x00) << t.name;
  }
}

TEST(AudioSinGen, QuarterPointsAt1kHz) {
  AUDIO_SIN_GEN gen;
  gen.Init(48000, 1000);
  // The quarter is the period over 4, 48000 / 4 = 12000. At step 1000 sample 12 has phase 12000
  // and so lands exactly on the peak, which is why the checks below can compare for equality.
  EXPECT_EQ(gen.QuarterLength(), 12000u);
  EXPECT_EQ(gen.FullPeriod(), 48000u);
  std::vector<double> s(96);
  for (double& v : s) v = gen.NextSample();
  EXPECT_EQ(s[0], 0.0);
  EXPECT_EQ(s[12], 1.0);
  EXPECT_EQ(s[24], 0.0);
  EXPECT_EQ(s[36], -1.0);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(s[i], s[i + 48]) << i;  // repeats every 48 samples
    EXPECT_NEAR(s[i], std::sin(2 * M_PI * i / 48.0), 1e-12) << i;
  }
}

TEST(AudioSinGen, SmallestTable) {
  AUDIO_SIN_GEN gen;
  // 3 / 4 would round down to 0, but the quarter is at least 1, so the period becomes 4 and the
  // tone runs 0, 1, 0, -1.
  gen.Init(3, 1);
  EXPECT_EQ(gen.QuarterLength(), 1u);
  const double want[8] = {0, 1, 0, -1, 0, 1, 0, -1};
  for (double w : want) EXPECT_EQ(gen.NextSample(), w);
}

TEST(AudioSinGen, Gain) {
  AUDIO_SIN_GEN gen;
  EXPECT_NEAR(gen.SetGainDb(-6), 0.501187, 1e-6);
  EXPECT_EQ(gen.SetGainDb(0), 1.0);
  gen.Init(48000, 1000);
  gen.SetGainDb(-6);
  for (int i = 0; i < 12; ++i) gen.NextSample();
  EXPECT_NEAR(gen.NextSample(), 0.501187, 1e-6);
}

TEST(AudioSinGen, InitKeepsPhaseForSameQuarter) {
  AUDIO_SIN_GEN gen;
  gen.Init(48000, 1000);
  for (int i = 0; i < 5; ++i) gen.NextSample();
  EXPECT_EQ(gen.Phase(), 5000u);
  // 48001 / 4 rounds down to 12000 as well, so the phase of 5 * 1000 remains valid in the table.
  gen.Init(48001, 2000);  // same quarter length: phase stays, new step
  EXPECT_EQ(gen.Phase(), 5000u);
  gen.NextSample();
  EXPECT_EQ(gen.Phase(), 7000u);
  gen.Init(44100, 1000);  // another one: rebuilt, phase 0
  EXPECT_EQ(gen.Phase(), 0u);
  EXPECT_EQ(gen.QuarterLength(), 11025u);
}

TEST(AudioSinGen, StepReducedModuloPeriod) {
  struct Row { uint32_t period, step, reduced; };
  // A step of a whole period reduces to 0 and 49000 to 1000. The rows with step 4294967295 use the
  // largest 32-bit value, where an unreduced sum of phase and step could overflow 32 bits.
  const Row rows[] = {{48000, 48000, 0},       {48000, 49000, 1000},
                      {48000, 4294967295u, 4294967295u % 48000},
                      {4 * AUDIO_SIN_GEN::kMaxQuarterLength, 4294967295u,
                       4294967295u % (4 * AUDIO_SIN_GEN::kMaxQuarterLength)},
                      {4, 7, 3}};
  for (const Row& r : rows) {
    AUDIO_SIN_GEN gen;
    gen.Init(r.period, r.step);
    EXPECT_EQ(gen.Step(), r.reduced) << r.period << " " << r.step;
    for (int i = 0; i < 1000; ++i) {
      gen.NextSample();
      ASSERT_LT(gen.Phase(), gen.FullPeriod());
    }
  }
  // Same tone as the reduced step.
  AUDIO_SIN_GEN a, b;
  a.Init(48000, 49000);
  b.Init(48000, 1000);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.NextSample(), b.NextSample());
}

// The tone's edge values (0, +1, -1 and a value between steps) in every
// sample type, with the gain clipping above full scale.
TEST(AudioSinGen, FillPcmEdgeRows) {
  struct Row {
    SampleType type;
    double gain_db;
    // Expected samples 0, 12, 24 and 36 of a 48-sample period.
    std::vector<test::Value> want;
  };
  using test::F;
  using test::I;
  // At -6 dB the 16-bit peak is 0.501187 * 32768, about 16422.9, cut toward zero to 16422. At 0 dB
  // +1 would be 32768 and clips to 32767, while -1 fits as -32768.
  const Row rows[] = {
      {SampleType::kFloat, 0, {F(0), F(1), F(0), F(-1)}},
      {SampleType::kDouble, 0, {F(0), F(1), F(0), F(-1)}},
      {SampleType::kUInt8, 0, {I(0), I(127), I(0), I(-128)}},
      {SampleType::kInt16, 0, {I(0), I(32767), I(0), I(-32768)}},
      {SampleType::kInt24, 0, {I(0), I(8388607), I(0), I(-8388608)}},
      {SampleType::kInt32, 0, {I(0), I(2147483647), I(0), I(-2147483648LL)}},
      {SampleType::kFloat, 6, {F(0), F(1), F(0), F(-1)}},
      {SampleType::kDouble, 6, {F(0), F(1), F(0), F(-1)}},
      {SampleType::kInt16, 6, {I(0), I(32767), I(0), I(-32768)}},
      {SampleType::kUInt8, 6, {I(0), I(127), I(0), I(-128)}},
      {SampleType::kInt16, -6, {I(0), I(16422), I(0), I(-16422)}},
  };
  for (const Row& r : rows) {
    const TypeDesc& t = test::Desc(r.type);
    SCOPED_TRACE(std::string(t.name) + " gain " + std::to_string(r.gain_db));
    AUDIO_SIN_GEN gen;
    gen.Init(48000, 1000);
    gen.SetGainDb(r.gain_db);
    // Two channels per frame, with mask 1 selecting only channel 0; the 0x11 fill shows up if
    // channel 1 is skipped instead of silenced.
    std::vector<uint8_t> buf(48 * 2 * t.bytes, 0x11);
    gen.FillPcm(buf.data(), 48, 2, uint32_t(t.width), t.is_float, 1);
    for (int k = 0; k < 4; ++k) {
      const test::Value got = Get(buf.data(), r.type, uint64_t(k) * 12 * 2);
      EXPECT_TRUE(test::SameValue(got, r.want[k]) || (got.is_float && got.f == r.want[k].f))
          << k << " got " << test::Show(got);
    }
    for (int f = 0; f < 48; ++f) {
      // Channel 1 is not in the mask: silence.
      const test::Value z = Get(buf.data(), r.type, uint64_t(f) * 2 + 1);
      EXPECT_TRUE(z.is_float ? z.f == 0.0 : z.i == 0) << f;
      // Every sample stays within full scale.
      const test::Value v = Get(buf.data(), r.type, uint64_t(f) * 2);
      if (v.is_float) {
        EXPECT_LE(std::fabs(v.f), 1.0);
      }
    }
  }
}

TEST(AudioSinGen, EightBitTruncatesAfterOffset) {
  // Half a step below zero gives byte 127 (down), not 128.
  AUDIO_SIN_GEN gen;
  gen.Init(4, 0);  // n = 1: the tone stays at sample 0 (value 0)
  gen.SetGainDb(0);
  uint8_t b = 0;
  gen.FillPcm(&b, 1, 1, 8, false, 1);
  EXPECT_EQ(b, 128);
  // A generator with a table of one quarter and step 3 runs 0, -1, 0, 1.
  AUDIO_SIN_GEN g2;
  g2.Init(4, 3);
  g2.SetGainDb(20.0 * std::log10(0.5 / 128.0));  // gain of half a step
  uint8_t out[4];
  // The negative peak gives 128 - 0.5 = 127.5, cut to 127, and the positive one 128.5, cut to 128.
  g2.FillPcm(out, 4, 1, 8, false, 1);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[1], 127);  // -0.5 of a step
  EXPECT_EQ(out[2], 128);
  EXPECT_EQ(out[3], 128);  // +0.5 of a step
  int16_t s16[4];
  AUDIO_SIN_GEN g3;
  g3.Init(4, 3);
  g3.SetGainDb(20.0 * std::log10(0.5 / 32768.0));
  g3.FillPcm(reinterpret_cast<uint8_t*>(s16), 4, 1, 16, false, 1);
  EXPECT_EQ(s16[1], 0);  // toward zero for 16-bit
}

TEST(AudioSinGen, MaskAndUnsupportedTypes) {
  AUDIO_SIN_GEN gen;
  gen.Init(4, 1);  // 0, 1, 0, -1
  uint8_t u8[3 * 2];
  gen.FillPcm(u8, 2, 3, 8, false, 0x5);
  // Channels 0 and 2 share one tone sample per frame: 0 becomes 128 in frame 0, and 1 clips to 255
  // in frame 1. Channel 1 stays at 128.
  EXPECT_EQ(std::vector<uint8_t>(u8, u8 + 6), (std::vector<uint8_t>{128, 128, 128, 255, 128, 255}));
  // Channel 33 uses bit 1 of the mask (channel mod 32).
  AUDIO_SIN_GEN g2;
  g2.Init(4, 1);
  // Moves the tone to its peak, so the single frame filled below carries +1 in the selected
  // channels.
  g2.NextSample();
  std::vector<int16_t> wide(34, -5);
  g2.FillPcm(reinterpret_cast<uint8_t*>(wide.data()), 1, 34, 16, false, 0x2);
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(wide[1], 32767);
  EXPECT_EQ(wide[32], 0);
  EXPECT_EQ(wide[33], 32767);
  // Unsupported types leave the destination untouched.
  uint8_t keep[16];
  std::memset(keep, 0x11, sizeof keep);
  const std::pair<uint32_t, bool> bad[] = {{12, false}, {16, true}, {64, false}, {0, false},
                                           {4294967295u, false}};
  for (auto [bits, fl] : bad) gen.FillPcm(keep, 2, 2, bits, fl, 0xFFFFFFFF);
  for (uint8_t b : keep) EXPECT_EQ(b, 0x11);
}

TEST(AudioSinGen, OverlongPeriodLeavesNoTable) {
  AUDIO_SIN_GEN gen;
  // The period rounds down to a multiple of 4, 4294967292, and the step to 4294967295 - 4294967292
  // = 3. The quarter of 1073741823 is too long for a table, so the output is silence.
  gen.Init(4294967295u, 4294967295u);
  EXPECT_FALSE(gen.HasTable());
  EXPECT_EQ(gen.FullPeriod(), 4294967292u);
  EXPECT_EQ(gen.Step(), 3u);
  EXPECT_EQ(gen.NextSample(), 0.0);
  int16_t out[2] = {5, 5};
  gen.FillPcm(reinterpret_cast<uint8_t*>(out), 2, 1, 16, false, 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  // A later period of normal length builds the table.
  gen.Init(48000, 1000);
  EXPECT_TRUE(gen.HasTable());
}

TEST(AudioSinGen, InfiniteGainGivesNoUndefinedCast) {
  AUDIO_SIN_GEN gen;
  gen.Init(4, 1);
  gen.SetGainDb(1.0e6);  // gain infinite: 0 * inf is NaN
  int32_t out[4];
  gen.FillPcm(reinterpret_cast<uint8_t*>(out), 4, 1, 32, false, 1);
  // NaN is written as 0, and the infinities clip to the ends of the 32-bit range before the cast,
  // which is undefined in C++ for a value out of range.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 2147483647);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], -2147483647 - 1);
}

}  // namespace
}  // namespace dsp
