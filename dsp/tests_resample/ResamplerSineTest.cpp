// Every direct resampler on a known signal: two sines (1 kHz at -6 dBFS on the
// left, 3 kHz at -12 dBFS on the right, 48 kHz) resampled at ratios 1.001 and
// 0.5 keep their frequency and level.
//
// Tolerances, on the output after its first 2000 frames:
//  - frequency (from zero crossings) within 2e-5 relative of input
//    frequency x ratio (cycles per output sample);
//  - level within 0.1 dB, and what a sine at exactly that frequency does not
//    explain at least 50 dB below the sine; except
//    Lin at 3 kHz: 0.2 dB and 35 dB (its straight segments lose the peaks),
//    Bez3f: 0.15 dB and 35 dB (the phases of its oversampling filter differ
//    in gain, 8205/8192 against 7971/8192, so the level ripples with the
//    read position).
#include <gtest/gtest.h>

#include "ResampleTestUtil.h"
#include "dsp/AudioResamplerDirect.h"

namespace dsp {
namespace {

struct SineRow {
  uint32_t code;
  const char* name;
  double ratio;
};

std::string RowName(const ::testing::TestParamInfo<SineRow>& info) {
  return std::string(info.param.name) + "_" +
         (info.param.ratio == 0.5 ? "0_5" : "1_001");
}

class ResamplerSineTest : public ::testing::TestWithParam<SineRow> {};

TEST_P(ResamplerSineTest, KeepsFrequencyAndLevel) {
  const SineRow& row = GetParam();
  constexpr uint64_t kFrames = 48000;
  const std::vector<double> freqs = {1000.0 / 48000.0, 3000.0 / 48000.0};
  const std::vector<double> amps = {0.5, 0.25};
  const std::vector<float> in = test::MakeSines(kFrames, freqs, amps);

  std::unique_ptr<IAudioResamplerDirect> r = CreateAudioResamplerDirect(row.code);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->Init(1.1, 1.0, 2, true, 0));
  r->SetIoRatio(row.ratio, 0);
  const std::vector<float> out = test::RunBlocks(*r, in, 2, {480, 17, 1024});
  const double expected_frames = double(kFrames) / row.ratio;
  ASSERT_GT(double(out.size() / 2), expected_frames - 4000);
  ASSERT_LT(double(out.size() / 2), expected_frames + 4);

  for (uint64_t c = 0; c < 2; ++c) {
    const std::vector<double> x = test::Channel(out, 2, c, 2000);
    const double f = freqs[c] * row.ratio;
    const double measured = test::ZeroCrossingFrequency(x);
    EXPECT_NEAR(measured / f, 1.0, 2e-5) << "channel " << c;
    const test::SineFit fit = test::FitSine(x, f);
    double level_db = 0.1, floor_db = -50.0;
    if (row.code == kAudioResamplerLin && c == 1) level_db = 0.2, floor_db = -35.0;
    if (row.code == kAudioResamplerBez3f) level_db = 0.15, floor_db = -35.0;
    EXPECT_NEAR(test::Db(fit.amplitude / amps[c]), 0.0, level_db) << "channel " << c;
    EXPECT_LT(fit.residual_db, floor_db) << "channel " << c;
  }
}

std::vector<SineRow> Rows() {
  const std::pair<uint32_t, const char*> codes[] = {
      {kAudioResamplerLin, "Lin"},     {kAudioResamplerBez2, "Bez2"},
      {kAudioResamplerBez3, "Bez3"},   {kAudioResamplerChb44, "Chb44"},
      {kAudioResamplerBez3f, "Bez3f"}, {kAudioResamplerBez6, "Bez6"},
      {kAudioResamplerLg6, "Lg6"},     {kAudioResamplerSoxr, "Soxr"}};
  std::vector<SineRow> rows;
  for (const auto& [code, name] : codes) {
    rows.push_back({code, name, 1.001});
    rows.push_back({code, name, 0.5});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(AllEngines, ResamplerSineTest, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace dsp
