/*
 * Copies and converts PCM frames between a single block, interleaved or planar, and a set of
 * separate per-channel arrays. Each public function turns width and float flag into sample types,
 * then picks a kernel from a table built for every destination and source pair. The kernels turn
 * frame offsets into byte positions and leave the sample conversion to the shared pcm helpers. A
 * null entry in the channel list skips that channel without moving the others.
 */
#include "dsp/PcmChannelArrays.h"

#include "PcmKernels.h"

namespace dsp {
namespace {

using pcm::kSize;

// Frames of a plane that lie inside it from `offset` on.
uint64_t FramesInPlane(uint64_t offset, uint64_t frames, uint64_t plane_frames) {
  // Testing the offset first keeps the subtraction below from wrapping. Comparing with the
  // remaining room also avoids adding offset and frames, which could overflow.
  if (offset >= plane_frames) return 0;
  return frames < plane_frames - offset ? frames : plane_frames - offset;
}

// Offsets count frames, so the block offset is multiplied by the channel count while the array
// offset is not. With 2 channels of 2-byte samples and od = 10, channel 0 starts at byte 40 and
// channel 1 at byte 42. Slots of a channel whose array is null keep their old contents.
template <SampleType D, SampleType S>
struct ArraysToInterleaved {
  static void Run(void* dst_block, uint64_t od, const void* const* arrays,
                  uint64_t os, uint64_t frames, uint32_t channels) {
    if (!dst_block || !arrays || frames == 0 || channels == 0) return;
    uint8_t* dst = pcm::Bytes(dst_block) + od * channels * kSize<D>;
    // A single channel has no gaps between its samples, so one contiguous run replaces the strided
    // copy.
    if (channels == 1) {
      if (arrays[0]) pcm::ConvertRun<D, S>(dst, pcm::Bytes(arrays[0]) + os * kSize<S>, frames);
      return;
    }
    for (uint32_t i = 0; i < channels; ++i) {
      if (!arrays[i]) continue;
      pcm::ConvertStrided<D, S>(dst + i * kSize<D>, channels,
                                pcm::Bytes(arrays[i]) + os * kSize<S>, 1, frames);
    }
  }
};

// Plane i starts at sample i * plane_frames, and the frame count is cut to what fits after od, so
// a long request cannot spill into the next channel's plane. With plane_frames = 100, od = 90 and
// frames = 20, 10 frames are written, and channel 1 starts at sample 190. Only the block side is
// limited: the arrays must hold os plus the copied frames.
template <SampleType D, SampleType S>
struct ArraysToPlanar {
  static void Run(void* dst_block, uint64_t od, const void* const* arrays,
                  uint64_t os, uint64_t frames, uint32_t channels,
                  uint64_t plane_frames) {
    if (!dst_block || !arrays || channels == 0) return;
    frames = FramesInPlane(od, frames, plane_frames);
    if (frames == 0) return;
    uint8_t* dst = pcm::Bytes(dst_block);
    for (uint32_t i = 0; i < channels; ++i) {
      if (!arrays[i]) continue;
      pcm::ConvertRun<D, S>(dst + (i * plane_frames + od) * kSize<D>,
                            pcm::Bytes(arrays[i]) + os * kSize<S>, frames);
    }
  }
};

// Reads every channels-th sample from the block and writes it densely into that channel's array.
// Neither side has a known length here, so the caller must supply offsets and a frame count that
// fit both.
template <SampleType D, SampleType S>
struct InterleavedToArrays {
  static void Run(void* const* arrays, uint64_t od, const void* src_block,
                  uint64_t os, uint64_t frames, uint32_t channels) {
    if (!arrays || !src_block || frames == 0 || channels == 0) return;
    const uint8_t* src = pcm::Bytes(src_block) + os * channels * kSize<S>;
    for (uint32_t i = 0; i < channels; ++i) {
      if (!arrays[i]) continue;
      pcm::ConvertStrided<D, S>(pcm::Bytes(arrays[i]) + od * kSize<D>, 1, src + i * kSize<S>,
                                channels, frames);
    }
  }
};

// The frame count is limited by the source plane, counted from os, so a read never runs into the
// next channel's samples. The destination arrays are not measured and must have room for od plus
// the copied frames.
template <SampleType D, SampleType S>
struct PlanarToArrays {
  static void Run(void* const* arrays, uint64_t od, const void* src_block,
                  uint64_t os, uint64_t frames, uint32_t channels,
                  uint64_t plane_frames) {
    if (!arrays || !src_block || channels == 0) return;
    frames = FramesInPlane(os, frames, plane_frames);
    if (frames == 0) return;
    const uint8_t* src = pcm::Bytes(src_block);
    for (uint32_t i = 0; i < channels; ++i) {
      if (!arrays[i]) continue;
      pcm::ConvertRun<D, S>(pcm::Bytes(arrays[i]) + od * kSize<D>,
                            src + (i * plane_frames + os) * kSize<S>, frames);
    }
  }
};

// The tables are built at compile time and indexed by PairIndex with the destination type first.
// Swapping the two arguments would select the conversion in the opposite direction.
constexpr auto kArraysToInterleaved = pcm::MakePairTable<ArraysToInterleaved>();
constexpr auto kArraysToPlanar = pcm::MakePairTable<ArraysToPlanar>();
constexpr auto kInterleavedToArrays = pcm::MakePairTable<InterleavedToArrays>();
constexpr auto kPlanarToArrays = pcm::MakePairTable<PlanarToArrays>();

// Only the pointer type changes. The elements are still float arrays, so callers must pair this
// with a kernel whose destination is kFloat.
void* const* AsVoidArrays(float* const* arrays) {
  return reinterpret_cast<void* const*>(arrays);
}

}  // namespace

// The result reports only whether the destination type is supported. With an unsupported source
// type nothing is written and the result is still true, so true does not prove that samples were
// copied.
bool ChannelArraysToInterleaved(void* dst, int32_t dst_width, bool dst_float,
                                uint64_t dst_offset,
                                const void* const* src_channels,
                                int32_t src_width, bool src_float,
                                uint64_t src_offset, uint64_t frames,
                                uint32_t channels) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s != SampleType::kInvalid) {
    kArraysToInterleaved[pcm::PairIndex(d, s)](dst, dst_offset, src_channels, src_offset,
                                               frames, channels);
  }
  return true;
}

// Follows the same result rule as the interleaved variant. dst_plane_frames is the full length of
// each plane, not the number of frames to copy, because it also sets the distance between
// channels.
bool ChannelArraysToPlanar(void* dst, int32_t dst_width, bool dst_float,
                           uint64_t dst_offset, const void* const* src_channels,
                           int32_t src_width, bool src_float,
                           uint64_t src_offset, uint64_t frames,
                           uint32_t channels, uint64_t dst_plane_frames) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s != SampleType::kInvalid) {
    kArraysToPlanar[pcm::PairIndex(d, s)](dst, dst_offset, src_channels, src_offset, frames,
                                          channels, dst_plane_frames);
  }
  return true;
}

// The destination type is fixed to float, so here an unsupported source type is what makes the
// result false. Null pointers and zero counts return true after doing nothing.
bool InterleavedToFloatChannels(float* const* dst_channels, uint64_t dst_offset,
                                const void* src, int32_t src_width,
                                bool src_float, uint64_t src_offset,
                                uint64_t frames, uint32_t channels) {
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s == SampleType::kInvalid) return false;
  kInterleavedToArrays[pcm::PairIndex(SampleType::kFloat, s)](
      AsVoidArrays(dst_channels), dst_offset, src, src_offset, frames, channels);
  return true;
}

// A source offset at or past src_plane_frames copies nothing and still returns true.
bool PlanarToFloatChannels(float* const* dst_channels, uint64_t dst_offset,
                           const void* src, int32_t src_width, bool src_float,
                           uint64_t src_offset, uint64_t frames,
                           uint32_t channels, uint64_t src_plane_frames) {
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s == SampleType::kInvalid) return false;
  kPlanarToArrays[pcm::PairIndex(SampleType::kFloat, s)](
      AsVoidArrays(dst_channels), dst_offset, src, src_offset, frames, channels,
      src_plane_frames);
  return true;
}

// The destination type is checked first and alone decides the result, unlike in the float variant,
// where the source type does.
bool InterleavedToChannelArrays(void* const* dst_channels, int32_t dst_width,
                                bool dst_float, uint64_t dst_offset,
                                const void* src, int32_t src_width,
                                bool src_float, uint64_t src_offset,
                                uint64_t frames, uint32_t channels) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s != SampleType::kInvalid) {
    kInterleavedToArrays[pcm::PairIndex(d, s)](dst_channels, dst_offset, src, src_offset,
                                               frames, channels);
  }
  return true;
}

// src_plane_frames both spaces the source planes and caps the frames read from each one.
bool PlanarToChannelArrays(void* const* dst_channels, int32_t dst_width,
                           bool dst_float, uint64_t dst_offset, const void* src,
                           int32_t src_width, bool src_float,
                           uint64_t src_offset, uint64_t frames,
                           uint32_t channels, uint64_t src_plane_frames) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s != SampleType::kInvalid) {
    kPlanarToArrays[pcm::PairIndex(d, s)](dst_channels, dst_offset, src, src_offset, frames,
                                          channels, src_plane_frames);
  }
  return true;
}

}  // namespace dsp
