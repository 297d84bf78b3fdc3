// Buffer range conversion: a run of frames of one PCM block is converted into
// a frame position of another block of any sample type, layout and channel
// count. Stateless; any thread.
#pragma once

#include <cstdint>

namespace dsp {

// Layout codes of a block.
inline constexpr uint32_t kPcmLayoutPlanar = 0;
inline constexpr uint32_t kPcmLayoutInterleaved = 1;

// Converts min(count, dst_frames - dst_offset, src_frames - src_offset) frames
// from frame `src_offset` of the source block into frame `dst_offset` of the
// destination block and returns that number; 0 (nothing written) when a type
// or layout code is unsupported, an offset lies at or beyond its block's
// frames, a channel count is 0 or count is 0.
//
// Each block is whole: `*_frames` is its frame count, which for a planar block
// is its plane length. Destination channel c takes source channel c;
// destination channels the source lacks are silenced over the range (0x80 for
// 8-bit unsigned). No other destination byte is written. The blocks must not
// overlap.
uint64_t ConvertPcmRange(void* dst, int32_t dst_width, bool dst_float,
                         uint64_t dst_offset, uint64_t dst_frames,
                         uint32_t dst_channels, uint32_t dst_layout,
                         const void* src, int32_t src_width, bool src_float,
                         uint64_t src_offset, uint64_t src_frames,
                         uint32_t src_channels, uint32_t src_layout,
                         uint64_t count);

}  // namespace dsp
