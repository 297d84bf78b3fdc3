/*
 * Converts the SIP-related messages to JSON and back, using the ToJson and FromJson functions of
 * the nested records, the abonent-reference reader and the record-list helpers. A message's own
 * keys are handled in a lambda given to GuardAfterBase together with the result of its base class.
 * The two "Req" messages that extend a plain request, and the SIP error, have a richer base than
 * JsonMsg, so their JSON holds that base's keys as well as their own.
 */
#include "vastrel_common/json/SipMessages.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace Network::Vastrel {
namespace {

using ::Vastrel::Core::ReadText;

namespace vc = ::Vastrel::Core;
namespace vcm = ::VastrelCommon;

}  // namespace

ErrInfo JsonMsgAbonentSipSessionInfo::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { ToJson(sessionInfo, target.Item(L"SessionInfo")); });
}

ErrInfo JsonMsgAbonentSipSessionInfo::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // Without the key, sessionInfo is left untouched: default in a new message, but still the
    // earlier session in an object that is read into again.
    if (const JSON::Value* info = source.FindItem(L"SessionInfo")) FromJson(sessionInfo, *info);
  });
}

ErrInfo JsonMsgReqAbonentSipSessionInfo::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The key here is "Abonent", while the other messages store their abonent member under
  // "VtlAbonent". Reader and writer of this message must change together.
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { ToJson(abonent, target.Item(L"Abonent")); });
}

ErrInfo JsonMsgReqAbonentSipSessionInfo::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    if (const JSON::Value* ref = source.FindItem(L"Abonent")) FromJson(abonent, *ref);
  });
}

ErrInfo JsonMsgMakeSipCall::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    ToJson(abonent, target.Item(L"VtlAbonent"));
    target.Item(L"DestSipAddr").SetString(destSipAddr);
  });
}

ErrInfo JsonMsgMakeSipCall::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // A missing reference keeps the current abonent, so use a new message object for each reading
    // if old values must not show through.
    vcm::ReadAbonentRef(source, L"VtlAbonent", abonent);
    destSipAddr = ReadText(source, L"DestSipAddr");
  });
}

ErrInfo JsonMsgReqMakeSipCall::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The base is the plain call request, not JsonMsg, so the envelope, "VtlAbonent" and
  // "DestSipAddr" are written before the two keys added here.
  return GuardAfterBase(JsonMsgMakeSipCall::Serialize(target), ei, [&] {
    ToJson(askingAbonent, target.Item(L"AskingAbonent"));
    target.Item(L"ConnectionId").SetString(connectionId);
  });
}

ErrInfo JsonMsgReqMakeSipCall::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // The plain request's reader fills abonent and destSipAddr from the same source object; both
  // levels share one flat set of keys, so a new key must not clash with the base's.
  return GuardAfterBase(JsonMsgMakeSipCall::Deserialize(source), ei, [&] {
    vcm::ReadAbonentRef(source, L"AskingAbonent", askingAbonent);
    // A present id is converted without a kind check, so a number here fails the reading, while a
    // missing id just keeps the member.
    if (const JSON::Value* id = source.FindItem(L"ConnectionId")) connectionId = id->AsWString();
  });
}

ErrInfo JsonMsgSipAbonentHangup::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { ToJson(abonent, target.Item(L"VtlAbonent")); });
}

ErrInfo JsonMsgSipAbonentHangup::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei,
                        [&] { vcm::ReadAbonentRef(source, L"VtlAbonent", abonent); });
}

ErrInfo JsonMsgReqSipAbonentHangup::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The plain hangup writes "VtlAbonent", the abonent whose calls are meant; this level adds only
  // who asks.
  return GuardAfterBase(JsonMsgSipAbonentHangup::Serialize(target), ei,
                        [&] { ToJson(askingAbonent, target.Item(L"AskingAbonent")); });
}

ErrInfo JsonMsgReqSipAbonentHangup::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsgSipAbonentHangup::Deserialize(source), ei,
                        [&] { vcm::ReadAbonentRef(source, L"AskingAbonent", askingAbonent); });
}

ErrInfo JsonMsgSipAriConnectionState::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { target.Item(L"connected").SetBool(connected); });
}

ErrInfo JsonMsgSipAriConnectionState::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // The fallback is a fixed false, not the current member: after a reading without the key, a
  // message that held true holds false.
  return GuardAfterBase(JsonMsg::Deserialize(source), ei,
                        [&] { connected = source.Get<bool>(L"connected", false); });
}

ErrInfo JsonMsgSipAssistantCall::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    ToJson(abonent, target.Item(L"VtlAbonent"));
    target.Item(L"CalleeUri").SetString(calleeUri);
  });
}

ErrInfo JsonMsgSipAssistantCall::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    vcm::ReadAbonentRef(source, L"VtlAbonent", abonent);
    // Assigned on every reading that gets this far, unlike abonent above, which a missing key
    // leaves alone.
    calleeUri = ReadText(source, L"CalleeUri");
  });
}

ErrInfo JsonMsgSipError::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // Going through JsonMsgError keeps "code" and "txt" in the output; calling JsonMsg::Serialize
  // directly would drop them, and the reader below requires both.
  return GuardAfterBase(JsonMsgError::Serialize(target), ei, [&] {
    ToJson(abonent, target.Item(L"VtlAbonent"));
    // The cast keeps the bits of a negative value: -1 is written as 4294967295.
    target.Item(L"SipError").SetUInt32(static_cast<uint32_t>(sipError));
  });
}

ErrInfo JsonMsgSipError::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsgError::Deserialize(source), ei, [&] {
    vcm::ReadAbonentRef(source, L"VtlAbonent", abonent);
    // Read as a signed 32-bit number, so 486 arrives as 486, while 4294967295 lies above the limit
    // of 2147483647 and gives 0.
    sipError = source.Get<int32_t>(L"SipError", 0);
  });
}

ErrInfo JsonMsgSipHybridOnAirState::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    ToJson(abonent, target.Item(L"VtlAbonent"));
    // The state travels as a name from its table, not as a number, so renaming a table entry
    // changes the message format.
    vc::WriteName(target, L"HybridOnAirState", hybridOnAirState);
  });
}

ErrInfo JsonMsgSipHybridOnAirState::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    vcm::ReadAbonentRef(source, L"VtlAbonent", abonent);
    // The text given here applies only to a missing key. An unknown name takes the table's value
    // 0, which is OnAir, so the two cases end in opposite states.
    hybridOnAirState = vc::ReadName<vcm::HybridOnAirState>(source, L"HybridOnAirState", L"OffAir");
  });
}

ErrInfo JsonMsgSipSessionInfoList::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The list helper takes the per-element writer as an argument, which lets the status list below
  // use the same call for another record type.
  return GuardAfterBase(JsonMsg::Serialize(target), ei,
                        [&] { vcm::WriteRecordList(target, L"Abonents", abonents, vcm::kWriteRecord); });
}

ErrInfo JsonMsgSipSessionInfoList::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // Reading is all or nothing for the caller: one element that cannot be read fails the whole
  // message instead of being skipped. After a failure, do not rely on what abonents holds.
  return GuardAfterBase(JsonMsg::Deserialize(source), ei,
                        [&] { vcm::ReadEveryRecord(source, L"Abonents", abonents, vcm::kReadRecord); });
}

ErrInfo JsonMsgSipStatusList::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei,
                        [&] { vcm::WriteRecordList(target, L"Abonents", abonents, vcm::kWriteRecord); });
}

ErrInfo JsonMsgSipStatusList::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // The same key "Abonents" carries a different record type here, so the message type has to be
  // known before the list is read.
  return GuardAfterBase(JsonMsg::Deserialize(source), ei,
                        [&] { vcm::ReadEveryRecord(source, L"Abonents", abonents, vcm::kReadRecord); });
}

}  // namespace Network::Vastrel
