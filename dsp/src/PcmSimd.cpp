/*
 * Holds the x86 vector loops for 16-bit integer to and from float, and for interleaving 4-byte
 * samples. Each routine handles as many whole blocks as fit and returns how much it did, leaving
 * the tail to its caller; ConvertRun, for example, moves its pointers on by that amount and
 * finishes with ConvertSample. The conversions choose between AVX2 and SSE2 at run time, while the
 * layout routines use one SSE form. On other processors the same functions return 0, so the caller
 * does everything.
 */
#include "PcmSimd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DSP_PCM_X86 1
#endif

namespace dsp::pcm {

#if defined(DSP_PCM_X86)
namespace {

// Takes 8 samples per step, so 19 samples give 16 done and 3 left over. Loads and stores are the
// unaligned forms, so the buffers need no special alignment.
uint64_t FloatToInt16Sse2(uint8_t* dst, const uint8_t* src, uint64_t count) {
  const __m128 scale = _mm_set1_ps(32768.0f);
  const __m128 hi = _mm_set1_ps(32767.0f);
  const __m128 lo = _mm_set1_ps(-32768.0f);
  uint64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128 a = _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float*>(src + 4 * i)), scale);
    __m128 b = _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float*>(src + 4 * i + 16)), scale);
    // A NaN compares unordered with itself, which gives a zero mask. This must come before the
    // clip: _mm_min_ps returns its second operand for a NaN, which would turn it into 32767.
    a = _mm_and_ps(a, _mm_cmpord_ps(a, a));  // NaN -> 0
    b = _mm_and_ps(b, _mm_cmpord_ps(b, b));
    // Clipping must precede the integer conversion, which yields the most negative int32 for
    // values out of range, so a huge positive sample would become -32768. Examples: 1.0 scales to
    // 32768 and clips to 32767; 0.5 gives 16384.
    a = _mm_max_ps(_mm_min_ps(a, hi), lo);
    b = _mm_max_ps(_mm_min_ps(b, hi), lo);
    // In range already, so the saturating pack only narrows.
    const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), packed);
  }
  return i;
}

// Compiled for AVX2 whatever the target of the rest of the file, so it may run only after HasAvx2
// has returned true.
__attribute__((target("avx2"))) uint64_t FloatToInt16Avx2(uint8_t* dst, const uint8_t* src,
                                                          uint64_t count) {
  const __m256 scale = _mm256_set1_ps(32768.0f);
  const __m256 hi = _mm256_set1_ps(32767.0f);
  const __m256 lo = _mm256_set1_ps(-32768.0f);
  uint64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256 a = _mm256_mul_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(src + 4 * i)), scale);
    __m256 b =
        _mm256_mul_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(src + 4 * i + 32)), scale);
    a = _mm256_and_ps(a, _mm256_cmp_ps(a, a, _CMP_ORD_Q));
    b = _mm256_and_ps(b, _mm256_cmp_ps(b, b, _CMP_ORD_Q));
    a = _mm256_max_ps(_mm256_min_ps(a, hi), lo);
    b = _mm256_max_ps(_mm256_min_ps(b, hi), lo);
    // The pack works per 128-bit lane; the permute restores sample order.
    __m256i packed = _mm256_packs_epi32(_mm256_cvttps_epi32(a), _mm256_cvttps_epi32(b));
    // The pack leaves the quarters as a0-3, b0-3, a4-7, b4-7; the permute takes quarters 0, 2, 1,
    // 3, which puts all of a before b.
    packed = _mm256_permute4x64_epi64(packed, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), packed);
  }
  // The SSE2 form takes one more block of 8 if it fits: 27 samples are 16 here, 8 there and 3 for
  // the caller.
  return i + FloatToInt16Sse2(dst + 2 * i, src + 4 * i, count - i);
}

uint64_t Int16ToFloatSse2(uint8_t* dst, const uint8_t* src, uint64_t count) {
  // A power of two, so scaling an int16 is exact: -32768 becomes -1.0 and 16384 becomes 0.5.
  const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
  uint64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
    // Sign-extend by placing each sample in the high half and shifting down.
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    // The arithmetic shift copies the sign bit down: -2 is 0xFFFE, doubled to 0xFFFEFFFE, and
    // shifts to -2 as an int32.
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    _mm_storeu_ps(reinterpret_cast<float*>(dst + 4 * i), _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
    _mm_storeu_ps(reinterpret_cast<float*>(dst + 4 * i + 16),
                  _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
  }
  return i;
}

// Needs HasAvx2 to be true, like FloatToInt16Avx2, and passes its remainder to the SSE2 form in
// the same way.
__attribute__((target("avx2"))) uint64_t Int16ToFloatAvx2(uint8_t* dst, const uint8_t* src,
                                                          uint64_t count) {
  const __m256 scale = _mm256_set1_ps(1.0f / 32768.0f);
  uint64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i + 16));
    _mm256_storeu_ps(reinterpret_cast<float*>(dst + 4 * i),
                     _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(a)), scale));
    _mm256_storeu_ps(reinterpret_cast<float*>(dst + 4 * i + 32),
                     _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(b)), scale));
  }
  return i + Int16ToFloatSse2(dst + 4 * i, src + 2 * i, count - i);
}

// The processor is asked once, on the first call; later calls read the stored answer.
bool HasAvx2() {
  // cpu_init makes the query safe also from static initialisers of other
  // translation units, which may run before the library's own.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

}  // namespace

uint64_t FloatToInt16Simd(uint8_t* dst, const uint8_t* src, uint64_t count) {
  return HasAvx2() ? FloatToInt16Avx2(dst, src, count) : FloatToInt16Sse2(dst, src, count);
}

uint64_t Int16ToFloatSimd(uint8_t* dst, const uint8_t* src, uint64_t count) {
  return HasAvx2() ? Int16ToFloatAvx2(dst, src, count) : Int16ToFloatSse2(dst, src, count);
}

uint64_t DeinterleaveWords(uint8_t* dst, uint64_t plane_stride, const uint8_t* src,
                           uint64_t frames, uint32_t channels) {
  if (channels % 4 != 0) return 0;
  // Rounds down to whole groups of 4 frames: 10 frames give 8, and the caller moves frames 8 and
  // 9.
  const uint64_t done = frames & ~uint64_t(3);
  float* out = reinterpret_cast<float*>(dst);
  const float* in = reinterpret_cast<const float*>(src);
  // Bits are moved, never computed on, so any 4-byte sample type is fine.
  for (uint32_t c = 0; c < channels; c += 4) {
    // `out` points to 4-byte elements, so the stride counts samples, not bytes.
    float* p0 = out + c * plane_stride;
    float* p1 = p0 + plane_stride;
    float* p2 = p1 + plane_stride;
    float* p3 = p2 + plane_stride;
    for (uint64_t f = 0; f < done; f += 4) {
      // Row r holds channels c to c + 3 of frame f + r. After the transpose each register holds
      // one channel over 4 consecutive frames, ready for its plane.
      const float* row = in + f * channels + c;
      __m128 r0 = _mm_loadu_ps(row);
      __m128 r1 = _mm_loadu_ps(row + channels);
      __m128 r2 = _mm_loadu_ps(row + 2 * channels);
      __m128 r3 = _mm_loadu_ps(row + 3 * channels);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(p0 + f, r0);
      _mm_storeu_ps(p1 + f, r1);
      _mm_storeu_ps(p2 + f, r2);
      _mm_storeu_ps(p3 + f, r3);
    }
  }
  return done;
}

// The inverse of DeinterleaveWords: 4 planes are read 4 frames at a time, and the transpose turns
// them into 4 rows of neighbouring channels. With 8 channels, the pass for c = 0 writes the first
// half of each frame and c = 4 the second.
uint64_t InterleaveWords(uint8_t* dst, const uint8_t* src, uint64_t plane_stride,
                         uint64_t frames, uint32_t channels) {
  if (channels % 4 != 0) return 0;
  const uint64_t done = frames & ~uint64_t(3);
  float* out = reinterpret_cast<float*>(dst);
  const float* in = reinterpret_cast<const float*>(src);
  for (uint32_t c = 0; c < channels; c += 4) {
    const float* p0 = in + c * plane_stride;
    const float* p1 = p0 + plane_stride;
    const float* p2 = p1 + plane_stride;
    const float* p3 = p2 + plane_stride;
    for (uint64_t f = 0; f < done; f += 4) {
      __m128 r0 = _mm_loadu_ps(p0 + f);
      __m128 r1 = _mm_loadu_ps(p1 + f);
      __m128 r2 = _mm_loadu_ps(p2 + f);
      __m128 r3 = _mm_loadu_ps(p3 + f);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      float* row = out + f * channels + c;
      _mm_storeu_ps(row, r0);
      _mm_storeu_ps(row + channels, r1);
      _mm_storeu_ps(row + 2 * channels, r2);
      _mm_storeu_ps(row + 3 * channels, r3);
    }
  }
  return done;
}

#else

// Returning 0 reports no samples done, so ConvertRun converts the full count with its scalar loop.
uint64_t FloatToInt16Simd(uint8_t*, const uint8_t*, uint64_t) { return 0; }
uint64_t Int16ToFloatSimd(uint8_t*, const uint8_t*, uint64_t) { return 0; }
uint64_t DeinterleaveWords(uint8_t*, uint64_t, const uint8_t*, uint64_t, uint32_t) { return 0; }
uint64_t InterleaveWords(uint8_t*, const uint8_t*, uint64_t, uint64_t, uint32_t) { return 0; }

#endif

}  // namespace dsp::pcm
