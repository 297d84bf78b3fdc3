/*
 * Gives the button-press script its JSON form and supplies the name tables for its directions and
 * actions. Both ways go through those tables, so a new enum value needs an entry there before it
 * can be written by name and read back.
 */
#include "kv5xx/emu/core/EmuButtonPressAlgorithm.h"

#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"

namespace Kv5xx {

namespace {

// Built at program start, before any thread reads them.
const cmn::EnumNameTable<BtnAction> g_actionNames({
    {BtnAction::clicked, L"clicked"},
    {BtnAction::pressed, L"pressed"},
    {BtnAction::released, L"released"},
});
const cmn::EnumNameTable<BtnDirection> g_directionNames({
    {BtnDirection::up, L"up"},
    {BtnDirection::right, L"right"},
    {BtnDirection::down, L"down"},
    {BtnDirection::left, L"left"},
    {BtnDirection::center, L"center"},
});

EmuButtonPressStep ReadStep(const JSON::Value& json) {
  // The exception ends the list at this element: an object, then a number, then another object
  // give one step. An empty object is accepted and becomes joystick 0, down, pressed, with no
  // wait.
  if (!json.IsObject()) throw JSON::Exception("button-press step is not an object");
  EmuButtonPressStep step;
  step.JoystickId = json.Get<int32_t>(L"JoystickId", 0);
  step.BtnDirection = Vastrel::Core::ReadName<BtnDirection>(json, L"BtnDirection", L"down");
  step.BtnAction = Vastrel::Core::ReadName<BtnAction>(json, L"BtnAction", L"pressed");
  step.TimeOut = json.Get<int32_t>(L"TimeOut", 0);
  return step;
}

}  // namespace

// The argument's value is unused; its type picks the overload, so generic code can find the table
// for an enum.
const cmn::EnumNameTable<BtnAction>& NameTableOf(BtnAction) { return g_actionNames; }
const cmn::EnumNameTable<BtnDirection>& NameTableOf(BtnDirection) { return g_directionNames; }

void EmuButtonPressAlgorithm::ToJson(JSON::Value& json) const {
  JSON::Value& steps = json.Item(L"EmuButtonPressSteps");
  steps.MakeArray();
  for (const EmuButtonPressStep& step : EmuButtonPressSteps) {
    JSON::Value& item = steps.Append(JSON::Object());
    item.Item(L"JoystickId").SetInt32(step.JoystickId);
    Vastrel::Core::WriteName(item, L"BtnDirection", step.BtnDirection);
    Vastrel::Core::WriteName(item, L"BtnAction", step.BtnAction);
    item.Item(L"TimeOut").SetInt32(step.TimeOut);
  }
}

bool EmuButtonPressAlgorithm::FromJson(const JSON::Value& json) {
  json.GetArray<EmuButtonPressStep>(L"EmuButtonPressSteps", EmuButtonPressSteps, ReadStep);
  return true;
}

STORAGE_REGISTER_VALUE_TYPE(EmuButtonPressAlgorithm);

}  // namespace Kv5xx
