// Test helpers: sample values written to and read from raw PCM bytes without
// the library's own code, and the six types as (width, float flag) rows.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/PcmSample.h"

namespace dsp::test {

struct TypeDesc {
  SampleType type;
  int32_t width;
  bool is_float;
  uint32_t bytes;
  const char* name;
};

inline const std::vector<TypeDesc>& AllTypes() {
  static const std::vector<TypeDesc> kTypes = {
      {SampleType::kUInt8, 8, false, 1, "u8"},   {SampleType::kInt16, 16, false, 2, "s16"},
      {SampleType::kInt24, 24, false, 3, "s24"}, {SampleType::kInt32, 32, false, 4, "s32"},
      {SampleType::kFloat, 32, true, 4, "f32"},  {SampleType::kDouble, 64, true, 8, "f64"},
  };
  return kTypes;
}

inline const TypeDesc& Desc(SampleType t) { return AllTypes()[int(t)]; }

// A sample value: the signed integer value for integer types (u8 as u - 128),
// the real value for float types.
struct Value {
  bool is_float = false;
  int64_t i = 0;
  double f = 0;
};
inline Value I(int64_t v) { return Value{false, v, 0}; }
inline Value F(double v) { return Value{true, 0, v}; }

// Appends the memory form of `v` (of type t) to `out`.
inline void Put(std::vector<uint8_t>& out, SampleType t, Value v) {
  switch (t) {
    case SampleType::kUInt8: out.push_back(uint8_t(v.i + 128)); break;
    case SampleType::kInt16: {
      uint16_t u = uint16_t(int16_t(v.i));
      out.push_back(uint8_t(u));
      out.push_back(uint8_t(u >> 8));
      break;
    }
    case SampleType::kInt24: {
      uint32_t u = uint32_t(int32_t(v.i));
      out.push_back(uint8_t(u));
      out.push_back(uint8_t(u >> 8));
      out.push_back(uint8_t(u >> 16));
      break;
    }
    case SampleType::kInt32: {
      uint32_t u = uint32_t(int32_t(v.i));
      for (int k = 0; k < 4; ++k) out.push_back(uint8_t(u >> (8 * k)));
      break;
    }
    case SampleType::kFloat: {
      float x = float(v.f);
      uint8_t b[4];
      std::memcpy(b, &x, 4);
      out.insert(out.end(), b, b + 4);
      break;
    }
    case SampleType::kDouble: {
      uint8_t b[8];
      std::memcpy(b, &v.f, 8);
      out.insert(out.end(), b, b + 8);
      break;
    }
    default: break;
  }
}

inline std::vector<uint8_t> Block(SampleType t, const std::vector<Value>& values) {
  std::vector<uint8_t> out;
  for (const Value& v : values) Put(out, t, v);
  return out;
}

inline std::vector<uint8_t> IntBlock(SampleType t, const std::vector<int64_t>& values) {
  std::vector<uint8_t> out;
  for (int64_t v : values) Put(out, t, I(v));
  return out;
}

inline std::vector<uint8_t> FloatBlock(SampleType t, const std::vector<double>& values) {
  std::vector<uint8_t> out;
  for (double v : values) Put(out, t, F(v));
  return out;
}

// Reads sample `index` of type t as a Value.
inline Value Get(const uint8_t* data, SampleType t, uint64_t index) {
  const uint8_t* p = data + index * Desc(t).bytes;
  switch (t) {
    case SampleType::kUInt8: return I(int64_t(p[0]) - 128);
    case SampleType::kInt16: return I(int16_t(uint16_t(p[0] | p[1] << 8)));
    case SampleType::kInt24: {
      int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
      return I(v);
    }
    case SampleType::kInt32: {
      uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      return I(int32_t(u));
    }
    case SampleType::kFloat: {
      float x;
      std::memcpy(&x, p, 4);
      return F(x);
    }
    case SampleType::kDouble: {
      double x;
      std::memcpy(&x, p, 8);
      return F(x);
    }
    default: return I(0);
  }
}

inline std::vector<Value> Values(const std::vector<uint8_t>& data, SampleType t) {
  std::vector<Value> out;
  for (uint64_t i = 0; i < data.size() / Desc(t).bytes; ++i) out.push_back(Get(data.data(), t, i));
  return out;
}

inline int BitsOf(SampleType t) { return t == SampleType::kUInt8 ? 8 : t == SampleType::kInt16 ? 16 : t == SampleType::kInt24 ? 24 : 32; }

// Reference value rule, written independently of the library with long double
// arithmetic.
inline Value Reference(SampleType dst, SampleType src, Value v) {
  const bool df = Desc(dst).is_float;
  const bool sf = Desc(src).is_float;
  if (!df && !sf) {
    const int n = BitsOf(src), m = BitsOf(dst);
    if (m < n) {
      // Floor division: arithmetic shift.
      int64_t d = int64_t(1) << (n - m);
      int64_t q = v.i / d;
      if (v.i % d != 0 && v.i < 0) --q;
      return I(q);
    }
    return I(v.i * (int64_t(1) << (m - n)));
  }
  if (!df) {
    const int m = BitsOf(dst);
    long double x = sf && src == SampleType::kFloat ? (long double)float(v.f) : (long double)v.f;
    if (std::isnan(double(x))) return I(0);
    long double y = x * (long double)(int64_t(1) << (m - 1));
    const int64_t hi = (int64_t(1) << (m - 1)) - 1, lo = -(int64_t(1) << (m - 1));
    if (y >= (long double)hi) return I(hi);
    if (y <= (long double)lo) return I(lo);
    return I(int64_t(std::trunc(y)));
  }
  if (!sf) {
    long double x = (long double)v.i / (long double)(int64_t(1) << (BitsOf(src) - 1));
    return dst == SampleType::kFloat ? F(float(double(x))) : F(double(x));
  }
  return dst == SampleType::kFloat ? F(float(v.f)) : F(v.f);
}

// Boundary values of a type: both bounds, one step inside them, zero and the
// steps around it; floats add values beyond full scale, infinities and NaN.
inline std::vector<Value> EdgeValues(SampleType t) {
  if (!Desc(t).is_float) {
    const int n = BitsOf(t);
    const int64_t hi = (int64_t(1) << (n - 1)) - 1, lo = -(int64_t(1) << (n - 1));
    std::vector<Value> out;
    for (int64_t v : {lo, lo + 1, int64_t(-256), int64_t(-255), int64_t(-129), int64_t(-128),
                      int64_t(-2), int64_t(-1), int64_t(0), int64_t(1), int64_t(127),
                      int64_t(128), int64_t(255), int64_t(256), hi - 1, hi}) {
      if (v >= lo && v <= hi) out.push_back(I(v));
    }
    return out;
  }
  const double inf = std::numeric_limits<double>::infinity();
  return {F(-1.0), F(-0.99999), F(-0.5), F(-0.3 / 32768), F(-0.00001), F(-0.0), F(0.0),
          F(0.00004), F(0.00009), F(0.5), F(0.9921875), F(1.0), F(1.5), F(3.0), F(-3.0),
          F(1.0e9), F(-1.0e9), F(1.0e30), F(-1.0e30), F(inf), F(-inf),
          F(std::numeric_limits<double>::quiet_NaN())};
}

inline bool SameValue(Value a, Value b) {
  if (a.is_float != b.is_float) return false;
  if (!a.is_float) return a.i == b.i;
  if (std::isnan(a.f) || std::isnan(b.f)) return std::isnan(a.f) && std::isnan(b.f);
  return a.f == b.f && std::signbit(a.f) == std::signbit(b.f);
}

inline std::string Show(Value v) {
  return v.is_float ? std::to_string(v.f) : std::to_string(v.i);
}

}  // namespace dsp::test

namespace dsp::test {

// A block of `count` samples of type t with varied values: bounds, zero,
// fractions and, for floats, values beyond full scale and NaN.
inline std::vector<uint8_t> MakeSamples(SampleType t, uint64_t count, uint32_t seed = 1) {
  std::vector<Value> v;
  uint32_t x = seed * 2654435761u + 12345u;
  for (uint64_t i = 0; i < count; ++i) {
    x = x * 1664525u + 1013904223u;
    if (Desc(t).is_float) {
      const double table[] = {1.0, -1.0, 0.0, 0.5, -0.3, 1.0e9, -1.0e9, 0.00009, 1.5,
                              std::numeric_limits<double>::quiet_NaN()};
      const uint32_t pick = (x >> 8) % 16;
      v.push_back(F(pick < 10 ? table[pick] : (double(int32_t(x)) / 2147483648.0) * 1.2));
    } else {
      const int n = BitsOf(t);
      const int64_t hi = (int64_t(1) << (n - 1)) - 1, lo = -(int64_t(1) << (n - 1));
      const uint32_t pick = (x >> 8) % 8;
      if (pick == 0) v.push_back(I(hi));
      else if (pick == 1) v.push_back(I(lo));
      else if (pick == 2) v.push_back(I(-1));
      else v.push_back(I(int64_t(int32_t(x)) >> (32 - n)));
    }
  }
  return Block(t, v);
}

// Converts one sample with ConvertPcm (checked against the reference rule by
// the value tests) and returns its memory form.
inline std::vector<uint8_t> ConvertOne(SampleType dst, SampleType src, const uint8_t* p) {
  std::vector<uint8_t> out(Desc(dst).bytes);
  ConvertPcm(out.data(), Desc(dst).width, Desc(dst).is_float, p, Desc(src).width,
             Desc(src).is_float, 1, 1);
  return out;
}

// Expected bytes of sample `index` of a block, or its silence.
inline void PutConverted(std::vector<uint8_t>& dst, SampleType dt, uint64_t dst_index,
                         const std::vector<uint8_t>& src, SampleType st, uint64_t src_index) {
  const std::vector<uint8_t> one = ConvertOne(dt, st, src.data() + src_index * Desc(st).bytes);
  std::memcpy(dst.data() + dst_index * Desc(dt).bytes, one.data(), one.size());
}

inline void PutSilence(std::vector<uint8_t>& dst, SampleType dt, uint64_t dst_index) {
  std::memset(dst.data() + dst_index * Desc(dt).bytes, SilenceByte(dt), Desc(dt).bytes);
}

inline std::string PairName(SampleType d, SampleType s) {
  return std::string(Desc(s).name) + "->" + Desc(d).name;
}

}  // namespace dsp::test
