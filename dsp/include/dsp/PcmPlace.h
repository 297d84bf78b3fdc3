// Channel place: a source block of k channels is converted into the channels
// a mask selects among the n channels of a destination block (k =
// CountMaskedChannels(n, mask)); source channel j goes to the j-th selected
// channel in ascending order. Unselected destination channels keep their
// samples. Planar blocks have planes of `frames` samples without gaps. More
// than 32 destination channels select nothing. Stateless; any thread.
#pragma once

#include <cstdint>

namespace dsp {

// False (nothing written) when the destination type is unsupported; otherwise
// true, also when the source type is unsupported (then nothing is written).
bool PlaceChannelsInterleaved(void* dst, int32_t dst_width, bool dst_float,
                              const void* src, uint64_t frames, uint32_t channels,
                              uint32_t mask, int32_t src_width, bool src_float);
bool PlaceChannelsInterleavedToPlanar(void* dst, int32_t dst_width,
                                      bool dst_float, const void* src,
                                      uint64_t frames, uint32_t channels,
                                      uint32_t mask, int32_t src_width,
                                      bool src_float);
bool PlaceChannelsPlanar(void* dst, int32_t dst_width, bool dst_float,
                         const void* src, uint64_t frames, uint32_t channels,
                         uint32_t mask, int32_t src_width, bool src_float);
bool PlaceChannelsPlanarToInterleaved(void* dst, int32_t dst_width,
                                      bool dst_float, const void* src,
                                      uint64_t frames, uint32_t channels,
                                      uint32_t mask, int32_t src_width,
                                      bool src_float);

}  // namespace dsp
