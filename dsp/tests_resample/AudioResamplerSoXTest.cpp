// The buffered soxr resampler: formats, opening, the output queue, fixed and
// variable ratios.
#include "dsp/AudioResamplerSoX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ResampleTestUtil.h"
#include "dsp/PcmSample.h"

namespace dsp {
namespace {

struct FormatRow {
  uint32_t bits;
  bool is_float;
  bool split;
  bool ok;
  uint32_t bytes;
  uint32_t type;
};

TEST(AudioResamplerSoX, SetFormatTable) {
  const FormatRow rows[] = {
      {32, true, false, true, 4, 0},  {64, true, false, true, 8, 1},
      {32, false, false, true, 4, 2}, {16, false, false, true, 2, 3},
      {32, true, true, true, 4, 4},   {64, true, true, true, 8, 5},
      {32, false, true, true, 4, 6},  {16, false, true, true, 2, 7},
      {24, false, false, false, 4, 2}, {8, false, false, false, 4, 2},
      {16, true, false, false, 4, 2}, {24, false, true, false, 4, 2},
      {0, false, false, false, 4, 2}, {0xFFFFFFF0u, false, false, false, 4, 2}};
  for (const FormatRow& row : rows) {
    AudioResamplerSoX r;
    EXPECT_EQ(r.SetInputFormat(44100, 3, row.bits, row.is_float, row.split), row.ok) << row.bits;
    EXPECT_EQ(r.input_bytes_per_sample(), row.bytes) << row.bits;
    EXPECT_EQ(r.input_data_type(), row.type) << row.bits;
    EXPECT_EQ(r.input_rate(), 44100.0);
    EXPECT_EQ(r.input_channels(), 3u);
    EXPECT_EQ(r.SetOutputFormat(22050, 0, row.bits, row.is_float, row.split), row.ok);
    EXPECT_EQ(r.output_bytes_per_sample(), row.bytes);
    EXPECT_EQ(r.output_data_type(), row.type);
    EXPECT_EQ(r.output_rate(), 22050.0);
    EXPECT_EQ(r.output_channels(), 0u);  // 0 keeps the stored count
  }
}

TEST(AudioResamplerSoX, OpenChannelRules) {
  AudioResamplerSoX r;
  r.SetInputFormat(48000, 0, 32, true, false);
  r.SetOutputFormat(44100, 0, 32, true, false);
  EXPECT_TRUE(r.Open(0, false, 2.0));
  EXPECT_EQ(r.input_channels(), 2u);
  EXPECT_EQ(r.output_channels(), 2u);
  EXPECT_EQ(r.AvailableFrames(), 0u);  // prefill 0 queues nothing

  AudioResamplerSoX unequal;
  unequal.SetInputFormat(48000, 1, 32, true, false);
  unequal.SetOutputFormat(44100, 2, 32, true, false);
  EXPECT_FALSE(unequal.Open(0, false, 2.0));
  EXPECT_FALSE(unequal.is_open());
  float in[4] = {};
  EXPECT_FALSE(unequal.Process(in, 2));
}

// Opening refuses what soxr cannot serve safely: planar types (every
// operation passes one flat buffer) and zero rates.
TEST(AudioResamplerSoX, OpenRefusesSplitTypesAndZeroRates) {
  AudioResamplerSoX split;
  split.SetInputFormat(48000, 2, 32, true, true);
  split.SetOutputFormat(44100, 2, 32, true, false);
  EXPECT_FALSE(split.Open(0, false, 2.0));
  AudioResamplerSoX zero;
  zero.SetInputFormat(0, 2, 32, true, false);
  zero.SetOutputFormat(0, 2, 32, true, false);
  EXPECT_FALSE(zero.Open(0, false, 2.0));
  float in[4] = {};
  EXPECT_FALSE(zero.Process(in, 2));
}

// At equal rates soxr passes the samples straight through: no delay, and
// every frame of the prefilled silence is queued at once.
TEST(AudioResamplerSoX, PrefillGoesThroughProcess) {
  AudioResamplerSoX r;
  r.SetInputFormat(48000, 1, 32, true, false);
  r.SetOutputFormat(48000, 1, 32, true, false);
  ASSERT_TRUE(r.Open(5000, false, 2.0));
  EXPECT_EQ(r.GetDelay(), 0);
  ASSERT_EQ(r.AvailableFrames(), 5000u);
  const float* p = static_cast<const float*>(r.Peek(r.AvailableFrames()));
  ASSERT_NE(p, nullptr);
  for (uint64_t k = 0; k < r.AvailableFrames(); ++k) ASSERT_EQ(p[k], 0.0f);
}

// A frame wider than the silence chunk still advances.
TEST(AudioResamplerSoX, PrefillWithFramesWiderThanTheChunk) {
  AudioResamplerSoX r;
  r.SetInputFormat(48000, 600, 64, true, false);  // 4800 bytes a frame
  r.SetOutputFormat(48000, 600, 64, true, false);
  ASSERT_TRUE(r.Open(10, false, 2.0));
}

TEST(AudioResamplerSoX, ProcessEdgeCases) {
  AudioResamplerSoX closed;
  EXPECT_TRUE(closed.Process(nullptr, 0));  // nothing to do, soxr untouched
  float in[4] = {};
  EXPECT_FALSE(closed.Process(in, 2));
  EXPECT_FALSE(closed.Drain());
  closed.PushSilence(100);
  EXPECT_EQ(closed.AvailableFrames(), 0u);
}

// Queue rules: Peek and Read refuse more than is queued, Discard of more
// empties the queue and reports false, of exactly all empties it and reports
// true.
TEST(AudioResamplerSoX, QueueRules) {
  AudioResamplerSoX r;
  r.SetInputFormat(48000, 2, 16, false, false);
  r.SetOutputFormat(48000, 2, 16, false, false);
  ASSERT_TRUE(r.Open(0, false, 2.0));
  EXPECT_EQ(r.Peek(0), nullptr);  // empty
  std::vector<int16_t> in(2 * 4800);
  for (size_t k = 0; k < in.size(); ++k) in[k] = int16_t(k % 2000);
  ASSERT_TRUE(r.Process(in.data(), 4800));
  const uint64_t n = r.AvailableFrames();
  ASSERT_GT(n, 10u);
  EXPECT_NE(r.Peek(n), nullptr);
  EXPECT_EQ(r.Peek(n + 1), nullptr);
  std::vector<int16_t> dst(2 * (n + 1), 7);
  EXPECT_FALSE(r.Read(dst.data(), n + 1));
  EXPECT_EQ(dst[0], 7);  // nothing copied
  const int16_t* front = static_cast<const int16_t*>(r.Peek(3));
  const int16_t first = front[0];
  EXPECT_TRUE(r.Read(dst.data(), 3));
  EXPECT_EQ(dst[0], first);
  EXPECT_EQ(r.AvailableFrames(), n - 3);
  EXPECT_TRUE(r.Discard(2));
  EXPECT_EQ(r.AvailableFrames(), n - 5);
  EXPECT_FALSE(r.Discard(n));  // more than queued
  EXPECT_EQ(r.AvailableFrames(), 0u);

  ASSERT_TRUE(r.Process(in.data(), 4800));
  const uint64_t m = r.AvailableFrames();
  EXPECT_TRUE(r.Discard(m));  // exactly all
  EXPECT_EQ(r.AvailableFrames(), 0u);
  EXPECT_TRUE(r.Discard(0));
}

TEST(AudioResamplerSoX, FixedRatioSine) {
  AudioResamplerSoX r;
  ASSERT_TRUE(r.SetInputFormat(48000, 2, 32, true, false));
  ASSERT_TRUE(r.SetOutputFormat(44100, 2, 32, true, false));
  ASSERT_TRUE(r.Open(0, false, 2.0));
  const double f_in = 1000.0 / 48000.0;
  const std::vector<float> in = test::MakeSines(48000, {f_in, f_in}, {0.5, 0.5});
  for (uint64_t pos = 0; pos < 48000; pos += 480) ASSERT_TRUE(r.Process(in.data() + pos * 2, 480));
  EXPECT_TRUE(r.Drain());
  const uint64_t n = r.AvailableFrames();
  EXPECT_NEAR(double(n), 44100.0, 1000.0);
  std::vector<float> out(n * 2);
  ASSERT_TRUE(r.Read(out.data(), n));
  const std::vector<double> x = test::Channel(out, 2, 0, 2000);
  const double f_out = 1000.0 / 44100.0;
  EXPECT_NEAR(test::ZeroCrossingFrequency(x) / f_out, 1.0, 1e-5);
  const test::SineFit fit = test::FitSine(x, f_out);
  EXPECT_NEAR(test::Db(fit.amplitude / 0.5), 0.0, 0.05);
  EXPECT_LT(fit.residual_db, -90.0);
}

// 16-bit output is not dithered: two runs give the same samples.
TEST(AudioResamplerSoX, IntegerOutputIsRepeatable) {
  const double f_in = 440.0 / 48000.0;
  const std::vector<float> sine = test::MakeSines(9600, {f_in}, {0.3});
  std::vector<int16_t> in(sine.size());
  ASSERT_TRUE(ConvertFromFloat(in.data(), 16, false, sine.data(), 9600, 1));
  std::vector<int16_t> outs[2];
  for (auto& out : outs) {
    AudioResamplerSoX r;
    r.SetInputFormat(48000, 1, 16, false, false);
    r.SetOutputFormat(16000, 1, 16, false, false);
    ASSERT_TRUE(r.Open(0, false, 2.0));
    ASSERT_TRUE(r.Process(in.data(), 9600));
    out.resize(r.AvailableFrames());
    ASSERT_TRUE(r.Read(out.data(), out.size()));
  }
  ASSERT_GT(outs[0].size(), 2000u);  // 3200 less the filter delay
  EXPECT_EQ(outs[0], outs[1]);
}

// Variable rate: the ratio given to SetIoRatio decides the output length,
// also after Clear (soxr's own clear would go back to the rates' ratio).
TEST(AudioResamplerSoX, VariableRatio) {
  AudioResamplerSoX r;
  r.SetInputFormat(48000, 1, 32, true, false);
  r.SetOutputFormat(48000, 1, 32, true, false);
  r.SetIoRatio(0.5, 0);
  ASSERT_TRUE(r.Open(0, true, 2.0));
  const double f_in = 1000.0 / 48000.0;
  const std::vector<float> in = test::MakeSines(24000, {f_in}, {0.5});
  for (int pass = 0; pass < 2; ++pass) {
    for (uint64_t pos = 0; pos < 24000; pos += 480) ASSERT_TRUE(r.Process(in.data() + pos, 480));
    const uint64_t n = r.AvailableFrames();
    EXPECT_NEAR(double(n), 48000.0, 600.0) << "pass " << pass;
    std::vector<float> out(n);
    ASSERT_TRUE(r.Read(out.data(), n));
    const std::vector<double> x(out.begin() + 2000, out.end());
    EXPECT_NEAR(test::ZeroCrossingFrequency(x) / (f_in * 0.5), 1.0, 1e-5);
    r.Clear();
  }
  EXPECT_TRUE(r.SetIoRatio(2.0, 100));
  for (uint64_t pos = 0; pos < 24000; pos += 480) ASSERT_TRUE(r.Process(in.data() + pos, 480));
  EXPECT_NEAR(double(r.AvailableFrames()), 12000.0, 600.0);
}

// The formats may be set again while open; soxr keeps the frame size it was
// created with, and so does the queue's room.
TEST(AudioResamplerSoX, FormatChangeWhileOpenKeepsTheHandlesFrames) {
  AudioResamplerSoX r;
  r.SetInputFormat(48000, 2, 32, true, false);
  r.SetOutputFormat(96000, 2, 32, true, false);
  ASSERT_TRUE(r.Open(0, false, 2.0));
  r.SetInputFormat(48000, 1, 32, true, false);
  std::vector<float> in(2 * 4800, 0.25f);
  ASSERT_TRUE(r.Process(in.data(), 4800));
  // Counted with the new one-channel frames: twice the stereo frames.
  EXPECT_GT(r.AvailableFrames(), 2u * 6000);
  EXPECT_LE(r.AvailableFrames(), 2u * 9600);
}

// Ratios soxr would crash on are refused and leave the ratio as it was.
TEST(AudioResamplerSoX, UnusableRatiosAreRefused) {
  AudioResamplerSoX r;
  r.SetInputFormat(48000, 1, 32, true, false);
  r.SetOutputFormat(48000, 1, 32, true, false);
  ASSERT_TRUE(r.Open(0, true, 2.0));
  for (double ratio : {0.0, -1.0, 1e10, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_FALSE(r.SetIoRatio(ratio, 0)) << ratio;
  }
  std::vector<float> in(4800, 0.1f);
  ASSERT_TRUE(r.Process(in.data(), 4800));
  EXPECT_GT(r.AvailableFrames(), 3000u);  // still ratio 1
}

// The output room comes from the stored rates. Set again while open, they
// can make it too small: soxr then fills the room and takes no more input,
// which ends the call with false and keeps what was produced.
TEST(AudioResamplerSoX, PassWithoutInputEndsTheCall) {
  AudioResamplerSoX r;
  r.SetInputFormat(48000, 1, 32, true, false);
  r.SetOutputFormat(48000, 1, 32, true, false);
  ASSERT_TRUE(r.Open(0, false, 2.0));
  r.SetOutputFormat(4800, 1, 32, true, false);  // the room for a tenth
  std::vector<float> in(48000, 0.2f);
  EXPECT_FALSE(r.Process(in.data(), 48000));
  EXPECT_GT(r.AvailableFrames(), 0u);
  EXPECT_LT(r.AvailableFrames(), 48000u);
  // No room can be estimated for a zero rate.
  r.SetInputFormat(0, 1, 32, true, false);
  EXPECT_FALSE(r.Process(in.data(), 480));
}

TEST(AudioResamplerSoX, CloseRestoresTheDefaults) {
  std::shared_ptr<IAudioResampler> base = CreateAudioResamplerSoX();
  auto* r = dynamic_cast<AudioResamplerSoX*>(base.get());
  ASSERT_NE(r, nullptr);
  r->SetInputFormat(48000, 2, 16, false, false);
  r->SetOutputFormat(44100, 2, 64, true, false);
  ASSERT_TRUE(r->Open(1000, false, 2.0));
  r->Close();
  EXPECT_FALSE(r->is_open());
  EXPECT_EQ(r->input_bytes_per_sample(), 4u);
  EXPECT_EQ(r->output_data_type(), 2u);
  EXPECT_EQ(r->input_rate(), 0.0);
  EXPECT_EQ(r->output_channels(), 0u);
  EXPECT_EQ(r->AvailableFrames(), 0u);
}

TEST(AudioResamplerSoX, QueueKeepsItsMemory) {
  AudioResamplerSoX r;
  r.SetInputFormat(48000, 2, 32, true, false);
  r.SetOutputFormat(48000, 2, 32, true, false);
  ASSERT_TRUE(r.Open(0, false, 2.0));
  std::vector<float> in(2 * 480, 0.1f), out(2 * 480);
  for (int k = 0; k < 20; ++k) {
    ASSERT_TRUE(r.Process(in.data(), 480));
    while (r.AvailableFrames() >= 480) ASSERT_TRUE(r.Read(out.data(), 480));
  }
  const uint64_t reserved = r.reserved_bytes();
  for (int k = 0; k < 200; ++k) {
    ASSERT_TRUE(r.Process(in.data(), 480));
    while (r.AvailableFrames() >= 480) ASSERT_TRUE(r.Read(out.data(), 480));
  }
  EXPECT_EQ(r.reserved_bytes(), reserved);
}

// Flush ends the input: the queue then holds the whole input at the output
// rate (soxr's total, within a frame), and what Flush let out is the end of
// the signal: the same samples as the input resampled in one piece.
TEST(AudioResamplerSoX, FlushQueuesTheWholeInput) {
  const struct Row {
    uint32_t in_rate, out_rate;
    uint64_t frames;
  } rows[] = {{48000, 16000, 49000}, {48000, 44100, 48777}, {16000, 48000, 16005}, {44100, 16000, 45334}};
  auto open = [](AudioResamplerSoX& r, const Row& row) {
    return r.SetInputFormat(row.in_rate, 1, 64, true, false) && r.SetOutputFormat(row.out_rate, 1, 64, true, false) &&
           r.Open(0, false, 2.0);
  };
  auto take_all = [](AudioResamplerSoX& r) {
    std::vector<double> out(r.AvailableFrames());
    EXPECT_TRUE(r.Read(out.data(), out.size()));
    return out;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.in_rate) + " to " + std::to_string(row.out_rate));
    AudioResamplerSoX r;
    ASSERT_TRUE(open(r, row));
    // 440 Hz at half scale to the last input frame.
    std::vector<double> in(row.frames);
    for (uint64_t i = 0; i < row.frames; ++i) in[i] = 0.5 * std::sin(2.0 * M_PI * 440.0 * double(i) / row.in_rate);
    for (uint64_t at = 0; at < row.frames; at += 441)
      ASSERT_TRUE(r.Process(in.data() + at, std::min<uint64_t>(441, row.frames - at)));
    const uint64_t before = r.AvailableFrames();
    EXPECT_TRUE(r.Flush());
    const double expected = double(row.frames) * row.out_rate / row.in_rate;
    EXPECT_NEAR(double(r.AvailableFrames()), expected, 1.0);
    EXPECT_GT(r.AvailableFrames(), before + 100) << "soxr held back more than a few frames";
    EXPECT_TRUE(r.Flush()) << "nothing more to give";
    EXPECT_NEAR(double(r.AvailableFrames()), expected, 1.0);
    const std::vector<double> pieces = take_all(r);

    AudioResamplerSoX whole;
    ASSERT_TRUE(open(whole, row));
    ASSERT_TRUE(whole.Process(in.data(), row.frames));
    ASSERT_TRUE(whole.Flush());
    const std::vector<double> reference = take_all(whole);
    ASSERT_EQ(pieces.size(), reference.size());
    ASSERT_GT(pieces.size(), before);
    double tail_peak = 0.0, largest_difference = 0.0;
    for (size_t i = before; i < pieces.size(); ++i) {
      tail_peak = std::max(tail_peak, std::fabs(pieces[i]));
      largest_difference = std::max(largest_difference, std::fabs(pieces[i] - reference[i]));
    }
    EXPECT_GT(tail_peak, 0.4) << "the tail holds the tone";
    EXPECT_LT(largest_difference, 1e-6) << "the tail against the input resampled in one piece";

    // Clear starts a new signal that takes input again.
    r.Clear();
    ASSERT_TRUE(r.Process(in.data(), 4800));
    EXPECT_GT(r.AvailableFrames(), 0u);
  }
  AudioResamplerSoX closed;
  EXPECT_FALSE(closed.Flush());
}

}  // namespace
}  // namespace dsp
