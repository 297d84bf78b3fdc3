// Resampler type codes of the two factories.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "dsp/AudioResamplerDirect.h"
#include "dsp/AudioResamplerEngineBez3f.h"
#include "dsp/AudioResamplerEngineChb.h"
#include "dsp/AudioResamplerEngines.h"
#include "dsp/AudioResamplerSoxr.h"

namespace dsp {
namespace {

enum class Kind { kNull, kLin, kBez2, kBez3, kChb44, kBez3f, kBez6, kLg6, kSoxr };

// Each engine makes AudioResamplerT a separate class, so dynamic_cast can tell which one a factory
// built. A null pointer and an unlisted class both give kNull.
Kind KindOf(const IAudioResamplerDirect* r) {
  if (r == nullptr) return Kind::kNull;
  if (dynamic_cast<const AudioResamplerT<AudioResamplerEngineLin>*>(r)) return Kind::kLin;
  if (dynamic_cast<const AudioResamplerT<AudioResamplerEngineBez2>*>(r)) return Kind::kBez2;
  if (dynamic_cast<const AudioResamplerT<AudioResamplerEngineBez3>*>(r)) return Kind::kBez3;
  if (dynamic_cast<const AudioResamplerT<AudioResamplerEngineChb<4, 4>>*>(r)) return Kind::kChb44;
  if (dynamic_cast<const AudioResamplerT<AudioResamplerEngineBez3f>*>(r)) return Kind::kBez3f;
  if (dynamic_cast<const AudioResamplerT<AudioResamplerEngineBez6>*>(r)) return Kind::kBez6;
  if (dynamic_cast<const AudioResamplerT<AudioResamplerEngineLg6>*>(r)) return Kind::kLg6;
  if (dynamic_cast<const AudioResamplerSoxr*>(r)) return Kind::kSoxr;
  return Kind::kNull;
}

TEST(AudioResamplerFactory, DirectCodes) {
  // The codes are int64_t so that -1 and large unsigned codes fit in one table. The cast in the
  // loop turns -1 into 0xFFFFFFFF, which must give no resampler.
  const std::pair<int64_t, Kind> rows[] = {
      {0, Kind::kLin},    {1, Kind::kBez2}, {2, Kind::kBez3}, {3, Kind::kChb44},
      {4, Kind::kBez3f},  {5, Kind::kBez6}, {6, Kind::kLg6},  {7, Kind::kSoxr},
      {8, Kind::kNull},   {10, Kind::kNull}, {-1, Kind::kNull}, {kAudioResamplerNone, Kind::kNull},
      {0x7FFFFFFF, Kind::kNull}};
  for (const auto& [code, kind] : rows) {
    const auto r = CreateAudioResamplerDirect(uint32_t(code));
    EXPECT_EQ(KindOf(r.get()), kind) << "code " << code;
  }
  // Ties the named constant to the engine that the table expects for code 5.
  EXPECT_EQ(KindOf(CreateAudioResamplerDirect(kAudioResamplerBez6).get()), Kind::kBez6);
}

TEST(AudioResamplerFactory, DirectResultsAreFresh) {
  // Stops before 7, the soxr code, so the check that all input is consumed at once covers only the
  // interpolation engines.
  for (uint32_t code = 0; code < 7; ++code) {
    const auto r = CreateAudioResamplerDirect(code);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Init(1.1, 1.0, 2, true, 0)) << code;
    // Eight floats are four stereo frames, the count passed to Process.
    float in[8] = {}, out[8] = {};
    uint64_t used = 0, done = 0;
    EXPECT_TRUE(r->Process(in, 4, &used, out, 4, &done));
    EXPECT_EQ(used, 4u);
  }
}

// Whatever ratio a caller sets, a call ends, bounded by its input and output.
TEST(AudioResamplerFactory, OddRatiosEndEveryCall) {
  const double ratios[] = {0.0, -1.0, 1e-300, 1e300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  std::vector<float> in(2 * 256, 0.5f), out(2 * 600);
  for (uint32_t code = 0; code < 8; ++code) {
    for (double ratio : ratios) {
      const auto r = CreateAudioResamplerDirect(code);
      r->Init(1.1, 1.0, 2, true, 0);
      r->SetIoRatio(ratio, 0);
      uint64_t used = 0, done = 0;
      // The result is not checked, as only the return of the call and the bounds on both counts
      // matter. `in` holds 256 stereo frames and `out` has room for 600.
      r->Process(in.data(), 256, &used, out.data(), 600, &done);
      EXPECT_LE(used, 256u);
      EXPECT_LE(done, 600u);
      // Goes back to a usable ratio on the same object, so state left by the odd ratio must not
      // keep the next call from ending either.
      r->SetIoRatio(1.0, 32);
      r->Process(in.data(), 256, &used, out.data(), 600, &done);
    }
  }
}

// Before Init, or set up for no channels, a resampler touches no sample.
TEST(AudioResamplerFactory, NoChannels) {
  for (uint32_t code = 0; code < 7; ++code) {
    const auto r = CreateAudioResamplerDirect(code);
    uint64_t used = 0, done = 0;
    // Null buffers would expose a sample access, and repeating the call covers state carried over
    // from the one before.
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(r->Process(nullptr, 100, &used, nullptr, 100, &done));
      EXPECT_LE(used, 100u);
      EXPECT_LE(done, 100u);
    }
    // Runs the same calls again after an Init with a channel count of 0.
    r->Init(1.1, 1.0, 0, true, 0);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(r->Process(nullptr, 100, &used, nullptr, 100, &done));
  }
}

TEST(AudioResamplerFactory, StretchCodes) {
  // These codes are numbered differently from the direct ones: 1 is Bez3 here but Bez2 there.
  // Codes without an engine of their own, such as -1 and 11, fall back to Bez6 instead of giving
  // null.
  const std::pair<int, Kind> rows[] = {
      {0, Kind::kBez6},  {1, Kind::kBez3}, {2, Kind::kBez6},  {3, Kind::kBez3f},
      {4, Kind::kBez6},  {7, Kind::kBez6}, {10, Kind::kSoxr}, {-1, Kind::kBez6},
      {11, Kind::kBez6}};
  for (const auto& [code, kind] : rows) {
    EXPECT_EQ(KindOf(CreateStretchResampler(code).get()), kind) << "code " << code;
  }
}

}  // namespace
}  // namespace dsp
