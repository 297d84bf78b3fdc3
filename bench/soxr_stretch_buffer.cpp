// Soxr stretch-buffer paths beside their references:
// - push of 10 ms + pull of 10 ms less one frame at 48 kHz (1, 2 and 8
//   channels) through the interleaved float faces, for the Bez6 (5) and
//   soxr (7) resamplers on the pull and on the push side, so that the buffer
//   resamples at 480/479 (at 1.0 Bez6 only copies); beside the same
//   resampler alone processing 10 ms at that fixed ratio; "allocations"
//   counts operator new calls per iteration once the buffer runs (it should
//   be 0);
// - the worst pull time while another thread pushes and resamples (push
//   side), beside the time of one resampler run on that thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../subm_common/tests/support/CountingNew.h"
#include "dsp/AudioResamplerDirect.h"
#include "media/AudioBuffer.h"
#include "metrics/Registry.h"
#include "rtp/RtpStreamSettings.h"
#include "stretch_buf/SoxrStretchBuffer.h"

namespace {

constexpr size_t kFrames = 480;  // 10 ms at 48 kHz
constexpr double kRatio = 480.0 / 479.0;

Network::RtpReceiverInfo Settings(int32_t resampler, bool onPull, uint32_t channels) {
  Network::RtpReceiverInfo s;
  s.Name = L"bench";
  s.Format = media::AudioFormat(media::AudioCodecType::PCM32Float, 48000, channels);
  s.RecvDelay = 20;
  s.RecvDelayMax = 60;
  s.ResamplerType = uint32_t(resampler);
  s.SoxrOnPull = onPull;
  s.RealRatioEstimation = true;
  s.InitialRatio = kRatio;
  return s;
}

struct Blocks {
  media::AudioBufferPtr in;
  media::AudioBufferPtr out;
  explicit Blocks(uint32_t channels, size_t outFrames = kFrames - 1) {
    media::AudioFormat format(media::AudioCodecType::PCM32Float, 48000, channels);
    in = media::AudioBuffer::CreateForFormatSized(format, kFrames);
    out = media::AudioBuffer::CreateForFormatSized(format, outFrames);
    float* x = reinterpret_cast<float*>(in->GetData());
    for (size_t i = 0; i < kFrames * channels; ++i) x[i] = float(i % 97) / 97.0f - 0.5f;
  }
};

void BM_SoxrStretchPushPull(benchmark::State& state) {
  const auto resampler = int32_t(state.range(0));
  const bool onPull = state.range(1) != 0;
  const auto channels = uint32_t(state.range(2));
  metrics::Registry registry;
  auto buffer = Media::SoxrStretchBuffer::Create(registry, {}, L"bench", Settings(resampler, onPull, channels));
  Blocks blocks(channels);
  // Three seconds of audio: running, statistics and estimator warmed up.
  buffer->PullBuffer(blocks.out);
  for (int i = 0; i < 300; ++i) {
    buffer->PushBuffer(blocks.in);
    buffer->PullBuffer(blocks.out);
  }
  const uint64_t before = TestSupport::g_programAllocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer->PushBuffer(blocks.in));
    benchmark::DoNotOptimize(buffer->PullBuffer(blocks.out));
    benchmark::ClobberMemory();
  }
  state.counters["allocations"] =
      double(TestSupport::g_programAllocations.load() - before) / double(state.iterations());
  state.counters["running"] = buffer->GetState() == Media::SoxrStretchBuffer::State::Running ? 1 : 0;
  state.SetBytesProcessed(int64_t(state.iterations() * kFrames * channels * 4 * 2));
}

// The reference: the resampler alone, 10 ms at a fixed ratio near 1.
void BM_ResamplerAlone(benchmark::State& state) {
  const auto resampler = uint32_t(state.range(0));
  const auto channels = uint32_t(state.range(1));
  auto r = dsp::CreateAudioResamplerDirect(resampler);
  r->Init(1.1, 1.0, channels, true, 0);
  r->SetIoRatio(kRatio, 0);
  std::vector<float> in(kFrames * channels, 0.25f);
  std::vector<float> out(2 * kFrames * channels);
  for (size_t i = 0; i < in.size(); ++i) in[i] = float(i % 97) / 97.0f - 0.5f;
  for (auto _ : state) {
    uint64_t used = 0;
    uint64_t done = 0;
    r->Process(in.data(), kFrames, &used, out.data(), 2 * kFrames, &done);
    benchmark::DoNotOptimize(done);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFrames * channels * 4));
}

// A pushing thread resamples 10 ms blocks (push side), keeping the level
// between 30 and 50 ms, while this thread pulls 10 ms whenever 30 ms are
// buffered; each iteration times one pull, never the waiting for audio.
void BM_WorstPullWhileOtherThreadResamples(benchmark::State& state) {
  const auto resampler = int32_t(state.range(0));
  const auto channels = uint32_t(state.range(1));
  metrics::Registry registry;
  auto settings = Settings(resampler, false, channels);
  settings.InitialRatio = 1.0001;
  auto buffer = Media::SoxrStretchBuffer::Create(registry, {}, L"bench", settings);
  Blocks blocks(channels);
  Blocks pulled(channels, kFrames);
  buffer->PullBuffer(pulled.out);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> pushNs{0};
  std::atomic<int64_t> pushes{0};
  const auto level = [&] {
    size_t frames = 0;
    buffer->GetSize(&frames);
    return frames;
  };
  std::thread pusher([&] {
    while (!stop.load()) {
      if (level() >= 5 * kFrames) {
        std::this_thread::yield();
        continue;
      }
      const auto t0 = std::chrono::steady_clock::now();
      buffer->PushBuffer(blocks.in);
      pushNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
      ++pushes;
    }
  });
  std::vector<int64_t> times;
  times.reserve(size_t(state.max_iterations));
  int64_t failed = 0;
  for (auto _ : state) {
    while (level() < 3 * kFrames) std::this_thread::yield();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = buffer->PullBuffer(pulled.out);
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    times.push_back(ns);
    if (!ok) ++failed;
  }
  stop = true;
  pusher.join();
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times.empty() ? 0.0 : double(times[size_t(q * double(times.size() - 1))]) / 1000.0; };
  state.counters["worst_pull_us"] = at(1.0);
  state.counters["p99_pull_us"] = at(0.99);
  state.counters["median_pull_us"] = at(0.5);
  state.counters["mean_push_us"] = pushes ? double(pushNs.load()) / double(pushes.load()) / 1000.0 : 0.0;
  state.counters["failed_pulls"] = double(failed);
}

}  // namespace

BENCHMARK(BM_SoxrStretchPushPull)->ArgsProduct({{5, 7}, {1, 0}, {1, 2, 8}});
BENCHMARK(BM_ResamplerAlone)->ArgsProduct({{5, 7}, {1, 2, 8}});
BENCHMARK(BM_WorstPullWhileOtherThreadResamples)->ArgsProduct({{5, 7}, {2, 8}})->Iterations(5000)->UseRealTime();

BENCHMARK_MAIN();
