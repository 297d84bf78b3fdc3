// What a pair of wave devices on ALSA's "null" device costs at 10 ms periods
// (48000 Hz, 480 frames, stereo 16-bit): the null device neither blocks nor
// paces, so the devices' I/O threads keep to the clock themselves. Beside it
// the bare minimum of the same work: two threads that each wake once every
// 10 ms and do nothing. Each run lasts 3 s; the counter cpu_share is the
// process's CPU time over the wall time (0.01 is 1% of one core), periods the
// capture periods delivered per second.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audiodevs/winmm/AudioCaptureDeviceWinmm.h"
#include "audiodevs/winmm/AudioPlaybackDeviceWinmm.h"

namespace {

constexpr auto kRun = std::chrono::seconds(3);

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

media::AudioDeviceInitSettings NullSettings() {
  media::AudioDeviceInitSettings settings;
  settings.name = L"null";
  settings.format = media::AudioFormat(media::AudioCodecType::PCM16Fixed, 48000, 2);
  settings.periodReqSizeSamples = 480;
  settings.bufferSizeSamples = 1440;
  settings.realtimePriority = false;
  return settings;
}

void BM_NullCaptureAndPlaybackAt10ms(benchmark::State& state) {
  double cpu = 0, wall = 0;
  int periods = 0;
  for (auto _ : state) {
    media::AudioCaptureDeviceWinmm capture;
    media::AudioPlaybackDeviceWinmm playback;
    std::atomic<int> captured{0};
    capture.SetDataCallback([&](unsigned char*, unsigned long long) { ++captured; });
    playback.SetSourceCallback([](unsigned char*, unsigned long long bytes) { return bytes; });
    if (!capture.Init(NullSettings()).IsOk() || !playback.Init(NullSettings()).IsOk() ||
        !capture.Start().IsOk() || !playback.Start().IsOk()) {
      state.SkipWithError("ALSA's null device does not open");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // past the start-up
    const int before = captured;
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kRun);
    cpu += ProcessCpuSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    periods += captured - before;
    capture.Deinit();
    playback.Deinit();
  }
  state.counters["cpu_share"] = cpu / wall;
  state.counters["periods_per_s"] = periods / wall;
}

void BM_BareTwoThreadsWakingEvery10ms(benchmark::State& state) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    auto wake = [] {
      auto due = std::chrono::steady_clock::now();
      const auto end = due + kRun;
      while (due < end) std::this_thread::sleep_until(due += std::chrono::milliseconds(10));
    };
    std::thread a(wake), b(wake);
    a.join();
    b.join();
    cpu += ProcessCpuSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  }
  state.counters["cpu_share"] = cpu / wall;
}

}  // namespace

BENCHMARK(BM_NullCaptureAndPlaybackAt10ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareTwoThreadsWakingEvery10ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
