#pragma once
// A constant two-way table between the values of a core enumeration (the
// numbers that the server protocol, the stored records, the media library,
// Opus and Qt use) and a user-interface enumeration of Enums.h, with a
// fallback on each side for a value that the table lacks.
//
// Built from a list of (core, UI) pairs: the first pair for a core value wins;
// the reverse side is filled in ascending core order, so for a UI value named
// by several pairs the largest core value wins. Keys are ordered by their own
// type (a signed -1 sorts before 0, an unsigned key compares as unsigned).
// Nothing is reported: a value outside the table converts to the fallback.
//
// The library holds some sixty of these tables, so the integral ones share
// one untyped implementation (EnumValueMapBase, two sorted vectors of 64-bit
// patterns); the typed class only casts. A core side that is text (Qt or
// wide string) uses the general form over std::map.
//
// Thread affinity: none; built once and only read afterwards.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace VastrelCommon {
namespace Ui {

// The untyped table: values are 64-bit patterns (a signed value
// sign-extended), compared as signed or unsigned as their type is.
class EnumValueMapBase {
 public:
  using Pair = std::pair<uint64_t, uint64_t>;

 protected:
  EnumValueMapBase(const Pair* pairs, size_t count, bool coreSigned, bool uiSigned, uint64_t fallbackCore,
                   uint64_t fallbackUi);

  uint64_t ToUiBits(uint64_t core) const;
  uint64_t ToCoreBits(uint64_t ui) const;

  template <typename T>
  static uint64_t Bits(T value) {
    if constexpr (std::is_enum_v<T>) {
      return static_cast<uint64_t>(static_cast<std::underlying_type_t<T>>(value));
    } else {
      return static_cast<uint64_t>(value);
    }
  }

  template <typename T>
  static constexpr bool IsSigned() {
    if constexpr (std::is_enum_v<T>) {
      return std::is_signed_v<std::underlying_type_t<T>>;
    } else {
      return std::is_signed_v<T>;
    }
  }

 private:
  // forward_ sorted by core value, reverse_ by UI value; each entry is
  // (key, value).
  std::vector<Pair> forward_;
  std::vector<Pair> reverse_;
  bool coreSigned_;
  bool uiSigned_;
  uint64_t fallbackCore_;
  uint64_t fallbackUi_;
};

template <typename CoreType, typename UiType, bool Integral = std::is_integral_v<CoreType> || std::is_enum_v<CoreType>>
class EnumValueMap;

template <typename CoreType, typename UiType>
class EnumValueMap<CoreType, UiType, true> : private EnumValueMapBase {
 public:
  EnumValueMap(std::initializer_list<std::pair<CoreType, UiType>> pairs, CoreType fallbackCore = CoreType{},
               UiType fallbackUi = UiType{})
      : EnumValueMapBase(ToBits(pairs).data(), pairs.size(), IsSigned<CoreType>(), IsSigned<UiType>(),
                         Bits(fallbackCore), Bits(fallbackUi)) {}

  // The UI value of `core`, or the UI fallback.
  UiType ToUi(CoreType core) const { return static_cast<UiType>(ToUiBits(Bits(core))); }
  // The core value of `ui`, or the core fallback.
  CoreType ToCore(UiType ui) const { return static_cast<CoreType>(ToCoreBits(Bits(ui))); }

 private:
  static std::vector<Pair> ToBits(std::initializer_list<std::pair<CoreType, UiType>> pairs) {
    std::vector<Pair> bits;
    bits.reserve(pairs.size());
    for (const auto& [core, ui] : pairs) bits.emplace_back(Bits(core), Bits(ui));
    return bits;
  }
};

template <typename CoreType, typename UiType>
class EnumValueMap<CoreType, UiType, false> {
 public:
  EnumValueMap(std::initializer_list<std::pair<CoreType, UiType>> pairs, CoreType fallbackCore = CoreType{},
               UiType fallbackUi = UiType{})
      : fallbackCore_(fallbackCore), fallbackUi_(fallbackUi) {
    for (const auto& [core, ui] : pairs) forward_.emplace(core, ui);
    for (const auto& [core, ui] : forward_) reverse_[ui] = core;
  }

  UiType ToUi(const CoreType& core) const {
    const auto it = forward_.find(core);
    return it == forward_.end() ? fallbackUi_ : it->second;
  }

  CoreType ToCore(UiType ui) const {
    const auto it = reverse_.find(ui);
    return it == reverse_.end() ? fallbackCore_ : it->second;
  }

 private:
  std::map<CoreType, UiType> forward_;
  std::map<UiType, CoreType> reverse_;
  CoreType fallbackCore_;
  UiType fallbackUi_;
};

}  // namespace Ui
}  // namespace VastrelCommon
