// Kernels of channel pick and channel place, shared by both. Internal.
#pragma once

#include <bit>
#include <cstdint>

#include "PcmKernels.h"
#include "dsp/PcmChannels.h"

namespace dsp::pcm {

enum class SelectLayout { kInterToInter, kInterToPlanar, kPlanarToInter };

// Pick: the selected channels of an n-channel source, in ascending order, into
// a k-channel destination.
template <SelectLayout L>
struct Pick {
  template <SampleType D, SampleType S>
  struct Kernel {
    static void Run(void* dst_block, const void* src_block, uint64_t frames,
                    uint32_t n, uint32_t mask) {
      uint8_t* dst = Bytes(dst_block);
      const uint8_t* src = Bytes(src_block);
      if (n == 0 || frames == 0) return;
      if (n == 1 && (mask & 1)) {
        ConvertRun<D, S>(dst, src, frames);
        return;
      }
      if (n > 32) return;
      const uint32_t restricted = RestrictChannelMask(n, mask);
      if (restricted == 0) return;
      const uint32_t k = uint32_t(std::popcount(restricted));
      uint32_t j = 0;
      for (uint32_t c = 0; c < n; ++c) {
        if (!(restricted & (uint32_t(1) << c))) continue;
        if constexpr (L == SelectLayout::kInterToInter) {
          ConvertStrided<D, S>(dst + j * kSize<D>, k, src + c * kSize<S>, n, frames);
        } else if constexpr (L == SelectLayout::kInterToPlanar) {
          ConvertStrided<D, S>(dst + j * frames * kSize<D>, 1, src + c * kSize<S>, n, frames);
        } else {
          ConvertStrided<D, S>(dst + j * kSize<D>, k, src + c * frames * kSize<S>, 1, frames);
        }
        ++j;
      }
    }
  };
};

// Place: a k-channel source into the selected channels of an n-channel
// destination.
template <SelectLayout L>
struct Place {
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
      uint32_t j = 0;
      for (uint32_t c = 0; c < n; ++c) {
        if (!(restricted & (uint32_t(1) << c))) continue;
        if constexpr (L == SelectLayout::kInterToInter) {
          ConvertStrided<D, S>(dst + c * kSize<D>, n, src + j * kSize<S>, k, frames);
        } else if constexpr (L == SelectLayout::kInterToPlanar) {
          ConvertStrided<D, S>(dst + c * frames * kSize<D>, 1, src + j * kSize<S>, k, frames);
        } else {
          ConvertStrided<D, S>(dst + c * kSize<D>, n, src + j * frames * kSize<S>, 1, frames);
        }
        ++j;
      }
    }
  };
};

}  // namespace dsp::pcm
