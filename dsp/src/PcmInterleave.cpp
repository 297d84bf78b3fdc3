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
// type and a contiguous conversion run, chunk by chunk through a small stack
// buffer: the runs vectorise, the strided per-sample conversion does not.
// Each sample still goes through the same conversion, so results are equal.
// With more than two channels the gather through the buffer costs more than it
// saves, except for float to integer, whose per-sample clip is slow.
constexpr uint64_t kChunkBytes = 2048;

template <SampleType D, SampleType S>
inline constexpr bool kChunkWide = pcm::Traits<S>::kFloat && !pcm::Traits<D>::kFloat;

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
    if (D == S || (channels > 2 && !kChunkWide<D, S>)) {
      if (D == S && channels == 2) {
        DeinterleaveStereo<D, S>(dst, dst + frames * kSize<D>, src, frames);
        return;
      }
      // Channel-major: the destination is written in sequence.
      for (uint32_t c = 0; c < channels; ++c) {
        pcm::ConvertStrided<D, S>(dst + c * frames * kSize<D>, 1, src + c * kSize<S>,
                                  channels, frames);
      }
    } else {
      constexpr uint64_t kChunk = kChunkBytes / kSize<S>;
      alignas(32) uint8_t left[kChunkBytes];
      alignas(32) uint8_t right[kChunkBytes];
      if (channels == 2) {
        for (uint64_t f0 = 0; f0 < frames; f0 += kChunk) {
          const uint64_t n = frames - f0 < kChunk ? frames - f0 : kChunk;
          DeinterleaveStereo<S, S>(left, right, src + 2 * f0 * kSize<S>, n);
          pcm::ConvertRun<D, S>(dst + f0 * kSize<D>, left, n);
          pcm::ConvertRun<D, S>(dst + (frames + f0) * kSize<D>, right, n);
        }
        return;
      }
      for (uint32_t c = 0; c < channels; ++c) {
        for (uint64_t f0 = 0; f0 < frames; f0 += kChunk) {
          const uint64_t n = frames - f0 < kChunk ? frames - f0 : kChunk;
          pcm::ConvertStrided<S, S>(left, 1, src + (f0 * channels + c) * kSize<S>, channels, n);
          pcm::ConvertRun<D, S>(dst + (c * frames + f0) * kSize<D>, left, n);
        }
      }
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
    if (D == S || (channels > 2 && !kChunkWide<D, S>)) {
      if (D == S && channels == 2) {
        InterleaveStereo<D, S>(dst, src, src + frames * kSize<S>, frames);
        return;
      }
      // Channel-major: the source is read in sequence.
      for (uint32_t c = 0; c < channels; ++c) {
        pcm::ConvertStrided<D, S>(dst + c * kSize<D>, channels,
                                  src + c * frames * kSize<S>, 1, frames);
      }
    } else {
      constexpr uint64_t kChunk = kChunkBytes / kSize<D>;
      alignas(32) uint8_t left[kChunkBytes];
      alignas(32) uint8_t right[kChunkBytes];
      if (channels == 2) {
        for (uint64_t f0 = 0; f0 < frames; f0 += kChunk) {
          const uint64_t n = frames - f0 < kChunk ? frames - f0 : kChunk;
          pcm::ConvertRun<D, S>(left, src + f0 * kSize<S>, n);
          pcm::ConvertRun<D, S>(right, src + (frames + f0) * kSize<S>, n);
          InterleaveStereo<D, D>(dst + 2 * f0 * kSize<D>, left, right, n);
        }
        return;
      }
      for (uint32_t c = 0; c < channels; ++c) {
        for (uint64_t f0 = 0; f0 < frames; f0 += kChunk) {
          const uint64_t n = frames - f0 < kChunk ? frames - f0 : kChunk;
          pcm::ConvertRun<D, S>(left, src + (c * frames + f0) * kSize<S>, n);
          pcm::ConvertStrided<D, D>(dst + (f0 * channels + c) * kSize<D>, channels, left, 1, n);
        }
      }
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
