// PCM sample types and the value rule that converts a sample between them.
//
// A sample type travels as a bit width and a float flag. Six combinations are
// valid: 8-bit unsigned (zero level 128), 16-bit, packed 24-bit and 32-bit
// signed integers (little-endian), 32-bit and 64-bit IEEE floats. An integer
// of width N stands for s / 2^(N-1).
//
// Value rule used by every converter of the library:
//  - integer to integer: arithmetic shift right when narrowing (no rounding),
//    shift left when widening; an 8-bit destination stores value + 128;
//  - integer to float: s * 2^-(N-1), exact in double, rounded once to float;
//  - float to integer: x * 2^(N-1), clipped to the integer bounds and only then
//    truncated toward zero; NaN gives 0 (no value reaches an undefined cast);
//  - float to float: plain widening / rounding to nearest, never clipped.
//
// All functions are stateless and may run on any thread at once.
#pragma once

#include <cstdint>
#include <cstring>

namespace dsp {

enum class SampleType : uint8_t {
  kUInt8 = 0,
  kInt16 = 1,
  kInt24 = 2,
  kInt32 = 3,
  kFloat = 4,
  kDouble = 5,
  kInvalid = 6,
};

inline constexpr int kSampleTypeCount = 6;

// The float flag is tested first: with it only 32 and 64 are valid, without it
// only 8, 16, 24 and 32.
constexpr SampleType SampleTypeOf(int32_t width, bool is_float) {
  if (is_float) {
    if (width == 32) return SampleType::kFloat;
    if (width == 64) return SampleType::kDouble;
    return SampleType::kInvalid;
  }
  switch (width) {
    case 8: return SampleType::kUInt8;
    case 16: return SampleType::kInt16;
    case 24: return SampleType::kInt24;
    case 32: return SampleType::kInt32;
    default: return SampleType::kInvalid;
  }
}

constexpr bool IsValidSampleType(int32_t width, bool is_float) {
  return SampleTypeOf(width, is_float) != SampleType::kInvalid;
}

// 1, 2, 3, 4, 4, 8; 0 for kInvalid.
constexpr uint32_t BytesPerSample(SampleType type) {
  constexpr uint32_t kBytes[] = {1, 2, 3, 4, 4, 8, 0};
  return kBytes[static_cast<int>(type) <= 6 ? static_cast<int>(type) : 6];
}

// The byte pattern of silence is all zero bytes, except for 8-bit unsigned
// samples, whose zero level is 0x80.
constexpr uint8_t SilenceByte(SampleType type) {
  return type == SampleType::kUInt8 ? 0x80 : 0x00;
}

namespace pcm {

// Memory form and value access of each sample type. Loads and stores go
// through memcpy so that unaligned blocks are fine.
template <SampleType T>
struct Traits;

template <>
struct Traits<SampleType::kUInt8> {
  static constexpr bool kFloat = false;
  static constexpr int kBits = 8;
  static constexpr int kBytes = 1;
  static int32_t LoadInt(const uint8_t* p) { return int32_t(*p) - 128; }
  static void StoreInt(uint8_t* p, int32_t v) { *p = uint8_t(v + 128); }
};

template <>
struct Traits<SampleType::kInt16> {
  static constexpr bool kFloat = false;
  static constexpr int kBits = 16;
  static constexpr int kBytes = 2;
  static int32_t LoadInt(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  static void StoreInt(uint8_t* p, int32_t v) {
    int16_t s = int16_t(v);
    std::memcpy(p, &s, 2);
  }
};

template <>
struct Traits<SampleType::kInt24> {
  static constexpr bool kFloat = false;
  static constexpr int kBits = 24;
  static constexpr int kBytes = 3;
  static int32_t LoadInt(const uint8_t* p) {
    uint32_t u = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
    return int32_t(u) >> 8;
  }
  static void StoreInt(uint8_t* p, int32_t v) {
    uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
  }
};

template <>
struct Traits<SampleType::kInt32> {
  static constexpr bool kFloat = false;
  static constexpr int kBits = 32;
  static constexpr int kBytes = 4;
  static int32_t LoadInt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void StoreInt(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
};

template <>
struct Traits<SampleType::kFloat> {
  using Value = float;
  static constexpr bool kFloat = true;
  static constexpr int kBits = 32;
  static constexpr int kBytes = 4;
  static float Load(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void Store(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
};

template <>
struct Traits<SampleType::kDouble> {
  using Value = double;
  static constexpr bool kFloat = true;
  static constexpr int kBits = 64;
  static constexpr int kBytes = 8;
  static double Load(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static void Store(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
};

// 2^(bits-1) and 2^-(bits-1) as doubles.
template <int kBits>
inline constexpr double kFullScale = double(uint64_t(1) << (kBits - 1));
template <int kBits>
inline constexpr double kInvFullScale = 1.0 / kFullScale<kBits>;

// Scales a real value to an integer of kBits and clips before truncating, so
// that every finite value beyond the range gives the bound of its sign,
// infinities too, and NaN gives 0. Written without branches so that runs of
// samples vectorise. 32-bit results are computed in double, where the positive
// bound 2^31 - 1 is exact.
template <int kBits, typename F>
inline int32_t FloatToInt(F x) {
  if constexpr (kBits == 32 && sizeof(F) < sizeof(double)) {
    return FloatToInt<kBits>(double(x));
  } else {
    constexpr F kScale = F(kFullScale<kBits>);
    constexpr F kMax = F(kFullScale<kBits> - 1.0);
    constexpr F kMin = F(-kFullScale<kBits>);
    F y = x * kScale;
    y = y == y ? y : F(0);    // NaN first, so the clips below see numbers
    y = y < kMax ? y : kMax;  // the shapes of minps / maxps
    y = y > kMin ? y : kMin;
    return int32_t(y);
  }
}

// Converts one sample of type S at `src` into type D at `dst`.
template <SampleType D, SampleType S>
inline void ConvertSample(uint8_t* dst, const uint8_t* src) {
  using DT = Traits<D>;
  using ST = Traits<S>;
  if constexpr (D == S) {
    std::memcpy(dst, src, DT::kBytes);
  } else if constexpr (!DT::kFloat && !ST::kFloat) {
    int32_t v = ST::LoadInt(src);
    if constexpr (DT::kBits < ST::kBits) {
      v >>= (ST::kBits - DT::kBits);
    } else {
      v = int32_t(uint32_t(v) << (DT::kBits - ST::kBits));
    }
    DT::StoreInt(dst, v);
  } else if constexpr (!DT::kFloat) {
    // Float to integer. Scaling a float by a power of two is exact, so the
    // single-precision path gives the same result as the double one.
    DT::StoreInt(dst, FloatToInt<DT::kBits>(ST::Load(src)));
  } else if constexpr (!ST::kFloat) {
    int32_t v = ST::LoadInt(src);
    if constexpr (D == SampleType::kFloat && ST::kBits <= 24) {
      // Exact in single precision: |v| < 2^24 and the factor is a power of two.
      DT::Store(dst, float(v) * float(kInvFullScale<ST::kBits>));
    } else {
      DT::Store(dst, typename DT::Value(double(v) * kInvFullScale<ST::kBits>));
    }
  } else {
    DT::Store(dst, typename DT::Value(ST::Load(src)));
  }
}

// Real value of one sample (integers scaled to full scale 1.0).
template <SampleType S>
inline double SampleToDouble(const uint8_t* src) {
  if constexpr (Traits<S>::kFloat) {
    return double(Traits<S>::Load(src));
  } else {
    return double(Traits<S>::LoadInt(src)) * kInvFullScale<Traits<S>::kBits>;
  }
}

}  // namespace pcm

// Converts frames x channels samples of the source type into the destination
// type in the same layout. False (nothing written) when the destination type is
// unsupported; true otherwise, also when the source type is unsupported, in
// which case nothing is written.
bool ConvertPcm(void* dst, int32_t dst_width, bool dst_float, const void* src,
                int32_t src_width, bool src_float, uint64_t frames,
                uint32_t channels);

// Per-destination converters: false (nothing written) when the source type is
// unsupported.
bool ConvertToUInt8(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float);
bool ConvertToInt16(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float);
bool ConvertToInt24(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float);
bool ConvertToInt32(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float);
bool ConvertToFloat(void* dst, const void* src, uint64_t frames,
                    uint32_t channels, int32_t src_width, bool src_float);
bool ConvertToDouble(void* dst, const void* src, uint64_t frames,
                     uint32_t channels, int32_t src_width, bool src_float);

// 32-bit float samples to any type; false (nothing written) when the
// destination type is unsupported.
bool ConvertFromFloat(void* dst, int32_t dst_width, bool dst_float,
                      const float* src, uint64_t frames, uint32_t channels);

// The same-layout pair kernel of (destination type, source type): converts
// `count` samples back to back. Same types are one block copy.
using PcmRunKernel = void (*)(void* dst, const void* src, uint64_t count);

// Null when either type is kInvalid.
PcmRunKernel GetPcmRunKernel(SampleType dst, SampleType src);

}  // namespace dsp
