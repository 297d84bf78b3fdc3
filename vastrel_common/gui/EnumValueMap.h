#pragma once
// A constant two-way table between the values of a core enumeration (the
// numbers that the server protocol, the stored records and the media library
// use) and a user-interface enumeration of Enums.h, with a fallback on each
// side for a value that the table lacks.
//
// Built from a list of (core, UI) pairs: the first pair for a core value wins;
// the reverse side is filled in ascending core order, so for a UI value named
// by several pairs the largest core value wins. Keys are ordered by their own
// type (a signed -1 sorts before 0). Nothing is reported: a value outside the
// table converts to the fallback.
//
// Thread affinity: none; built once and only read afterwards.

#include <initializer_list>
#include <map>
#include <utility>

namespace VastrelCommon {
namespace Ui {

template <typename CoreType, typename UiType>
class EnumValueMap {
 public:
  EnumValueMap(std::initializer_list<std::pair<CoreType, UiType>> pairs, CoreType fallbackCore = CoreType{},
               UiType fallbackUi = UiType{})
      : fallbackCore_(fallbackCore), fallbackUi_(fallbackUi) {
    for (const auto& [core, ui] : pairs) forward_.emplace(core, ui);
    for (const auto& [core, ui] : forward_) reverse_[ui] = core;
  }

  // The UI value of `core`, or the UI fallback.
  UiType ToUi(CoreType core) const {
    const auto it = forward_.find(core);
    return it == forward_.end() ? fallbackUi_ : it->second;
  }

  // The core value of `ui`, or the core fallback.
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
