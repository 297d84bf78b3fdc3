// Loops shared by the PCM converters: the same-layout run, the strided run,
// silence fill and the 6 x 6 tables that pick a kernel per type pair.
// Internal to the dsp library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "PcmSimd.h"
#include "dsp/PcmSample.h"

namespace dsp::pcm {

template <SampleType T>
inline constexpr uint64_t kSize = uint64_t(Traits<T>::kBytes);

// Converts `count` samples laid out back to back.
template <SampleType D, SampleType S>
inline void ConvertRun(uint8_t* __restrict dst, const uint8_t* __restrict src,
                       uint64_t count) {
  if constexpr (D == S) {
    std::memcpy(dst, src, count * kSize<D>);
  } else {
    uint64_t done = 0;
    if constexpr (D == SampleType::kInt16 && S == SampleType::kFloat) {
      done = FloatToInt16Simd(dst, src, count);
    } else if constexpr (D == SampleType::kFloat && S == SampleType::kInt16) {
      done = Int16ToFloatSimd(dst, src, count);
    }
    dst += done * kSize<D>;
    src += done * kSize<S>;
    count -= done;
    for (uint64_t i = 0; i < count; ++i)
      ConvertSample<D, S>(dst + i * kSize<D>, src + i * kSize<S>);
  }
}

// Converts `count` samples, the destination stepping `dst_step` samples and
// the source `src_step` samples between them.
template <SampleType D, SampleType S>
inline void ConvertStrided(uint8_t* __restrict dst, uint64_t dst_step,
                           const uint8_t* __restrict src, uint64_t src_step,
                           uint64_t count) {
  const uint64_t db = dst_step * kSize<D>;
  const uint64_t sb = src_step * kSize<S>;
  for (uint64_t i = 0; i < count; ++i)
    ConvertSample<D, S>(dst + i * db, src + i * sb);
}

// Writes `count` silent samples of type `type` `step` samples apart.
inline void FillSilenceStrided(uint8_t* dst, SampleType type, uint64_t step,
                               uint64_t count) {
  const uint64_t bytes = BytesPerSample(type);
  const uint8_t fill = SilenceByte(type);
  if (step == 1) {
    std::memset(dst, fill, count * bytes);
    return;
  }
  for (uint64_t i = 0; i < count; ++i) std::memset(dst + i * step * bytes, fill, bytes);
}

inline void FillSilence(uint8_t* dst, SampleType type, uint64_t count) {
  std::memset(dst, SilenceByte(type), count * BytesPerSample(type));
}

// Builds a table of K<D, S>::Run for the 36 ordered pairs, indexed by
// PairIndex(D, S).
template <template <SampleType, SampleType> class K, std::size_t... I>
constexpr auto MakePairTableImpl(std::index_sequence<I...>) {
  using Fn = decltype(&K<SampleType::kUInt8, SampleType::kUInt8>::Run);
  return std::array<Fn, sizeof...(I)>{
      &K<SampleType(I / kSampleTypeCount), SampleType(I % kSampleTypeCount)>::Run...};
}

template <template <SampleType, SampleType> class K>
constexpr auto MakePairTable() {
  return MakePairTableImpl<K>(
      std::make_index_sequence<kSampleTypeCount * kSampleTypeCount>{});
}

// Builds a table of K<T>::Run for the six types.
template <template <SampleType> class K, std::size_t... I>
constexpr auto MakeTypeTableImpl(std::index_sequence<I...>) {
  using Fn = decltype(&K<SampleType::kUInt8>::Run);
  return std::array<Fn, sizeof...(I)>{&K<SampleType(I)>::Run...};
}

template <template <SampleType> class K>
constexpr auto MakeTypeTable() {
  return MakeTypeTableImpl<K>(std::make_index_sequence<kSampleTypeCount>{});
}

constexpr std::size_t PairIndex(SampleType dst, SampleType src) {
  return std::size_t(dst) * kSampleTypeCount + std::size_t(src);
}

inline uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
inline const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

}  // namespace dsp::pcm
