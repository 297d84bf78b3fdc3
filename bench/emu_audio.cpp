// The console panel's audio: the ramped gain over one 10 ms block at
// 16000 Hz, at constant gain and while ramping, beside a plain multiply
// loop and memcpy of the same samples; and one tick of the console audio
// manager (fill from a test file, gain, send as RTP to a socket on
// 127.0.0.1 that nobody reads), whose time is compared with the packet
// period and whose allocations are counted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../subm_common/tests/support/CountingNew.h"
#include "LoopbackUdp.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/AudioManager.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/GainAdjuster.h"
#include "rtp/IRtpIo.h"
#include "media/riff/WaveFileWriter.h"

namespace {

constexpr size_t kBlock = 160;  // 10 ms at 16000 Hz

std::vector<float> Tone() {
  std::vector<float> samples(kBlock);
  for (size_t i = 0; i < kBlock; ++i) samples[i] = 0.5f * std::sin(0.39f * float(i));
  return samples;
}

void BM_GainConstant(benchmark::State& state) {
  VtlClient::GainAdjuster gain;
  gain.SetGainDb(-6.0f);
  std::vector<float> in = Tone(), out(kBlock);
  for (int i = 0; i < 40; ++i) gain.Process(in.data(), out.data(), kBlock);  // past the ramp
  for (auto _ : state) {
    gain.Process(in.data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kBlock));
}

void BM_GainRamping(benchmark::State& state) {
  VtlClient::GainAdjuster gain;
  std::vector<float> in = Tone(), out(kBlock);
  bool down = true;
  gain.SetGainDb(-60.0f);
  for (auto _ : state) {
    gain.Process(in.data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    // Turn round at each end, so that every block ramps but the one that ends a ramp.
    if (gain.GetCurrentGain() == gain.GetTargetGain()) {
      down = !down;
      gain.SetGainDb(down ? -60.0f : 0.0f);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kBlock));
}

void BM_PlainMultiply(benchmark::State& state) {
  std::vector<float> in = Tone(), out(kBlock);
  const float g = std::pow(10.0f, -0.3f);
  benchmark::DoNotOptimize(g);
  for (auto _ : state) {
    for (size_t i = 0; i < kBlock; ++i) out[i] = in[i] * g;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kBlock));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<float> in = Tone(), out(kBlock);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), kBlock * sizeof(float));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kBlock));
}

// One tick of the console audio manager, driven by hand with its clock
// stopped (compare its time with the 10 ms it stands for). Argument 1: the
// whole tick; 0: the transceiver stopped, so the tick only fills the block
// from the file (the manager's own work without the sender's).
void BM_ConsoleTick(benchmark::State& state) {
  const bool send = state.range(0) != 0;
  char pattern[] = "/tmp/bench_emu_audio_XXXXXX";
  const std::string folder = ::mkdtemp(pattern) ? pattern : "/tmp";
  const std::string file = folder + "/tone.wav";
  {
    std::vector<float> second(16000);
    for (size_t i = 0; i < second.size(); ++i) second[i] = 0.5f * std::sin(2.0 * M_PI * 1000.0 * i / 16000.0);
    RIFF::WaveFileWriterPcm writer;
    writer.Open(file, 16000, 1, 32, true, 0);
    writer.WriteFrames(second.data(), second.size());
  }
  bench::LoopbackSink sink;
  {
    Kv5xx::Brain brain(Kv5xx::BrainMode::Console, cmn::Utf8ToWide(folder));
    std::unique_ptr<Kv5xx::AudioManagerBase> manager = Kv5xx::CreateAudioManager(brain, true);
    Kv5xx::AudioManagerSettings settings;
    settings.rtpParams.Format.Set(media::AudioCodecType::PCM16Fixed, 16000, 1, nullptr);
    settings.rtpParams.AudioDataLength = 10;
    settings.rtpParams.ClientTransport.SetUdp(L"127.0.0.1", L"", 0);
    settings.rtpParams.ServerTransport.SetUdp(L"127.0.0.1", L"", sink.Port());
    settings.playbackFiles = {cmn::Utf8ToWide(file)};
    settings.deviceType = 14;
    if (!manager->Init(settings).IsOk() || !manager->Start().IsOk()) {
      state.SkipWithError("the audio manager did not start");
      return;
    }
    manager->GetSyncManager()->Stop().SetChecked();  // ticks by hand only
    if (!send) manager->GetRtpIo()->Stop();
    manager->SetInputGainDb(-6.0f);
    for (int i = 0; i < 200; ++i) manager->OnSync(nullptr, 0, 0);  // warm: pools, ramp
    // This thread's only: the socket services allocate too.
    long allocations = 0;
    {
      TestSupport::ThreadAllocationCount count;
      for (auto _ : state) manager->OnSync(nullptr, 0, 0);
      allocations = count.Count();
    }
    state.counters["allocs_per_tick"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    manager->Stop();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_GainConstant);
BENCHMARK(BM_GainRamping);
BENCHMARK(BM_PlainMultiply);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_ConsoleTick)->Arg(1)->Arg(0);

BENCHMARK_MAIN();
