// Kernels of channel pick and channel place, shared by both. Internal.
#pragma once

#include <bit>
#include <cstdint>

#include "PcmKernels.h"
#include "dsp/PcmChannels.h"

namespace dsp::pcm {

enum class SelectLayout { kInterToInter, kInterToPlanar, kPlanarToInter };

// Which side of a channel pick or place holds the n channels the mask selects
// among; the other side holds k = popcount(mask) channels without gaps.
enum class SelectRole {
  kPick,   // The source has n channels; its selected ones fill the destination.
  kPlace,  // The destination has n channels; the source fills its selected ones.
};

// Walks the selected channels in ascending order and converts each between its
// n-channel slot c and its k-channel slot j. The role and the layout are
// compile-time, so each pair of types gets a kernel with no per-channel choice.
template <SelectRole R, SelectLayout L>
struct SelectKernels {
  template <SampleType D, SampleType S>
  struct Kernel {
    static void Run(void* dst_block, const void* src_block, uint64_t frames,
                    uint32_t n, uint32_t mask) {
      uint8_t* dst = Bytes(dst_block);
      const uint8_t* src = Bytes(src_block);
      if (n == 0 || frames == 0 || mask == 0) return;
      if (n == 1 && (mask & 1)) {
        ConvertRun<D, S>(dst, src, frames);
        return;
      }
      if (n > 32) return;
      const uint32_t restricted = RestrictChannelMask(n, mask);
      if (restricted == 0) return;
      const uint32_t k = uint32_t(std::popcount(restricted));
      constexpr bool kPick = R == SelectRole::kPick;
      // Channel counts of each side: the stride of an interleaved block.
      const uint32_t dst_channels = kPick ? k : n;
      const uint32_t src_channels = kPick ? n : k;
      uint32_t j = 0;
      for (uint32_t c = 0; c < n; ++c) {
        if (!(restricted & (uint32_t(1) << c))) continue;
        const uint64_t dst_slot = kPick ? j : c;
        const uint64_t src_slot = kPick ? c : j;
        if constexpr (L == SelectLayout::kInterToInter) {
          ConvertStrided<D, S>(dst + dst_slot * kSize<D>, dst_channels,
                               src + src_slot * kSize<S>, src_channels, frames);
        } else if constexpr (L == SelectLayout::kInterToPlanar) {
          ConvertStrided<D, S>(dst + dst_slot * frames * kSize<D>, 1,
                               src + src_slot * kSize<S>, src_channels, frames);
        } else {
          ConvertStrided<D, S>(dst + dst_slot * kSize<D>, dst_channels,
                               src + src_slot * frames * kSize<S>, 1, frames);
        }
        ++j;
      }
    }
  };
};

// Pick: the selected channels of an n-channel source, in ascending order, into
// a k-channel destination.
template <SelectLayout L>
using Pick = SelectKernels<SelectRole::kPick, L>;

// Place: a k-channel source into the selected channels of an n-channel
// destination.
template <SelectLayout L>
using Place = SelectKernels<SelectRole::kPlace, L>;

// Dispatch through a table of kernels of one role and layout. False (nothing
// written) when the destination type is unsupported; true otherwise, also when
// the source type is unsupported and nothing is written.
template <typename Table>
bool RunSelectTable(const Table& table, void* dst, int32_t dst_width, bool dst_float,
                    const void* src, uint64_t frames, uint32_t channels, uint32_t mask,
                    int32_t src_width, bool src_float) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s != SampleType::kInvalid) table[PairIndex(d, s)](dst, src, frames, channels, mask);
  return true;
}

// Planar to planar of one destination type: whole planes, each converted as
// one run. True without looking at the source type when nothing is selected;
// false when something is and the source type is unsupported.
template <SelectRole R>
bool SelectPlanar(SampleType d, void* dst, const void* src, uint64_t frames,
                  uint32_t n, uint32_t mask, int32_t src_width, bool src_float) {
  if (n == 0 || frames == 0 || mask == 0 || n > 32) return true;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (IsFullChannelMask(n, mask)) {
    if (s == SampleType::kInvalid) return false;
    GetPcmRunKernel(d, s)(dst, src, frames * n);
    return true;
  }
  const uint32_t restricted = RestrictChannelMask(n, mask);
  if (restricted == 0) return true;
  if (s == SampleType::kInvalid) return false;
  const PcmRunKernel run = GetPcmRunKernel(d, s);
  uint8_t* out = Bytes(dst);
  const uint8_t* in = Bytes(src);
  const uint64_t dst_plane = frames * BytesPerSample(d);
  const uint64_t src_plane = frames * BytesPerSample(s);
  uint32_t j = 0;
  for (uint32_t c = 0; c < n; ++c) {
    if (!(restricted & (uint32_t(1) << c))) continue;
    if constexpr (R == SelectRole::kPick) {
      run(out + j * dst_plane, in + c * src_plane, frames);
    } else {
      run(out + c * dst_plane, in + j * src_plane, frames);
    }
    ++j;
  }
  return true;
}

}  // namespace dsp::pcm
