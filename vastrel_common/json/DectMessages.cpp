/*
 * Writes and reads the bodies of the DECT messages on top of the common JsonMsg envelope. The
 * methods share one shape: the base class handles the envelope, a lambda handles the message's own
 * members, and GuardAfterBase takes both together with the ErrInfo. Lists pass through shared
 * record helpers and other members through single keys, so a new member needs a line in both
 * directions. The aliases begin with :: because a bare Vastrel would here mean Network::Vastrel.
 */
#include "vastrel_common/json/DectMessages.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace Network::Vastrel {
namespace {

using ::Vastrel::Core::ReadText;

namespace vc = ::Vastrel::Core;
namespace vcm = ::VastrelCommon;

}  // namespace

// The base call is an argument of GuardAfterBase, so the envelope is finished before the lambda
// can run. The other methods depend on the same order.
ErrInfo JsonMsgDectUnitPresence::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei,
                        [&] { vcm::WriteRecordList(target, L"dect-unit-presences", presences, vcm::kWriteRecord); });
}

// The key text stands once in the writer and once here; the two must be changed together.
ErrInfo JsonMsgDectUnitPresence::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei,
                        [&] { vcm::ReadRecordList(source, L"dect-unit-presences", presences, vcm::kReadRecord); });
}

ErrInfo JsonMsgDectRegistrationMode::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    vc::WriteName(target, L"dect-registration-mode", registrationMode);
    // The cast wraps a negative number instead of refusing it: -1 is written as 4294967295.
    target.Item(L"dect-number").SetUInt32(static_cast<uint32_t>(dectNumber));
  });
}

ErrInfo JsonMsgDectRegistrationMode::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // The fallback is given as text, so renaming that enum value means changing this string too.
    registrationMode = vc::ReadName<vcm::DectRegistrationMode>(source, L"dect-registration-mode", L"Roaming");
    dectNumber = source.Get<int32_t>(L"dect-number", 0);
  });
}

ErrInfo JsonMsgDectUnitButtonEvent::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"dect-unit-id").SetString(dectUnitId);
    // Converted like the DECT number above, while the action is unsigned already and needs no
    // cast.
    target.Item(L"button-number").SetUInt32(static_cast<uint32_t>(buttonNumber));
    target.Item(L"action").SetUInt32(action);
  });
}

ErrInfo JsonMsgDectUnitButtonEvent::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // The unit id is keyed "dect-unit-id" in this message but "DectUnitId" in the name, roaming
    // and partner list messages. Peers look for the exact text, so the spelling cannot be unified
    // on one side only.
    dectUnitId = ReadText(source, L"dect-unit-id");
    buttonNumber = source.Get<int32_t>(L"button-number", 0);
    action = source.Get<uint32_t>(L"action", 0);
  });
}

ErrInfo JsonMsgDectAbonentOwnName::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"DectUnitId").SetString(dectUnitId);
    target.Item(L"DectAbonentName").SetString(dectAbonentName);
  });
}

ErrInfo JsonMsgDectAbonentOwnName::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    dectUnitId = ReadText(source, L"DectUnitId");
    dectAbonentName = ReadText(source, L"DectAbonentName");
  });
}

// Fills in a complete set of thresholds, so a message that is sent without further changes carries
// these values. They also remain after reading a message that has no parameter object.
JsonMsgDectAbonentRoamingParam::JsonMsgDectAbonentRoamingParam() : JsonMsg(L"dect-abonent-roaming-parameters") {
  roamingParams.rssiThrTxPowerOn = 96;
  roamingParams.rssiForConnect = 95;
  roamingParams.rssiForTimeSlot = 35;
  roamingParams.rssiMinForSearch = 70;
  roamingParams.thrNonSyncForSearch = 2;
  roamingParams.acrcThrForSearch = 2;
  roamingParams.xcrcThrForSearch = 2;
  roamingParams.zThrForSearch = 2;
  roamingParams.thrNonSyncForReconnect = 10;
  roamingParams.acrcThrForReconnect = 10;
  roamingParams.xcrcThrForReconnect = 10;
  roamingParams.rssiValDiffForConnect = 5;
  roamingParams.ctrlOptions = 1;
  roamingParams.ctrlOfThreshold = 0;
  roamingParams.timeoutAfterSuccess = 5;
  roamingParams.timeoutAfterFailure = 5;
  roamingParams.thrUnackForSearch = 10;
  roamingParams.thrUnackForReconnect = 10;
}

ErrInfo JsonMsgDectAbonentRoamingParam::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"DectUnitId").SetString(dectUnitId);
    // The parameters go out as one nested object whether or not they were changed, so the receiver
    // gets a full set and needs no defaults of its own.
    vcm::ToJson(roamingParams, target.Item(L"DectRoamingParam"));
  });
}

ErrInfo JsonMsgDectAbonentRoamingParam::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    dectUnitId = ReadText(source, L"DectUnitId");
    // A present object replaces the set and is not merged with it: if it lacks the value for
    // rssiForConnect, the constructor's 95 becomes 0. A sender that wants to change one threshold
    // has to send them all.
    if (const JSON::Value* params = source.FindItem(L"DectRoamingParam")) vcm::FromJson(roamingParams, *params);
  });
}

ErrInfo JsonMsgDectPartnerInfoList::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"DectUnitId").SetString(dectUnitId);
    vcm::WriteRecordList(target, L"PartnerInfos", partnerInfos, vcm::kWriteRecord);
  });
}

ErrInfo JsonMsgDectPartnerInfoList::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    dectUnitId = ReadText(source, L"DectUnitId");
    // Elements that cannot be read are dropped, so partnerInfos may be shorter than the array and
    // positions in the two need not match.
    vcm::ReadRecordList(source, L"PartnerInfos", partnerInfos, vcm::kReadRecord);
  });
}

// The list is the whole body; unlike the partner list, this message has no unit id beside it.
ErrInfo JsonMsgDectUnregistration::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei,
                        [&] { vcm::WriteRecordList(target, L"Infos", infos, vcm::kWriteRecord); });
}

ErrInfo JsonMsgDectUnregistration::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei,
                        [&] { vcm::ReadRecordList(source, L"Infos", infos, vcm::kReadRecord); });
}

ErrInfo JsonMsgDeleteRegistrationById::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // Written without a condition, so an id that was not set goes out as empty text and the key is
  // still there.
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { target.Item(L"AbonentId").SetString(abonentId); });
}

ErrInfo JsonMsgDeleteRegistrationById::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] { abonentId = ReadText(source, L"AbonentId"); });
}

}  // namespace Network::Vastrel
