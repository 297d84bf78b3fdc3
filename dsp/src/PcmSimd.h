// Hand-vectorised runs of the busiest pairs (16-bit <-> 32-bit float), where
// the compiler's own code is slow or limited to the baseline instruction set.
// The AVX2 forms are picked at run time when the processor has them. Results
// equal the scalar rule of PcmSample.h sample for sample. Internal.
#pragma once

#include <cstdint>

namespace dsp::pcm {

// 32-bit float to 16-bit integer: scale, NaN to 0, clip, truncate. Returns the
// number of samples done (a multiple of the vector width); the caller converts
// the rest.
uint64_t FloatToInt16Simd(uint8_t* dst, const uint8_t* src, uint64_t count);

// 16-bit integer to 32-bit float (exact). Returns the samples done.
uint64_t Int16ToFloatSimd(uint8_t* dst, const uint8_t* src, uint64_t count);

// Layout change of 4-byte samples (bits moved, so any 4-byte type) for a
// channel count that is a multiple of 4, by 4 x 4 transposes. Planes start
// `plane_stride` samples apart. Return the frames done (`frames` rounded down
// to a multiple of 4, or 0 when the channel count does not fit); the caller
// moves the rest.
uint64_t DeinterleaveWords(uint8_t* dst, uint64_t plane_stride, const uint8_t* src,
                           uint64_t frames, uint32_t channels);
uint64_t InterleaveWords(uint8_t* dst, const uint8_t* src, uint64_t plane_stride,
                         uint64_t frames, uint32_t channels);

}  // namespace dsp::pcm
