// Channel-array converters: between one array per channel and a block in
// either layout, changing the sample type in the same pass. A null channel
// entry is skipped (nothing read from or written to it, its block samples keep
// their values).
//
// Offsets count samples of their own side:
//  - channel arrays: the same sample offset into every channel's run;
//  - interleaved block: a frame offset (the block converted starts
//    offset x channels samples after the pointer);
//  - planar block: a frame offset into every plane. Plane i starts at
//    i x plane_frames samples, plane_frames being the block's own plane length,
//    so a block with planes longer than the frames converted is addressed
//    correctly. Only the frames inside the plane (from the offset to
//    plane_frames) are converted.
// Stateless; any thread.
#pragma once

#include <cstdint>

namespace dsp {

// General converters: false (nothing written) when the destination type is
// unsupported; otherwise true, also when the source type is unsupported (then
// nothing is written).
bool ChannelArraysToInterleaved(void* dst, int32_t dst_width, bool dst_float,
                                uint64_t dst_offset,
                                const void* const* src_channels,
                                int32_t src_width, bool src_float,
                                uint64_t src_offset, uint64_t frames,
                                uint32_t channels);
bool ChannelArraysToPlanar(void* dst, int32_t dst_width, bool dst_float,
                           uint64_t dst_offset, const void* const* src_channels,
                           int32_t src_width, bool src_float,
                           uint64_t src_offset, uint64_t frames,
                           uint32_t channels, uint64_t dst_plane_frames);
bool InterleavedToChannelArrays(void* const* dst_channels, int32_t dst_width,
                                bool dst_float, uint64_t dst_offset,
                                const void* src, int32_t src_width,
                                bool src_float, uint64_t src_offset,
                                uint64_t frames, uint32_t channels);
bool PlanarToChannelArrays(void* const* dst_channels, int32_t dst_width,
                           bool dst_float, uint64_t dst_offset, const void* src,
                           int32_t src_width, bool src_float,
                           uint64_t src_offset, uint64_t frames,
                           uint32_t channels, uint64_t src_plane_frames);

// 32-bit float channel arrays: false (nothing written) when the source type is
// unsupported.
bool InterleavedToFloatChannels(float* const* dst_channels, uint64_t dst_offset,
                                const void* src, int32_t src_width,
                                bool src_float, uint64_t src_offset,
                                uint64_t frames, uint32_t channels);
bool PlanarToFloatChannels(float* const* dst_channels, uint64_t dst_offset,
                           const void* src, int32_t src_width, bool src_float,
                           uint64_t src_offset, uint64_t frames,
                           uint32_t channels, uint64_t src_plane_frames);

}  // namespace dsp
