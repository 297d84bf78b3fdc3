// Direct resamplers on 48 kHz stereo in 10 ms blocks: output frames per
// second for each engine at ratios 1.0 (pass-through), 1.001 (clock drift)
// and 0.5 (upsampling by two), beside libsoxr called directly at the same
// fixed ratios (quick and high quality).
#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/AudioResamplerDirect.h"

namespace {

constexpr uint64_t kChannels = 2;
// At 48 kHz, 480 frames last 10 ms.
constexpr uint64_t kBlock = 480;
// One second, exactly 100 blocks of 480 frames. It holds whole periods of both tones (1000 and
// 3000), so going back to the start continues each sine without a step.
constexpr uint64_t kSignalFrames = 48000;

// Built once, on the first call; both benchmarks call it before their timed loop, so the sines
// never count.
const std::vector<float>& Signal() {
  static const std::vector<float> signal = [] {
    std::vector<float> v(kSignalFrames * kChannels);
    for (uint64_t f = 0; f < kSignalFrames; ++f) {
      v[f * 2] = float(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 / 48000.0 * double(f)));
      v[f * 2 + 1] = float(0.25 * std::sin(2.0 * std::numbers::pi * 3000.0 / 48000.0 * double(f)));
    }
    return v;
  }();
  return signal;
}

// The ratio is input rate over output rate: 0.5 turns 480 frames into about 960. Any index other
// than 0 and 1 gives 0.5.
double RatioOf(int64_t arg) { return arg == 0 ? 1.0 : arg == 1 ? 1.001 : 0.5; }

// Indexed by engine code, so the order must follow the codes and each code registered below needs
// an entry.
const char* const kEngineNames[] = {"Lin", "Bez2", "Bez3", "Chb44", "Bez3f", "Bez6", "Lg6", "Soxr"};

// Args: engine code, ratio index (0: 1.0, 1: 1.001, 2: 0.5).
void BM_Direct(benchmark::State& state) {
  const uint32_t code = uint32_t(state.range(0));
  const double ratio = RatioOf(state.range(1));
  std::unique_ptr<dsp::IAudioResamplerDirect> r = dsp::CreateAudioResamplerDirect(code);
  r->Init(1.1, 1.0, kChannels, true, 0);
  r->SetIoRatio(ratio, 0);
  const std::vector<float>& in = Signal();
  // Ratio 0.5 gives the largest output, 960 frames a block; 16 more are spare. The capacity passed
  // to Process must match this size.
  std::vector<float> out((2 * kBlock + 16) * kChannels);
  uint64_t pos = 0;
  uint64_t produced = 0;
  for (auto _ : state) {
    uint64_t used = 0, done = 0;
    r->Process(in.data() + pos * kChannels, kBlock, &used, out.data(), 2 * kBlock + 16, &done);
    benchmark::DoNotOptimize(out.data());
    // Summed from what each call reports, as 480 / 1.001 is about 479.5 and no fixed count per
    // block would fit.
    produced += done;
    pos += kBlock;
    // After the 100th block pos is 48000 and wraps to 0, so a block never reads past the signal.
    if (pos + kBlock > kSignalFrames) pos = 0;
  }
  // std::to_string prints six decimals; five characters keep "1.001" whole.
  state.SetLabel(std::string(kEngineNames[code]) + " ratio " + std::to_string(ratio).substr(0, 5));
  state.counters["out_frames_per_s"] = benchmark::Counter(double(produced), benchmark::Counter::kIsRate);
}

// Args: soxr quality recipe, ratio index.
void BM_SoxrFixed(benchmark::State& state) {
  const auto recipe = static_cast<unsigned long>(state.range(0));
  const double ratio = RatioOf(state.range(1));
  const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
  const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  // The output rate follows from the ratio: 48000 / 0.5 is 96000. The null I/O spec leaves
  // libsoxr's default, interleaved 32-bit float, which is how Signal() is laid out.
  soxr_t soxr = soxr_create(48000.0, 48000.0 / ratio, kChannels, &error, nullptr, &q, &rt);
  if (soxr == nullptr) {
    state.SkipWithError(error);
    return;
  }
  const std::vector<float>& in = Signal();
  std::vector<float> out((2 * kBlock + 16) * kChannels);
  uint64_t pos = 0;
  uint64_t produced = 0;
  for (auto _ : state) {
    size_t used = 0, done = 0;
    soxr_process(soxr, in.data() + pos * kChannels, kBlock, &used, out.data(), 2 * kBlock + 16, &done);
    benchmark::DoNotOptimize(out.data());
    produced += done;
    pos += kBlock;
    if (pos + kBlock > kSignalFrames) pos = 0;
  }
  soxr_delete(soxr);
  state.SetLabel(std::string(recipe == SOXR_QQ ? "soxr quick" : "soxr high") + " ratio " +
                 std::to_string(ratio).substr(0, 5));
  state.counters["out_frames_per_s"] = benchmark::Counter(double(produced), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Direct)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2}});
BENCHMARK(BM_SoxrFixed)->ArgsProduct({{SOXR_QQ, SOXR_HQ}, {0, 1, 2}});

}  // namespace

BENCHMARK_MAIN();
