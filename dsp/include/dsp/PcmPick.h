// Channel pick: the channels a mask selects among the n channels of a source
// block are converted, in ascending channel order, into a destination block of
// exactly those k channels (k = CountMaskedChannels(n, mask)). Unselected
// source channels are never read; the caller sizes the destination for
// frames x k samples. Planar blocks have planes of `frames` samples without
// gaps. More than 32 source channels select nothing. Stateless; any thread.
#pragma once

#include <cstdint>

namespace dsp {

// Any type to any type. False (nothing written) when the destination type is
// unsupported; otherwise true, also when the source type is unsupported (then
// nothing is written).
bool PickChannelsInterleaved(void* dst, int32_t dst_width, bool dst_float,
                             const void* src, uint64_t frames, uint32_t channels,
                             uint32_t mask, int32_t src_width, bool src_float);
bool PickChannelsInterleavedToPlanar(void* dst, int32_t dst_width, bool dst_float,
                                     const void* src, uint64_t frames,
                                     uint32_t channels, uint32_t mask,
                                     int32_t src_width, bool src_float);
bool PickChannelsPlanar(void* dst, int32_t dst_width, bool dst_float,
                        const void* src, uint64_t frames, uint32_t channels,
                        uint32_t mask, int32_t src_width, bool src_float);
bool PickChannelsPlanarToInterleaved(void* dst, int32_t dst_width, bool dst_float,
                                     const void* src, uint64_t frames,
                                     uint32_t channels, uint32_t mask,
                                     int32_t src_width, bool src_float);

// 32-bit float destination. False (nothing written) when the source type is
// unsupported. PickChannelsPlanarToPlanarFloat returns true without looking at
// the source type when nothing is selected.
bool PickChannelsInterleavedToFloat(float* dst, const void* src, uint64_t frames,
                                    uint32_t channels, uint32_t mask,
                                    int32_t src_width, bool src_float);
bool PickChannelsInterleavedToPlanarFloat(float* dst, const void* src,
                                          uint64_t frames, uint32_t channels,
                                          uint32_t mask, int32_t src_width,
                                          bool src_float);
bool PickChannelsPlanarToPlanarFloat(float* dst, const void* src, uint64_t frames,
                                     uint32_t channels, uint32_t mask,
                                     int32_t src_width, bool src_float);
bool PickChannelsPlanarToFloat(float* dst, const void* src, uint64_t frames,
                               uint32_t channels, uint32_t mask,
                               int32_t src_width, bool src_float);

}  // namespace dsp
