/*
 * Converts a span of frames between two buffers that may differ in sample type, channel count,
 * layout and frame offset. ConvertPcmRange resolves both types and calls one RangeKernel from a
 * table; the kernel clamps the span to both buffers, then branches on the layout pair. Channels
 * present on both sides are converted, surplus source channels are ignored and surplus destination
 * channels are filled with silence. The return value is the number of frames written, 0 when there
 * is nothing to do or an argument is refused.
 */
#include "dsp/PcmRange.h"

#include <algorithm>

#include "PcmKernels.h"
#include "dsp/PcmChannels.h"
#include "dsp/PcmInterleave.h"
#include "dsp/PcmSample.h"

namespace dsp {
namespace {

using pcm::kSize;


// One routine per ordered type pair; the layout cases below pick contiguous
// runs where they exist and channel-major strided loops elsewhere.
template <SampleType D, SampleType S>
struct RangeKernel {
  static constexpr uint64_t bd = kSize<D>;
  static constexpr uint64_t bs = kSize<S>;

  // Offsets, sizes and `count` are in frames; `fd` and `fs` are also the distance in samples
  // between planes of a planar buffer.
  static uint64_t Run(uint8_t* dst, uint64_t od, uint64_t fd, uint32_t cd,
                      uint32_t dst_layout, const uint8_t* src, uint64_t os,
                      uint64_t fs, uint32_t cs, uint32_t src_layout,
                      uint64_t count) {
    // Keeps the unsigned subtractions below from wrapping.
    if (od >= fd || os >= fs) return 0;
    if (dst_layout > 1 || src_layout > 1) return 0;
    if (cd == 0 || cs == 0 || count == 0) return 0;
    // For count 50, fd 100, od 10, fs 64 and os 60 this is min(50, 90, 4) = 4 frames.
    const uint64_t n = std::min({count, fd - od, fs - os});
    const uint32_t common = std::min(cd, cs);
    const bool dst_inter = dst_layout == kPcmLayoutInterleaved;
    const bool src_inter = src_layout == kPcmLayoutInterleaved;

    if (dst_inter && src_inter) {
      uint8_t* d = dst + od * cd * bd;
      const uint8_t* s = src + os * cs * bs;
      // Equal channel counts leave no gaps, so the whole span is one run.
      if (cd == cs) {
        pcm::ConvertRun<D, S>(d, s, n * cd);
        return n;
      }
      for (uint32_t c = 0; c < common; ++c)
        pcm::ConvertStrided<D, S>(d + c * bd, cd, s + c * bs, cs, n);
      // Runs only when cd > cs; otherwise the loop is empty.
      for (uint32_t c = cs; c < cd; ++c) pcm::FillSilenceStrided(d + c * bd, D, cd, n);
      return n;
    }

    if (!dst_inter && !src_inter) {
      // Planes touch each other only when the span covers them fully on both sides. Surplus source
      // planes lie behind the first cd and are simply not reached.
      if (cd <= cs && od == 0 && os == 0 && fd == n && fs == n) {
        pcm::ConvertRun<D, S>(dst, src, n * cd);
        return n;
      }
      for (uint32_t c = 0; c < common; ++c)
        pcm::ConvertRun<D, S>(dst + (c * fd + od) * bd, src + (c * fs + os) * bs, n);
      for (uint32_t c = cs; c < cd; ++c) pcm::FillSilence(dst + (c * fd + od) * bd, D, n);
      return n;
    }

    if (!dst_inter) {  // interleaved source into planar destination
      const uint8_t* s = src + os * cs * bs;
      if (cs == 1) {
        // A mono source is already contiguous and fills plane 0; the silence loop below handles
        // the other planes.
        pcm::ConvertRun<D, S>(dst + od * bd, s, n);
      } else if (cs <= cd && od == 0 && fd == n) {
        // The kernel is given no plane distance, only n, so this path needs fd == n and od == 0.
        // It also needs cs <= cd, since it is told to split all cs channels.
        GetDeinterleaveKernel(D, S)(dst, s, n, cs);
      } else {
        for (uint32_t c = 0; c < common; ++c)
          pcm::ConvertStrided<D, S>(dst + (c * fd + od) * bd, 1, s + c * bs, cs, n);
      }
      for (uint32_t c = cs; c < cd; ++c) pcm::FillSilence(dst + (c * fd + od) * bd, D, n);
      return n;
    }

    // Planar source into interleaved destination.
    uint8_t* d = dst + od * cd * bd;
    // The same limit on the source side: planes must be n frames apart. The destination offset
    // does not matter, as it is already in `d`.
    if (cd <= cs && os == 0 && n == fs) {
      GetInterleaveKernel(D, S)(d, src, n, cd);
      return n;
    }
    for (uint32_t c = 0; c < common; ++c)
      pcm::ConvertStrided<D, S>(d + c * bd, cd, src + (c * fs + os) * bs, 1, n);
    for (uint32_t c = cs; c < cd; ++c) pcm::FillSilenceStrided(d + c * bd, D, cd, n);
    return n;
  }
};

constexpr auto kRangeKernels = pcm::MakePairTable<RangeKernel>();

}  // namespace

uint64_t ConvertPcmRange(void* dst, int32_t dst_width, bool dst_float,
                         uint64_t dst_offset, uint64_t dst_frames,
                         uint32_t dst_channels, uint32_t dst_layout,
                         const void* src, int32_t src_width, bool src_float,
                         uint64_t src_offset, uint64_t src_frames,
                         uint32_t src_channels, uint32_t src_layout,
                         uint64_t count) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return 0;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s == SampleType::kInvalid) return 0;
  return kRangeKernels[pcm::PairIndex(d, s)](
      pcm::Bytes(dst), dst_offset, dst_frames, dst_channels, dst_layout,
      pcm::Bytes(src), src_offset, src_frames, src_channels, src_layout, count);
}

}  // namespace dsp
