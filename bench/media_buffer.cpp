// One packet's cycle through an audio buffer: make a 10 ms buffer, copy
// 16-bit samples into it as float, release it; beside the bare range
// converter and memcpy of the same bytes. The refill case shows that a buffer
// refilled with as many frames allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../subm_common/tests/support/CountingNew.h"
#include "dsp/PcmRange.h"
#include "media/AudioBuffer.h"

namespace {

constexpr uint64_t kFrames = 480;  // 10 ms at 48 kHz

media::AudioBufferPtr Source16(uint32_t channels) {
  media::AudioBufferPtr src =
      media::AudioBuffer::CreateForFormatSized(media::AudioFormat(media::AudioCodecType::PCM16Fixed, 48000, channels),
                                               kFrames);
  auto* s = reinterpret_cast<int16_t*>(src->GetData());
  for (uint64_t i = 0; i < kFrames * channels; ++i) s[i] = int16_t((i * 7919) & 0x7FFF);
  return src;
}

void BM_PacketCycle(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  media::AudioBufferPtr src = Source16(channels);
  auto format = std::make_shared<media::AudioFormat>(media::AudioCodecType::PCM32Float, 48000, channels);
  for (auto _ : state) {
    media::AudioBufferPtr b = media::AudioBuffer::CreateSized(format, kFrames);
    benchmark::DoNotOptimize(b->CopySamplesFrom(*src, 0, 0, 0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFrames * channels * 4));
}

void BM_BareConvertPcmRange(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  media::AudioBufferPtr src = Source16(channels);
  std::vector<float> dst(kFrames * channels);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dsp::ConvertPcmRange(dst.data(), 32, true, 0, kFrames, channels,
                                                  dsp::kPcmLayoutInterleaved, src->GetData(), 16, false, 0, kFrames,
                                                  channels, dsp::kPcmLayoutInterleaved, kFrames));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFrames * channels * 4));
}

void BM_MemcpyOfTheFloatBytes(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  std::vector<float> src(kFrames * channels, 0.25f);
  std::vector<float> dst(kFrames * channels);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size() * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFrames * channels * 4));
}

// The same buffer refilled every time: no allocation, the block stays.
void BM_Refill(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  media::AudioBufferPtr src = Source16(channels);
  media::AudioBufferPtr b =
      media::AudioBuffer::CreateForFormatSized(media::AudioFormat(media::AudioCodecType::PCM32Float, 48000, channels),
                                               kFrames);
  const uint8_t* block = b->GetData();
  // This thread's only: the environment's threads allocate too. The block
  // itself comes from posix_memalign; "block_moved" covers it.
  TestSupport::ThreadAllocationCount count;
  for (auto _ : state) {
    b->ResizeSamples(0, false);
    benchmark::DoNotOptimize(b->CopySamplesFrom(*src, 0, 0, 0));
    benchmark::ClobberMemory();
  }
  state.counters["allocations"] = double(count.Count());
  state.counters["block_moved"] = b->GetData() == block ? 0 : 1;
  state.SetBytesProcessed(int64_t(state.iterations() * kFrames * channels * 4));
}

}  // namespace

BENCHMARK(BM_PacketCycle)->Arg(2)->Arg(8);
BENCHMARK(BM_BareConvertPcmRange)->Arg(2)->Arg(8);
BENCHMARK(BM_MemcpyOfTheFloatBytes)->Arg(2)->Arg(8);
BENCHMARK(BM_Refill)->Arg(2)->Arg(8);

BENCHMARK_MAIN();
