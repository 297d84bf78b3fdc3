#pragma once
// Kv5xx::EmuButtonPressAlgorithm: the script the button-press emulator of
// console mode replays: a list of steps, each a joystick, a direction, an
// action and a wait. Stored under "EmuButtonPressAlgorithm" (its type id,
// no instance number); the brain never creates it.
//
// JSON: {"EmuButtonPressSteps": [{"JoystickId", "BtnDirection",
// "BtnAction", "TimeOut"}]}. Directions and actions by name ("up", "right",
// "down", "left", "center"; "clicked", "pressed", "released"); a value
// outside its table is written as the empty text, a name outside it reads
// as 0 (up, clicked). Reading never fails: a missing or non-array step list
// reads as no steps, a step that is no object ends the list there, a step
// without direction or action reads as down and pressed.
//
// Thread affinity: none; a plain value. The name tables are built by static
// initialisers and only read afterwards.

#include <cstdint>
#include <vector>

#include "core/EnumNameTable.h"
#include "storage/TypedValue.h"

namespace JSON {
class Value;
}

namespace Kv5xx {

inline constexpr wchar_t EmuButtonPressAlgorithmId[] = L"EmuButtonPressAlgorithm";

enum class BtnAction : int16_t { clicked = 0, pressed = 1, released = 2 };
enum class BtnDirection : int16_t { up = 0, right = 1, down = 2, left = 3, center = 4 };

const cmn::EnumNameTable<BtnAction>& NameTableOf(BtnAction);
const cmn::EnumNameTable<BtnDirection>& NameTableOf(BtnDirection);

struct EmuButtonPressStep {
  int32_t JoystickId = 0;
  Kv5xx::BtnDirection BtnDirection = Kv5xx::BtnDirection::down;
  Kv5xx::BtnAction BtnAction = Kv5xx::BtnAction::pressed;
  int32_t TimeOut = 0;  // the wait of the step, see the button-press emulator

  bool operator==(const EmuButtonPressStep&) const = default;
};

struct EmuButtonPressAlgorithm {
  std::vector<EmuButtonPressStep> EmuButtonPressSteps;

  bool operator==(const EmuButtonPressAlgorithm&) const = default;

  void ToJson(JSON::Value& json) const;
  bool FromJson(const JSON::Value& json);
};

STORAGE_VALUE_TYPE(EmuButtonPressAlgorithm, &EmuButtonPressAlgorithmId);
using EmuButtonPressAlgorithmValue = Storage::TypedValue<EmuButtonPressAlgorithm>;

}  // namespace Kv5xx
