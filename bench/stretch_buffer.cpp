// Stretch-buffer paths beside their references:
// - the bypass stretch buffer's push and pull of 10 ms at 48 kHz (1, 2 and 8
//   channels), through interleaved float buffers (the direct path) and
//   through the planar array faces, beside a plain float ring that copies
//   the same samples in and out with memcpy;
// - one median-filter push at W = 100 beside std::nth_element over a copy
//   of the same window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "media/AudioBuffer.h"
#include "metrics/Registry.h"
#include "stretch_buf/BypassStretchBuffer.h"
#include "stretch_buf/MedianFilter.h"

namespace {

constexpr size_t kFrames = 480;  // 10 ms at 48 kHz

Media::BypassStretchBufferParams Params(uint32_t channels) {
  Media::BypassStretchBufferParams p;
  p.Name = L"bench";
  p.SampleRate = 48000;
  p.Channels = channels;
  p.TargetMs = 10;  // T = 480: a push of 10 ms fits beside the cushion
  p.SizeMs = 20;
  return p;
}

void BM_BypassPushPullBuffers(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  metrics::Registry registry;
  Media::BypassStretchBuffer bypass(registry, {}, Params(channels));
  media::AudioFormat format(media::AudioCodecType::PCM32Float, 48000, channels);
  media::AudioBufferPtr in = media::AudioBuffer::CreateForFormatSized(format, kFrames);
  media::AudioBufferPtr out = media::AudioBuffer::CreateForFormatSized(format, kFrames);
  std::fill_n(reinterpret_cast<float*>(in->GetData()), kFrames * channels, 0.25f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bypass.PushBuffer(in));
    benchmark::DoNotOptimize(bypass.PullBuffer(out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFrames * channels * 4 * 2));
}

void BM_BypassPushPullSamples(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  metrics::Registry registry;
  Media::BypassStretchBuffer bypass(registry, {}, Params(channels));
  std::vector<float> in(kFrames * channels, 0.25f);
  std::vector<float> out(kFrames * channels);
  for (auto _ : state) {
    size_t frames = kFrames;
    benchmark::DoNotOptimize(bypass.PushSamples(in.data(), &frames));
    benchmark::DoNotOptimize(bypass.PullSamples(out.data(), &frames));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFrames * channels * 4 * 2));
}

// The reference: a ring of 20 ms that keeps 10 ms buffered, memcpy in and out.
void BM_PlainFloatRingMemcpy(benchmark::State& state) {
  const auto channels = size_t(state.range(0));
  std::vector<float> ring(2 * kFrames * channels);
  std::vector<float> in(kFrames * channels, 0.25f);
  std::vector<float> out(kFrames * channels);
  const size_t block = kFrames * channels;
  size_t read = 0;
  size_t count = block;
  for (auto _ : state) {
    size_t write = (read + count) % ring.size();
    std::memcpy(ring.data() + write, in.data(), block * sizeof(float));
    count += block;
    std::memcpy(out.data(), ring.data() + read, block * sizeof(float));
    read = (read + block) % ring.size();
    count -= block;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * block * 4 * 2));
}

std::vector<double> RandomValues(size_t n) {
  std::mt19937 rng{42};
  std::uniform_real_distribution<double> dist(0.99, 1.01);
  std::vector<double> v(n);
  for (double& x : v) x = dist(rng);
  return v;
}

void BM_MedianFilterPush100(benchmark::State& state) {
  const auto values = RandomValues(4096);
  dsp::MedianFilter<double> filter;
  filter.Resize(100, 1.0);
  size_t i = 0;
  for (auto _ : state) {
    filter.Push(values[i++ & 4095]);
    benchmark::DoNotOptimize(filter.Median());
  }
}

void BM_NthElementOfWindow100(benchmark::State& state) {
  const auto values = RandomValues(4096);
  std::vector<double> window(100, 1.0);
  std::vector<double> scratch(100);
  size_t oldest = 0;
  size_t i = 0;
  for (auto _ : state) {
    window[oldest] = values[i++ & 4095];
    oldest = (oldest + 1) % 100;
    std::copy(window.begin(), window.end(), scratch.begin());
    std::nth_element(scratch.begin(), scratch.begin() + 50, scratch.end());
    const double upper = scratch[50];
    const double lower = *std::max_element(scratch.begin(), scratch.begin() + 50);
    benchmark::DoNotOptimize((lower + upper) / 2);
  }
}

}  // namespace

BENCHMARK(BM_BypassPushPullBuffers)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(BM_BypassPushPullSamples)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(BM_PlainFloatRingMemcpy)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(BM_MedianFilterPush100);
BENCHMARK(BM_NthElementOfWindow100);
BENCHMARK_MAIN();
