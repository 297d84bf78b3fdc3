// Throughput of the PCM converters on the audio path, each beside memcpy of
// the same destination bytes, so the ratio can be read from one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/PcmInterleave.h"
#include "dsp/PcmRange.h"
#include "dsp/PcmSample.h"

namespace {

// Fills the buffer from a fixed seed with a linear congruential generator, so every run converts
// the same bytes. The multiplication wraps modulo 2^32, which unsigned arithmetic defines. Read as
// 16-bit samples, these bytes can take any value.
std::vector<uint8_t> Filled(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  uint32_t x = 1;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat quickly; the lowest one
    // merely alternates. The first step gives x = 1015568748, so the first byte is 60.
    b = uint8_t(x >> 24);
  }
  return v;
}

// A sawtooth from -1.0 to 1.0 in steps of 0.001 that restarts every 2001 samples: index 0 gives
// -1.0, 1000 gives 0.0, 2000 gives 1.0 and 2001 gives -1.0 again.
std::vector<float> FloatSamples(size_t count) {
  std::vector<float> v(count);
  // The remainder is cast to int before 1000 is subtracted; in size_t the first 1000 values of
  // each period would wrap to huge numbers.
  for (size_t i = 0; i < count; ++i) v[i] = float(int(i % 2001) - 1000) / 1000.0f;
  return v;
}

// Shared body of the baselines. The caller passes the converter's destination size, so for 16-bit
// to float the copy reads twice the source bytes that the converter does.
void Memcpy(benchmark::State& state, size_t bytes) {
  const std::vector<uint8_t> src = Filled(bytes);
  std::vector<uint8_t> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    // These two calls make the compiler treat dst as read after each pass; without them it could
    // drop the copy, as nothing else uses the result.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// --- same-layout conversion -------------------------------------------------

void BM_Int16ToFloat(benchmark::State& state) {
  const uint64_t frames = uint64_t(state.range(0));
  const uint32_t channels = uint32_t(state.range(1));
  // Two bytes per 16-bit sample: 480 frames of 2 channels need 1920 bytes here and 960 floats in
  // dst.
  const std::vector<uint8_t> src = Filled(frames * channels * 2);
  std::vector<float> dst(frames * channels);
  for (auto _ : state) {
    // Each buffer is followed by its sample width in bits and its float flag, destination first.
    dsp::ConvertPcm(dst.data(), 32, true, src.data(), 16, false, frames, channels);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  // Counts bytes written, not read, to match BM_Memcpy_FloatBlock: 480 frames of 2 channels count
  // as 3840 bytes per pass.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size() * 4));
}

void BM_FloatToInt16(benchmark::State& state) {
  const uint64_t frames = uint64_t(state.range(0));
  const uint32_t channels = uint32_t(state.range(1));
  // Real sample values rather than Filled bytes, which read as floats would include NaNs and huge
  // magnitudes.
  const std::vector<float> src = FloatSamples(frames * channels);
  std::vector<int16_t> dst(frames * channels);
  for (auto _ : state) {
    dsp::ConvertPcm(dst.data(), 16, false, src.data(), 32, true, frames, channels);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size() * 2));
}

void BM_Memcpy_FloatBlock(benchmark::State& state) {
  // Four bytes per float sample, the same product the float-output benchmarks report.
  Memcpy(state, size_t(state.range(0)) * size_t(state.range(1)) * 4);
}
void BM_Memcpy_Int16Block(benchmark::State& state) {
  Memcpy(state, size_t(state.range(0)) * size_t(state.range(1)) * 2);
}

// --- layout change ------------------------------------------------------------

void BM_DeinterleaveInt16ToFloat(benchmark::State& state) {
  const uint64_t frames = uint64_t(state.range(0));
  const uint32_t channels = uint32_t(state.range(1));
  const std::vector<uint8_t> src = Filled(frames * channels * 2);
  std::vector<float> dst(frames * channels);
  for (auto _ : state) {
    // No destination format is passed, since the output is float; the width and flag at the end
    // describe the source.
    dsp::DeinterleaveToFloat(dst.data(), src.data(), frames, channels, 16, false);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size() * 4));
}

void BM_InterleaveFloatToInt16(benchmark::State& state) {
  const uint64_t frames = uint64_t(state.range(0));
  const uint32_t channels = uint32_t(state.range(1));
  const std::vector<float> src = FloatSamples(frames * channels);
  std::vector<int16_t> dst(frames * channels);
  for (auto _ : state) {
    // Here the width and flag follow the destination, and the source is float.
    dsp::InterleaveFromFloat(dst.data(), 16, false, src.data(), frames, channels);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size() * 2));
}

// Float on both sides, so the cost is that of rearranging samples without changing their type.
void BM_DeinterleaveFloat(benchmark::State& state) {
  const uint64_t frames = uint64_t(state.range(0));
  const uint32_t channels = uint32_t(state.range(1));
  const std::vector<float> src = FloatSamples(frames * channels);
  std::vector<float> dst(frames * channels);
  for (auto _ : state) {
    dsp::DeinterleaveToFloat(dst.data(), src.data(), frames, channels, 32, true);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size() * 4));
}

void BM_InterleaveFloat(benchmark::State& state) {
  const uint64_t frames = uint64_t(state.range(0));
  const uint32_t channels = uint32_t(state.range(1));
  const std::vector<float> src = FloatSamples(frames * channels);
  std::vector<float> dst(frames * channels);
  for (auto _ : state) {
    // Source and destination hold the same number of floats, so the bytes read equal the bytes
    // written and the memcpy ratio is direct.
    dsp::InterleaveToFloat(dst.data(), src.data(), frames, channels, 32, true);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size() * 4));
}

// --- buffer range conversion --------------------------------------------------
// Arguments: frames, channels, destination layout, source layout, conversion
// (0: 16-bit to 16-bit, 1: 16-bit to float).

void BM_ConvertPcmRange(benchmark::State& state) {
  const uint64_t frames = uint64_t(state.range(0));
  const uint32_t channels = uint32_t(state.range(1));
  const uint32_t dst_layout = uint32_t(state.range(2));
  const uint32_t src_layout = uint32_t(state.range(3));
  const bool to_float = state.range(4) != 0;
  const int32_t dst_width = to_float ? 32 : 16;
  // Sized by the output type: 480 frames of 2 channels take 1920 bytes as 16-bit and 3840 as
  // float. The source stays 16-bit in both cases.
  const size_t dst_bytes = frames * channels * (to_float ? 4 : 2);
  const std::vector<uint8_t> src = Filled(frames * channels * 2);
  std::vector<uint8_t> dst(dst_bytes);
  for (auto _ : state) {
    uint64_t n = dsp::ConvertPcmRange(dst.data(), dst_width, to_float, 0, frames, channels,
                                      dst_layout, src.data(), 16, false, 0, frames, channels,
                                      src_layout, frames);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst_bytes));
}

// Ignores the two layout arguments, so rows that differ only in layout repeat the same copy. They
// still run, giving each conversion row a baseline with identical arguments.
void BM_Memcpy_RangeBlock(benchmark::State& state) {
  const bool to_float = state.range(4) != 0;
  Memcpy(state, size_t(state.range(0)) * size_t(state.range(1)) * (to_float ? 4 : 2));
}

// Four shapes, from 480 x 2 = 960 samples to 65536 x 8 = 524288, so both small blocks and large
// buffers are measured.
void ShapeArgs(benchmark::internal::Benchmark* b) {
  for (int64_t frames : {480, 65536}) {
    for (int64_t ch : {2, 8}) b->Args({frames, ch});
  }
}

// Each row must hold five values, because the benchmarks registered with it read state.range(4).
void RangeArgs(benchmark::internal::Benchmark* b) {
  for (int64_t frames : {480, 65536}) {
    // Same layout and type; same layout to float; layout changes to float.
    b->Args({frames, 2, 1, 1, 0});
    b->Args({frames, 2, 0, 0, 0});
    b->Args({frames, 2, 1, 1, 1});
    // This row and the next change the layout in opposite directions, both while converting to
    // float.
    b->Args({frames, 2, 0, 1, 1});
    b->Args({frames, 2, 1, 0, 1});
  }
}

// Benchmarks with float output compare with BM_Memcpy_FloatBlock and those with 16-bit output with
// BM_Memcpy_Int16Block, at the same shape arguments.
BENCHMARK(BM_Int16ToFloat)->Apply(ShapeArgs);
BENCHMARK(BM_Memcpy_FloatBlock)->Apply(ShapeArgs);
BENCHMARK(BM_FloatToInt16)->Apply(ShapeArgs);
BENCHMARK(BM_Memcpy_Int16Block)->Apply(ShapeArgs);
BENCHMARK(BM_DeinterleaveInt16ToFloat)->Apply(ShapeArgs);
BENCHMARK(BM_InterleaveFloatToInt16)->Apply(ShapeArgs);
BENCHMARK(BM_DeinterleaveFloat)->Apply(ShapeArgs);
BENCHMARK(BM_InterleaveFloat)->Apply(ShapeArgs);
BENCHMARK(BM_ConvertPcmRange)->Apply(RangeArgs);
BENCHMARK(BM_Memcpy_RangeBlock)->Apply(RangeArgs);

}  // namespace

BENCHMARK_MAIN();
