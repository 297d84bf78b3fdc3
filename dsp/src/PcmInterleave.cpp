#include "dsp/PcmInterleave.h"

#include "PcmKernels.h"

namespace dsp {
namespace {

using pcm::kSize;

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
    // Channel-major: the destination is written in sequence.
    for (uint32_t c = 0; c < channels; ++c) {
      pcm::ConvertStrided<D, S>(dst + c * frames * kSize<D>, 1, src + c * kSize<S>,
                                channels, frames);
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
    // Channel-major: the source is read in sequence.
    for (uint32_t c = 0; c < channels; ++c) {
      pcm::ConvertStrided<D, S>(dst + c * kSize<D>, channels,
                                src + c * frames * kSize<S>, 1, frames);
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
