// One ASIO buffer switch: eight channels each way, a driver period of 480
// frames at 48000 Hz, a capture and a playback device attached (the source
// writes a constant, the sink counts), with the stream at the driver's rate
// and at 16000 Hz (every channel resampled both ways). The reference is the
// period's length, 10 ms: the counter period_share is the switch's time over
// it. Beside it a bare loop that converts the same samples once each way
// (8 x 480 floats deinterleaved and interleaved). The counter allocations
// counts the switch's allocations (none are allowed).

#include <benchmark/benchmark.h>

#include <vector>

#include "../subm_common/tests/support/CountingNew.h"
#include "../subm_libmediaelem/tests/support/AsioSwitchRig.h"
#include "dsp/PcmInterleave.h"

namespace {

constexpr uint32_t kChannels = 8;
constexpr uint32_t kPeriod = 480;
constexpr double kPeriodSeconds = double(kPeriod) / 48000.0;

void BM_AsioBufferSwitch(benchmark::State& state) {
  const auto streamRate = uint32_t(state.range(0));
  TestSupport::AsioSwitchRig rig(L"Bench", kChannels, kPeriod, streamRate);
  if (!rig.ok()) {
    state.SkipWithError("the fake driver did not start");
    return;
  }
  for (int i = 0; i < 10; ++i) rig.Switch();
  TestSupport::g_allocations = 0;
  TestSupport::g_countAllocations = true;
  for (auto _ : state) rig.Switch();
  TestSupport::g_countAllocations = false;
  state.counters["allocations"] = double(TestSupport::g_allocations);
  state.counters["period_share"] =
      benchmark::Counter(double(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate |
                                                                           benchmark::Counter::kInvert);
}

void BM_BareDeinterleaveAndInterleave(benchmark::State& state) {
  std::vector<float> interleaved(kChannels * kPeriod, 0.25f);
  std::vector<float> planar(kChannels * kPeriod);
  for (auto _ : state) {
    dsp::DeinterleaveToFloat(planar.data(), interleaved.data(), kPeriod, kChannels, 32, true);
    dsp::InterleaveToFloat(interleaved.data(), planar.data(), kPeriod, kChannels, 32, true);
    benchmark::ClobberMemory();
  }
  state.counters["period_share"] =
      benchmark::Counter(double(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate |
                                                                           benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_AsioBufferSwitch)->Arg(48000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDeinterleaveAndInterleave)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
