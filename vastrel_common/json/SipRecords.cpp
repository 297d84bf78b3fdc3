/*
 * Turns the SIP records into JSON objects and back. Each writer first makes the target an object
 * and then fills one item per member; each reader takes the members from the same keys, with one
 * alternative key for the port range. Larger records are built from smaller ones: a session hands
 * the items of its object to the status classes and to the reference's own ToJson or FromJson. No
 * state is kept between calls.
 */
#include "vastrel_common/json/SipRecords.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace VastrelCommon {
namespace {

using Vastrel::Core::ReadText;
using Vastrel::Core::ReadName;
using Vastrel::Core::WriteName;

}  // namespace

void SipAbonentStatus::Serialize(JSON::Value& target) const {
  target.MakeObject();
  target.Item(L"AbonentId").SetString(abonentId);
  target.Item(L"Active").SetBool(active);
  WriteName(target, L"Status", status);
  target.Item(L"ErrorStr").SetString(errorStr);
  target.Item(L"StartTime").SetString(startTime);
  target.Item(L"EndTime").SetString(endTime);
}

// Assigns all six members, so a record that is read twice keeps nothing from the first read. A
// source with only "AbonentId" leaves active false and the status Disabled, whatever they were
// before.
bool SipAbonentStatus::Deserialize(const JSON::Value& source) {
  abonentId = ReadText(source, L"AbonentId");
  active = source.Get<bool>(L"Active", false);
  // The fallback is passed as a name and not as an enum value, so it has to stay a name of
  // SipStatus and agree with the member's initial value in the class.
  status = ReadName<SipStatus>(source, L"Status", L"Disabled");
  errorStr = ReadText(source, L"ErrorStr");
  startTime = ReadText(source, L"StartTime");
  endTime = ReadText(source, L"EndTime");
  return true;
}

void SipAccountStatus::Serialize(JSON::Value& target) const {
  target.MakeObject();
  target.Item(L"AccountId").SetInt32(accountId);
  target.Item(L"AccountUri").SetString(accountUri);
  target.Item(L"RegStatus").SetString(regStatus);
  target.Item(L"Configured").SetBool(configured);
  target.Item(L"LastReason").SetString(lastReason);
}

bool SipAccountStatus::Deserialize(const JSON::Value& source) {
  // The fallback equals the initial value of accountId and keeps a missing key distinct from an id
  // of 0.
  accountId = source.Get<int32_t>(L"AccountId", -1);
  accountUri = ReadText(source, L"AccountUri");
  regStatus = ReadText(source, L"RegStatus");
  configured = source.Get<bool>(L"Configured", false);
  lastReason = ReadText(source, L"LastReason");
  return true;
}

void SipCallStatus::Serialize(JSON::Value& target) const {
  target.MakeObject();
  target.Item(L"CallId").SetInt32(callId);
  target.Item(L"AccountId").SetInt32(accountId);
  target.Item(L"RemoteUri").SetString(remoteUri);
  target.Item(L"CallerId").SetString(callerId);
  target.Item(L"DisplayName").SetString(displayName);
  WriteName(target, L"CallState", callState);
  target.Item(L"Direction").SetString(direction);
}

bool SipCallStatus::Deserialize(const JSON::Value& source) {
  callId = source.Get<int32_t>(L"CallId", -1);
  accountId = source.Get<int32_t>(L"AccountId", -1);
  remoteUri = ReadText(source, L"RemoteUri");
  callerId = ReadText(source, L"CallerId");
  displayName = ReadText(source, L"DisplayName");
  callState = ReadName<SipCallState>(source, L"CallState", L"NONE");
  direction = ReadText(source, L"Direction");
  return true;
}

void SipNumberInfo::Serialize(JSON::Value& target) const {
  target.MakeObject();
  target.Item(L"Number").SetString(number);
  target.Item(L"IsDefault").SetBool(isDefault);
}

bool SipNumberInfo::Deserialize(const JSON::Value& source) {
  number = ReadText(source, L"Number");
  isDefault = source.Get<bool>(L"IsDefault", false);
  return true;
}

void ToJson(const SipCalledNumber& called, JSON::Value& target) {
  target.MakeObject();
  target.Item(L"Number").SetString(called.number);
  target.Item(L"SipDeviceId").SetString(called.sipDeviceId);
  target.Item(L"SipAbonentId").SetString(called.sipAbonentId);
}

bool FromJson(SipCalledNumber& called, const JSON::Value& source) {
  called.number = ReadText(source, L"Number");
  called.sipDeviceId = ReadText(source, L"SipDeviceId");
  called.sipAbonentId = ReadText(source, L"SipAbonentId");
  return true;
}

void ToJson(const AbonentSipStatusInfo& info, JSON::Value& target) {
  target.MakeObject();
  ToJson(info.self, target.Item(L"Self"));
  WriteName(target, L"SipStatus", info.sipStatus);
  target.Item(L"SelfIndex").SetInt32(info.selfIndex);
}

bool FromJson(AbonentSipStatusInfo& info, const JSON::Value& source) {
  // The reset is needed because the reference is read only when "Self" is present; without it a
  // reused record would keep the reference of an earlier read.
  info.self.Reset();
  if (const JSON::Value* self = source.FindItem(L"Self")) FromJson(info.self, *self);
  info.sipStatus = ReadName<SipStatus>(source, L"SipStatus", L"Disabled");
  info.selfIndex = source.Get<int32_t>(L"SelfIndex", -1);
  return true;
}

void ToJson(const SipAbonentSessionInfo& info, JSON::Value& target) {
  target.MakeObject();
  ToJson(info.self, target.Item(L"Self"));
  info.lastAbonentStatus.Serialize(target.Item(L"LastAbonentStatus"));
  info.lastCallStatus.Serialize(target.Item(L"LastCallStatus"));
  info.lastAccountStatus.Serialize(target.Item(L"LastAccountStatus"));
}

bool FromJson(SipAbonentSessionInfo& info, const JSON::Value& source) {
  info.self.Reset();
  if (const JSON::Value* self = source.FindItem(L"Self")) FromJson(info.self, *self);
  // Unlike self, the statuses are not reset first. Once a status key is present, its Deserialize
  // assigns every member: {"LastCallStatus": {"CallId": 7}} sets callId to 7, accountId to -1 and
  // callState to NONE, while the abonent and account statuses stay untouched.
  if (const JSON::Value* status = source.FindItem(L"LastAbonentStatus")) info.lastAbonentStatus.Deserialize(*status);
  if (const JSON::Value* status = source.FindItem(L"LastCallStatus")) info.lastCallStatus.Deserialize(*status);
  if (const JSON::Value* status = source.FindItem(L"LastAccountStatus")) info.lastAccountStatus.Deserialize(*status);
  return true;
}

void ToJson(const SipTransportInfo& info, JSON::Value& target) {
  target.MakeObject();
  target.Item(L"InternalKey").SetString(info.internalKey);
  target.Item(L"InternalId").SetInt32(info.internalId);
  target.Item(L"UserName").SetString(info.userName);
  target.Item(L"InternalInfo").SetString(info.internalInfo);
  target.Item(L"Port").SetInt32(info.port);
  // The key lacks the "Start" of the member name. Output of this writer therefore has no
  // "PortRangeStart" and comes back through the second branch of FromJson.
  target.Item(L"PortRange").SetInt32(info.portRangeStart);
  WriteName(target, L"Type", info.type);
  target.Item(L"BindAddress").SetString(info.bindAddress);
  target.Item(L"PublicAddress").SetString(info.publicAddress);
}

bool FromJson(SipTransportInfo& info, const JSON::Value& source) {
  info.internalKey = ReadText(source, L"InternalKey");
  info.internalId = source.Get<int32_t>(L"InternalId", -1);
  info.userName = ReadText(source, L"UserName");
  info.internalInfo = ReadText(source, L"InternalInfo");
  info.port = source.Get<int32_t>(L"Port", 5060);
  // With 5000 under "PortRangeStart" and 6000 under "PortRange" the result is 5000. If AsInt32
  // raises, the five members above already hold the new values and the others still the old ones.
  if (const JSON::Value* start = FindMember(source, L"PortRangeStart")) {
    info.portRangeStart = start->AsInt32();
  } else {
    info.portRangeStart = source.Get<int32_t>(L"PortRange", 4000);
  }
  info.type = ReadName<SipTransportType>(source, L"Type", L"UDP");
  info.bindAddress = ReadText(source, L"BindAddress");
  info.publicAddress = ReadText(source, L"PublicAddress");
  return true;
}

}  // namespace VastrelCommon
