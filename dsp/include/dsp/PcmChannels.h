// Channel masks, clearing, mixing into float channels and the mono downmix.
//
// A channel mask is a 32-bit value whose bit i selects channel i; channels from
// the 33rd on are never selected. Restricted to a block of n channels it keeps
// the bits below n (all bits for n >= 32); it is full when it selects all n
// channels (n <= 32). Selected channels are visited in ascending order.
//
// Clearing writes silence: zero bytes, and the zero level 0x80 for 8-bit
// unsigned samples. Stateless; any thread.
#pragma once

#include <cstdint>

#include "dsp/PcmSample.h"

namespace dsp {

// The mask restricted to the channels below min(channels, 32); 0 for no
// channels.
constexpr uint32_t RestrictChannelMask(uint32_t channels, uint32_t mask) {
  if (channels == 0) return 0;
  if (channels >= 32) return mask;
  return mask & ((uint32_t(1) << channels) - 1);
}

// True when the mask selects every one of 1 to 32 channels.
constexpr bool IsFullChannelMask(uint32_t channels, uint32_t mask) {
  if (channels == 0 || channels > 32) return false;
  const uint32_t all = channels == 32 ? 0xFFFFFFFFu : (uint32_t(1) << channels) - 1;
  return (mask & all) == all;
}

// Number of channels the mask selects among `channels` (0 for more than 32).
// `highest_bit`, when given, receives the single bit of the highest selected
// channel (0 when none).
uint32_t CountMaskedChannels(uint32_t channels, uint32_t mask,
                             uint32_t* highest_bit = nullptr);

// Silence the selected channels of a block: false (nothing written) for an
// unsupported type. With more than 32 channels only channels 0 to 31 can be
// selected.
bool ClearChannelsInterleaved(void* data, int32_t width, bool is_float,
                              uint64_t frames, uint32_t channels, uint32_t mask);
bool ClearChannelsPlanar(void* data, int32_t width, bool is_float,
                         uint64_t frames, uint32_t channels, uint32_t mask);

// Silence `count` frames from `first` of a block of `total_frames` (clipped to
// the block). A planar block's planes are `total_frames` long. An unsupported
// type writes nothing.
void ClearFramesInterleaved(void* data, int32_t width, bool is_float,
                            uint64_t first, uint64_t count,
                            uint64_t total_frames, uint32_t channels);
void ClearFramesPlanar(void* data, int32_t width, bool is_float, uint64_t first,
                       uint64_t count, uint64_t total_frames, uint32_t channels);

// Mixes an interleaved source of k channels (k = the channels the mask selects
// among `dst_channels`) into the selected channels of an interleaved float
// block: d = v * src_gain + d * dst_gain, in double precision, never clipped.
// False (nothing written) unless the destination is 32-bit or 64-bit float.
bool MixIntoChannelsInterleaved(void* dst, int32_t dst_width, bool dst_float,
                                const void* src, int32_t src_width,
                                bool src_float, uint64_t frames,
                                uint32_t dst_channels, uint32_t mask,
                                double dst_gain, double src_gain);

// Averages the channels of an interleaved block into one float channel. False
// (nothing written) unless the destination is 32-bit or 64-bit float.
bool DownmixToMonoFloat(void* dst, int32_t dst_width, bool dst_float,
                        const void* src, int32_t src_width, bool src_float,
                        uint64_t frames, uint32_t src_channels);

}  // namespace dsp
