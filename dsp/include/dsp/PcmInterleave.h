// Interleaving and deinterleaving converters: a block changes layout
// (interleaved <-> planar) and sample type in one pass. Both blocks hold the
// same frames and channels; a planar block's planes are exactly `frames`
// samples long and follow one another without gaps. Source and destination
// must not overlap. Stateless; any thread.
#pragma once

#include <cstdint>

#include "dsp/PcmSample.h"

namespace dsp {

// Interleaved source to planar destination. False (nothing written) when the
// destination type is unsupported; otherwise true, also when the source type
// is unsupported, in which case nothing is written.
bool ConvertPcmDeinterleave(void* dst, int32_t dst_width, bool dst_float,
                            const void* src, uint64_t frames, uint32_t channels,
                            int32_t src_width, bool src_float);

// Planar source to interleaved destination; results as above.
bool ConvertPcmInterleave(void* dst, int32_t dst_width, bool dst_float,
                          const void* src, uint64_t frames, uint32_t channels,
                          int32_t src_width, bool src_float);

// Shortcuts with a 32-bit float destination: false (nothing written) when the
// source type is unsupported.
bool DeinterleaveToFloat(float* dst, const void* src, uint64_t frames,
                         uint32_t channels, int32_t src_width, bool src_float);
bool InterleaveToFloat(float* dst, const void* src, uint64_t frames,
                       uint32_t channels, int32_t src_width, bool src_float);

// Shortcuts with a 32-bit float source: false (nothing written) when the
// destination type is unsupported.
bool DeinterleaveFromFloat(void* dst, int32_t dst_width, bool dst_float,
                           const float* src, uint64_t frames, uint32_t channels);
bool InterleaveFromFloat(void* dst, int32_t dst_width, bool dst_float,
                         const float* src, uint64_t frames, uint32_t channels);

// The pair kernels behind the converters, one per ordered type pair and
// direction. Null when either type is kInvalid.
using PcmLayoutKernel = void (*)(void* dst, const void* src, uint64_t frames,
                                 uint32_t channels);
PcmLayoutKernel GetDeinterleaveKernel(SampleType dst, SampleType src);
PcmLayoutKernel GetInterleaveKernel(SampleType dst, SampleType src);

}  // namespace dsp
