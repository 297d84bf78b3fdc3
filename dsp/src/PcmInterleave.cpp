#include "dsp/PcmInterleave.h"

#include "PcmKernels.h"

namespace dsp {
namespace {

using pcm::kSize;

// Stereo is the common case; with one pointer per plane the compiler can
// vectorise the frame loop (the strided channel-major loop does not).
template <SampleType D, SampleType S>
void DeinterleaveStereo(uint8_t* __restrict left, uint8_t* __restrict right,
                        const uint8_t* __restrict src, uint64_t frames) {
  for (uint64_t f = 0; f < frames; ++f) {
    pcm::ConvertSample<D, S>(left + f * kSize<D>, src + (2 * f) * kSize<S>);
    pcm::ConvertSample<D, S>(right + f * kSize<D>, src + (2 * f + 1) * kSize<S>);
  }
}

template <SampleType D, SampleType S>
void InterleaveStereo(uint8_t* __restrict dst, const uint8_t* __restrict left,
                      const uint8_t* __restrict right, uint64_t frames) {
  for (uint64_t f = 0; f < frames; ++f) {
    pcm::ConvertSample<D, S>(dst + (2 * f) * kSize<D>, left + f * kSize<S>);
    pcm::ConvertSample<D, S>(dst + (2 * f + 1) * kSize<D>, right + f * kSize<S>);
  }
}

// When the type changes, the work is split into a layout change within one
// type and a contiguous conversion run, chunk by chunk through a stack buffer:
// the runs vectorise, a strided per-sample conversion does not. Each sample
// still goes through the same conversion, so results are equal.
constexpr uint64_t kChunkBytes = 8192;

// Frames per chunk when a whole multi-channel chunk of 4-byte samples passes
// through the buffer (a multiple of 4 for the 4 x 4 transposes; 0 when one
// frame does not fit).
constexpr uint64_t WideChunkFrames(uint32_t channels) {
  return (kChunkBytes / (uint64_t(channels) * 4)) & ~uint64_t(3);
}

// Float to integer is the one pair whose per-sample clip is slow enough that
// gathering one channel at a time through the buffer pays off.
template <SampleType D, SampleType S>
inline constexpr bool kGatherPerChannel = pcm::Traits<S>::kFloat && !pcm::Traits<D>::kFloat;

template <SampleType D, SampleType S>
struct DeinterleaveKernel {
  static void Run(void* dst_block, const void* src_block, uint64_t frames,
                  uint32_t channels) {
    if (frames == 0 || channels == 0) return;
    uint8_t* dst = pcm::Bytes(dst_block);
    const uint8_t* src = pcm::Bytes(src_block);
    if (channels == 1) {
      pcm::ConvertRun<D, S>(dst, src, frames);
      return;
    }
    alignas(32) uint8_t tmp[kChunkBytes];
    if constexpr (D == S) {
      if (channels == 2) {
        DeinterleaveStereo<D, S>(dst, dst + frames * kSize<D>, src, frames);
        return;
      }
      uint64_t done = 0;
      if constexpr (kSize<D> == 4) done = pcm::DeinterleaveWords(dst, frames, src, frames, channels);
      Strided(dst, frames, src, channels, done, frames - done);
    } else if (channels == 2) {
      uint8_t* right = tmp + kChunkBytes / 2;
      constexpr uint64_t kChunk = kChunkBytes / 2 / kSize<S>;
      for (uint64_t f0 = 0; f0 < frames; f0 += kChunk) {
        const uint64_t n = frames - f0 < kChunk ? frames - f0 : kChunk;
        DeinterleaveStereo<S, S>(tmp, right, src + 2 * f0 * kSize<S>, n);
        pcm::ConvertRun<D, S>(dst + f0 * kSize<D>, tmp, n);
        pcm::ConvertRun<D, S>(dst + (frames + f0) * kSize<D>, right, n);
      }
    } else if ((kSize<D> == 4 || kSize<S> == 4) && channels % 4 == 0 &&
               WideChunkFrames(channels) != 0) {
      const uint64_t chunk = WideChunkFrames(channels);
      for (uint64_t f0 = 0; f0 < frames; f0 += chunk) {
        const uint64_t n = frames - f0 < chunk ? frames - f0 : chunk;
        const uint8_t* in = src + f0 * channels * kSize<S>;
        if constexpr (kSize<D> == 4) {
          // Convert the interleaved chunk, then transpose it into the planes.
          pcm::ConvertRun<D, S>(tmp, in, n * channels);
          const uint64_t d = pcm::DeinterleaveWords(dst + f0 * kSize<D>, frames, tmp, n, channels);
          // No tail when the transpose took the whole chunk (its pointers
          // would lie past the buffers' ends).
          for (uint32_t c = 0; d < n && c < channels; ++c) {
            pcm::ConvertStrided<D, D>(dst + (c * frames + f0 + d) * kSize<D>, 1,
                                      tmp + (d * channels + c) * kSize<D>, channels, n - d);
          }
        } else {
          // Transpose the chunk into planes of n samples, then convert each.
          const uint64_t d = pcm::DeinterleaveWords(tmp, n, in, n, channels);
          for (uint32_t c = 0; c < channels; ++c) {
            if (d < n) {
              pcm::ConvertStrided<S, S>(tmp + (c * n + d) * kSize<S>, 1,
                                        in + (d * channels + c) * kSize<S>, channels, n - d);
            }
            pcm::ConvertRun<D, S>(dst + (c * frames + f0) * kSize<D>, tmp + c * n * kSize<S>, n);
          }
        }
      }
    } else if (kGatherPerChannel<D, S>) {
      constexpr uint64_t kChunk = kChunkBytes / kSize<S>;
      for (uint32_t c = 0; c < channels; ++c) {
        for (uint64_t f0 = 0; f0 < frames; f0 += kChunk) {
          const uint64_t n = frames - f0 < kChunk ? frames - f0 : kChunk;
          pcm::ConvertStrided<S, S>(tmp, 1, src + (f0 * channels + c) * kSize<S>, channels, n);
          pcm::ConvertRun<D, S>(dst + (c * frames + f0) * kSize<D>, tmp, n);
        }
      }
    } else {
      Strided(dst, frames, src, channels, 0, frames);
    }
  }

  // Frames [first, first + count) channel by channel: the destination planes
  // are written in sequence, the source read with a stride of `channels`.
  static void Strided(uint8_t* dst, uint64_t frames, const uint8_t* src, uint32_t channels,
                      uint64_t first, uint64_t count) {
    for (uint32_t c = 0; c < channels; ++c) {
      pcm::ConvertStrided<D, S>(dst + (c * frames + first) * kSize<D>, 1,
                                src + (first * channels + c) * kSize<S>, channels, count);
    }
  }
};

template <SampleType D, SampleType S>
struct InterleaveKernel {
  static void Run(void* dst_block, const void* src_block, uint64_t frames,
                  uint32_t channels) {
    if (frames == 0 || channels == 0) return;
    uint8_t* dst = pcm::Bytes(dst_block);
    const uint8_t* src = pcm::Bytes(src_block);
    if (channels == 1) {
      pcm::ConvertRun<D, S>(dst, src, frames);
      return;
    }
    alignas(32) uint8_t tmp[kChunkBytes];
    if constexpr (D == S) {
      if (channels == 2) {
        InterleaveStereo<D, S>(dst, src, src + frames * kSize<S>, frames);
        return;
      }
      uint64_t done = 0;
      if constexpr (kSize<D> == 4) done = pcm::InterleaveWords(dst, src, frames, frames, channels);
      Strided(dst, src, frames, channels, done, frames - done);
    } else if (channels == 2) {
      uint8_t* right = tmp + kChunkBytes / 2;
      constexpr uint64_t kChunk = kChunkBytes / 2 / kSize<D>;
      for (uint64_t f0 = 0; f0 < frames; f0 += kChunk) {
        const uint64_t n = frames - f0 < kChunk ? frames - f0 : kChunk;
        pcm::ConvertRun<D, S>(tmp, src + f0 * kSize<S>, n);
        pcm::ConvertRun<D, S>(right, src + (frames + f0) * kSize<S>, n);
        InterleaveStereo<D, D>(dst + 2 * f0 * kSize<D>, tmp, right, n);
      }
    } else if ((kSize<D> == 4 || kSize<S> == 4) && channels % 4 == 0 &&
               WideChunkFrames(channels) != 0) {
      const uint64_t chunk = WideChunkFrames(channels);
      for (uint64_t f0 = 0; f0 < frames; f0 += chunk) {
        const uint64_t n = frames - f0 < chunk ? frames - f0 : chunk;
        uint8_t* out = dst + f0 * channels * kSize<D>;
        if constexpr (kSize<S> == 4) {
          // Transpose the planes' chunk into an interleaved one, then convert.
          const uint64_t d = pcm::InterleaveWords(tmp, src + f0 * kSize<S>, frames, n, channels);
          for (uint32_t c = 0; d < n && c < channels; ++c) {
            pcm::ConvertStrided<S, S>(tmp + (d * channels + c) * kSize<S>, channels,
                                      src + (c * frames + f0 + d) * kSize<S>, 1, n - d);
          }
          pcm::ConvertRun<D, S>(out, tmp, n * channels);
        } else {
          // Convert each plane's chunk into planes of n samples, then transpose.
          for (uint32_t c = 0; c < channels; ++c)
            pcm::ConvertRun<D, S>(tmp + c * n * kSize<D>, src + (c * frames + f0) * kSize<S>, n);
          const uint64_t d = pcm::InterleaveWords(out, tmp, n, n, channels);
          for (uint32_t c = 0; d < n && c < channels; ++c) {
            pcm::ConvertStrided<D, D>(out + (d * channels + c) * kSize<D>, channels,
                                      tmp + (c * n + d) * kSize<D>, 1, n - d);
          }
        }
      }
    } else if (kGatherPerChannel<D, S>) {
      constexpr uint64_t kChunk = kChunkBytes / kSize<D>;
      for (uint32_t c = 0; c < channels; ++c) {
        for (uint64_t f0 = 0; f0 < frames; f0 += kChunk) {
          const uint64_t n = frames - f0 < kChunk ? frames - f0 : kChunk;
          pcm::ConvertRun<D, S>(tmp, src + (c * frames + f0) * kSize<S>, n);
          pcm::ConvertStrided<D, D>(dst + (f0 * channels + c) * kSize<D>, channels, tmp, 1, n);
        }
      }
    } else {
      Strided(dst, src, frames, channels, 0, frames);
    }
  }

  // Frames [first, first + count) channel by channel: the source planes are
  // read in sequence, the destination written with a stride of `channels`.
  static void Strided(uint8_t* dst, const uint8_t* src, uint64_t frames, uint32_t channels,
                      uint64_t first, uint64_t count) {
    for (uint32_t c = 0; c < channels; ++c) {
      pcm::ConvertStrided<D, S>(dst + (first * channels + c) * kSize<D>, channels,
                                src + (c * frames + first) * kSize<S>, 1, count);
    }
  }
};

constexpr auto kDeinterleave = pcm::MakePairTable<DeinterleaveKernel>();
constexpr auto kInterleave = pcm::MakePairTable<InterleaveKernel>();

template <typename Table>
bool RunGeneral(const Table& table, void* dst, int32_t dst_width, bool dst_float,
                const void* src, uint64_t frames, uint32_t channels,
                int32_t src_width, bool src_float) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s != SampleType::kInvalid) table[pcm::PairIndex(d, s)](dst, src, frames, channels);
  return true;
}

}  // namespace

PcmLayoutKernel GetDeinterleaveKernel(SampleType dst, SampleType src) {
  if (dst == SampleType::kInvalid || src == SampleType::kInvalid) return nullptr;
  return kDeinterleave[pcm::PairIndex(dst, src)];
}

PcmLayoutKernel GetInterleaveKernel(SampleType dst, SampleType src) {
  if (dst == SampleType::kInvalid || src == SampleType::kInvalid) return nullptr;
  return kInterleave[pcm::PairIndex(dst, src)];
}

bool ConvertPcmDeinterleave(void* dst, int32_t dst_width, bool dst_float,
                            const void* src, uint64_t frames, uint32_t channels,
                            int32_t src_width, bool src_float) {
  return RunGeneral(kDeinterleave, dst, dst_width, dst_float, src, frames, channels,
                    src_width, src_float);
}

bool ConvertPcmInterleave(void* dst, int32_t dst_width, bool dst_float,
                          const void* src, uint64_t frames, uint32_t channels,
                          int32_t src_width, bool src_float) {
  return RunGeneral(kInterleave, dst, dst_width, dst_float, src, frames, channels,
                    src_width, src_float);
}

bool DeinterleaveToFloat(float* dst, const void* src, uint64_t frames,
                         uint32_t channels, int32_t src_width, bool src_float) {
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s == SampleType::kInvalid) return false;
  kDeinterleave[pcm::PairIndex(SampleType::kFloat, s)](dst, src, frames, channels);
  return true;
}

bool InterleaveToFloat(float* dst, const void* src, uint64_t frames,
                       uint32_t channels, int32_t src_width, bool src_float) {
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s == SampleType::kInvalid) return false;
  kInterleave[pcm::PairIndex(SampleType::kFloat, s)](dst, src, frames, channels);
  return true;
}

bool DeinterleaveFromFloat(void* dst, int32_t dst_width, bool dst_float,
                           const float* src, uint64_t frames, uint32_t channels) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  kDeinterleave[pcm::PairIndex(d, SampleType::kFloat)](dst, src, frames, channels);
  return true;
}

bool InterleaveFromFloat(void* dst, int32_t dst_width, bool dst_float,
                         const float* src, uint64_t frames, uint32_t channels) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  kInterleave[pcm::PairIndex(d, SampleType::kFloat)](dst, src, frames, channels);
  return true;
}

}  // namespace dsp
