/*
 * Converts the panel front messages to and from JSON, one Serialize and Deserialize pair at a
 * time. Each override first runs its base class on the same JSON value, then hands that result and
 * a lambda for its own members to GuardAfterBase. Screen, led and button messages describe their
 * plain fields in a table given to the base constructor, while the settings message loops over a
 * table of member pointers. The intercom messages delegate to the free ToJson and FromJson of the
 * action record, either directly or entry by entry through the record-list helpers.
 */
#include "vastrel_common/json/FrontMessages.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace Network::Vastrel {
namespace {

namespace vc = ::Vastrel::Core;
namespace vcm = ::VastrelCommon;

// A state name that must be a text when present; a missing key leaves the
// member as it is.
template <class E>
void ReadStrictOptionalName(const JSON::Value& source, const wchar_t* key, std::optional<E>& member) {
  // The member is assigned only after ReadNameStrict has returned, so a value that makes it throw
  // leaves the earlier state in place.
  if (const JSON::Value* item = source.FindItem(key)) member = vc::ReadNameStrict<E>(*item);
}

// Pairs a JSON key with a pointer to the member it fills. Serialize and Deserialize walk the same
// table, so a flag added here is handled in both directions under one key. Only
// std::optional<bool> members fit; the timeout and the two paths are therefore handled separately.
struct Setting {
  const wchar_t* key;
  std::optional<bool> JsonMsgIntercomDeviceSettings::*member;
};
const Setting kSettingFlags[] = {
    {L"allow-channel-wise-speaker-gain", &JsonMsgIntercomDeviceSettings::allowChannelWiseSpeakerGain},
    {L"allow-channel-wise-mic-gain", &JsonMsgIntercomDeviceSettings::allowChannelWiseMicGain},
    {L"allow-off-partner", &JsonMsgIntercomDeviceSettings::allowOffPartner},
    {L"enable-audio-logging", &JsonMsgIntercomDeviceSettings::enableAudioLogging},
    {L"write-audio-logs-to-root-folder", &JsonMsgIntercomDeviceSettings::writeAudioLogsToRootFolder},
    {L"disable-auto-gain-control", &JsonMsgIntercomDeviceSettings::disableAutoGainControl},
};

}  // namespace

// For the single-action message the target has already been through the base Serialize, so
// MakeObject must keep the members of an existing object or the envelope would be lost.
void ToJson(const IntercomGuiAction& action, JSON::Value& target) {
  target.MakeObject();
  target.Item(L"ConnectionId").SetString(action.connectionId);
  vcm::ToJson(action.abonent, target.Item(L"Abonent"));
  vcm::ToJson(action.partner, target.Item(L"Partner"));
  if (action.selfState) vc::WriteName(target, L"SelfState", *action.selfState);
  if (action.selfDialogMode) vc::WriteName(target, L"SelfDialogMode", *action.selfDialogMode);
  if (action.selfCallState) vc::WriteName(target, L"SelfCallState", *action.selfCallState);
  vc::WriteOptional(target, L"AbonentInGain", action.abonentInGain);
  vc::WriteOptional(target, L"AbonentOutGain", action.abonentOutGain);
  vc::WriteOptional(target, L"PartnerAutoMuteState", action.partnerAutoMuteState);
  vc::WriteOptional(target, L"SelfAutoMuteState", action.selfAutoMuteState);
  vc::WriteOptional(target, L"DoShowCallStateIndicator", action.doShowCallStateIndicator);
  vc::WriteOptional(target, L"IgnoreConnection", action.ignoreConnection);
  if (action.slot) vcm::SerializeIntercomSlot(*action.slot, target.Item(L"Slot"));
}

// Fills the record in order and reports bad input by throwing, not by the result. If
// "SelfDialogMode" is a number, for example, the connection id, both references and SelfState have
// already been replaced, while the gains and flags still hold their earlier values.
bool FromJson(IntercomGuiAction& action, const JSON::Value& source) {
  action.connectionId.clear();
  if (const JSON::Value* id = source.FindItem(L"ConnectionId")) action.connectionId = id->AsWString();
  vcm::ReadAbonentRef(source, L"Abonent", action.abonent);
  vcm::ReadAbonentRef(source, L"Partner", action.partner);
  // A reused record keeps its earlier states when these keys are absent, unlike the gains and
  // flags below, which are assigned on every read. Start from a fresh record when old states must
  // not carry over.
  ReadStrictOptionalName(source, L"SelfState", action.selfState);
  ReadStrictOptionalName(source, L"SelfDialogMode", action.selfDialogMode);
  ReadStrictOptionalName(source, L"SelfCallState", action.selfCallState);
  action.abonentInGain = source.GetOptional<float>(L"AbonentInGain");
  action.abonentOutGain = source.GetOptional<float>(L"AbonentOutGain");
  action.partnerAutoMuteState = source.GetOptional<bool>(L"PartnerAutoMuteState");
  action.selfAutoMuteState = source.GetOptional<bool>(L"SelfAutoMuteState");
  action.doShowCallStateIndicator = source.GetOptional<bool>(L"DoShowCallStateIndicator");
  action.ignoreConnection = source.GetOptional<bool>(L"IgnoreConnection");
  if (const JSON::Value* slot = source.FindItem(L"Slot")) {
    // emplace discards any earlier slot, so the fields are read into a new one. Without the key
    // this block is skipped and an earlier slot stays.
    action.slot.emplace();
    vcm::DeserializeIntercomSlot(*action.slot, *slot);
  }
  return true;
}

// The base is constructed before the members receive their default 0, so the table may refer to
// them here but must not read their values yet.
JsonMsgScreen::JsonMsgScreen()
    : EasySerializableMsgBase(L"screen", {{L"screen_id", screenId},
                                          {L"x", x},
                                          {L"y", y},
                                          {L"width", width},
                                          {L"height", height}}) {}

ErrInfo JsonMsgScreen::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(EasySerializableMsgBase::Serialize(target), ei,
                        [&] { vc::WriteOptional(target, L"device_id", deviceId); });
}

ErrInfo JsonMsgScreen::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // Assigned on every successful pass, so the device id of an earlier message does not survive in
  // a reused object.
  return GuardAfterBase(EasySerializableMsgBase::Deserialize(source), ei,
                        [&] { deviceId = source.GetOptional<std::wstring>(L"device_id"); });
}

// Every member is in the table, so this message needs no overrides of its own.
JsonMsgLed::JsonMsgLed()
    : EasySerializableMsgBase(L"led", {{L"led_id", ledId}, {L"red", red}, {L"green", green}, {L"blue", blue}}) {}

JsonMsgButtonEvent::JsonMsgButtonEvent()
    : EasySerializableMsgBase(L"btn", {{L"btn_id", btnId}, {L"direction_id", directionId}, {L"action", action}}) {}

ErrInfo JsonMsgButtonEvent::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The table already covers the three ids; setting them again after the base makes the unsigned
  // 32-bit form the final one.
  return GuardAfterBase(EasySerializableMsgBase::Serialize(target), ei, [&] {
    target.Item(L"btn_id").SetUInt32(btnId);
    target.Item(L"direction_id").SetUInt32(directionId);
    target.Item(L"action").SetUInt32(action);
    vc::WriteOptional(target, L"device_id", deviceId);
  });
}

ErrInfo JsonMsgButtonEvent::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(EasySerializableMsgBase::Deserialize(source), ei, [&] {
    // These reads replace what the table put into the ids, and a missing key gives 0. The cast
    // wraps negative numbers: -1 becomes 4294967295.
    btnId = static_cast<uint32_t>(source.Get<int32_t>(L"btn_id", 0));
    directionId = static_cast<uint32_t>(source.Get<int32_t>(L"direction_id", 0));
    action = static_cast<uint32_t>(source.Get<int32_t>(L"action", 0));
    deviceId = source.GetOptional<std::wstring>(L"device_id");
  });
}

ErrInfo JsonMsgIntercomDeviceSettings::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    for (const Setting& s : kSettingFlags) vc::WriteOptional(target, s.key, this->*s.member);
    vc::WriteOptional(target, L"free-channel-inactivity-timeout-sec", freeChannelInactivityTimeoutSec);
    vc::WriteOptional(target, L"server-1-audio-log-path", server1AudioLogPath);
    vc::WriteOptional(target, L"server-2-audio-log-path", server2AudioLogPath);
  });
}

ErrInfo JsonMsgIntercomDeviceSettings::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    for (const Setting& s : kSettingFlags) this->*s.member = source.GetOptional<bool>(s.key);
    freeChannelInactivityTimeoutSec = source.GetOptional<uint32_t>(L"free-channel-inactivity-timeout-sec");
    server1AudioLogPath = source.GetOptional<std::wstring>(L"server-1-audio-log-path");
    server2AudioLogPath = source.GetOptional<std::wstring>(L"server-2-audio-log-path");
  });
}

ErrInfo JsonMsgIntercomGuiAction::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The cast selects the record part of the message, so its members are written beside the
  // envelope, not under a key of their own, and the notify flag stays out.
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { ToJson(static_cast<const IntercomGuiAction&>(*this), target); });
}

ErrInfo JsonMsgIntercomGuiAction::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // FromJson's result can be ignored because it is always true; a state of the wrong type leaves
  // the lambda as an exception instead.
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] { FromJson(static_cast<IntercomGuiAction&>(*this), source); });
}

ErrInfo JsonMsgIntercomGuiActions::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei,
                        [&] { vcm::WriteRecordList(target, L"Actions", actions, vcm::kWriteRecord); });
}

ErrInfo JsonMsgIntercomGuiActions::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // A bad record has to be dealt with per entry inside ReadRecordList; an exception that reached
  // this lambda would end the reading of the whole list.
  return GuardAfterBase(JsonMsg::Deserialize(source), ei,
                        [&] { vcm::ReadRecordList(source, L"Actions", actions, vcm::kReadRecord); });
}

}  // namespace Network::Vastrel
