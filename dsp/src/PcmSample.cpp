/*
 * Converts whole buffers from one sample type to another, sample by sample and without changing
 * the layout. All work goes through one table of 36 run kernels built on ConvertRun, which copies
 * when both types are equal. The public functions differ in which side's type is fixed by name and
 * which is worked out from a width and float flag. GetPcmRunKernel hands out the table entries
 * themselves, so that callers such as SelectPlanar can look up once and run many times.
 */
#include "dsp/PcmSample.h"

#include "PcmKernels.h"

namespace dsp {
namespace {

// Gives ConvertRun the untyped-pointer signature that the table entries share.
template <SampleType D, SampleType S>
struct RunKernel {
  static void Run(void* dst, const void* src, uint64_t count) {
    pcm::ConvertRun<D, S>(pcm::Bytes(dst), pcm::Bytes(src), count);
  }
};

constexpr auto kRunKernels = pcm::MakePairTable<RunKernel>();

// `dst_type` is not checked, so callers must pass a valid one. Channels only multiply the sample
// count, which is why interleaved and planar blocks both work: 480 frames of 2 channels are 960
// samples. `frames` is 64-bit, so the product is too.
bool ConvertToType(SampleType dst_type, void* dst, const void* src,
                   uint64_t frames, uint32_t channels, int32_t src_width,
                   bool src_float) {
  const SampleType src_type = SampleTypeOf(src_width, src_float);
  if (src_type == SampleType::kInvalid) return false;
  kRunKernels[pcm::PairIndex(dst_type, src_type)](dst, src, frames * channels);
  return true;
}

}  // namespace

PcmRunKernel GetPcmRunKernel(SampleType dst, SampleType src) {
  // Callers get null for an unsupported type and must test for it unless they have checked both
  // types already.
  if (dst == SampleType::kInvalid || src == SampleType::kInvalid) return nullptr;
  return kRunKernels[pcm::PairIndex(dst, src)];
}

// False stands for an unsupported destination type only; with an unsupported source type nothing
// is written and the result is still true.
bool ConvertPcm(void* dst, int32_t dst_width, bool dst_float, const void* src,
                int32_t src_width, bool src_float, uint64_t frames,
                uint32_t channels) {
  const SampleType dst_type = SampleTypeOf(dst_width, dst_float);
  if (dst_type == SampleType::kInvalid) return false;
  ConvertToType(dst_type, dst, src, frames, channels, src_width, src_float);
  return true;
}

// In this and the five functions after it the destination type is a constant, so false means that
// the source type is unsupported.
bool ConvertToUInt8(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float) {
  return ConvertToType(SampleType::kUInt8, dst, src, frames, channels, src_width,
                       src_float);
}

bool ConvertToInt16(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float) {
  return ConvertToType(SampleType::kInt16, dst, src, frames, channels, src_width,
                       src_float);
}

bool ConvertToInt24(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float) {
  return ConvertToType(SampleType::kInt24, dst, src, frames, channels, src_width,
                       src_float);
}

bool ConvertToInt32(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float) {
  return ConvertToType(SampleType::kInt32, dst, src, frames, channels, src_width,
                       src_float);
}

bool ConvertToFloat(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float) {
  return ConvertToType(SampleType::kFloat, dst, src, frames, channels, src_width,
                       src_float);
}

bool ConvertToDouble(void* dst, const void* src, uint64_t frames,
                     uint32_t channels, int32_t src_width, bool src_float) {
  return ConvertToType(SampleType::kDouble, dst, src, frames, channels, src_width,
                       src_float);
}

bool ConvertFromFloat(void* dst, int32_t dst_width, bool dst_float,
                      const float* src, uint64_t frames, uint32_t channels) {
  const SampleType dst_type = SampleTypeOf(dst_width, dst_float);
  if (dst_type == SampleType::kInvalid) return false;
  // The source type is fixed, so the destination check above is enough for the lookup.
  kRunKernels[pcm::PairIndex(dst_type, SampleType::kFloat)](dst, src,
                                                            frames * channels);
  return true;
}

}  // namespace dsp
