/*
 * Converts the partner and DECT records to and from JSON objects through overloaded ToJson and
 * FromJson pairs. Larger records call the overloads of the records they contain, and the list
 * converters kWriteRecord and kReadRecord pick the overload by record type. Enumerations travel as
 * names, numbers and texts as plain values. The readers differ in what a missing key does: some
 * reset the field, others keep its current value, which matters when a record is reused.
 */
#include "vastrel_common/json/PartnerRecords.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace VastrelCommon {
namespace {

using Vastrel::Core::ReadName;
using Vastrel::Core::WriteName;

// Pairs a JSON key with the field it belongs to, so that writer and reader of DectRoamingParams
// walk the same table and can't drift apart.
struct Threshold {
  const wchar_t* key;
  uint32_t DectRoamingParams::*member;
};
// A new field in DectRoamingParams needs a row here. Without one it is neither written nor read,
// while the defaulted operator== still compares it, so a record with a nonzero value there would
// differ after a round trip.
const Threshold kThresholds[] = {
    {L"RssiThrTxPowerOn", &DectRoamingParams::rssiThrTxPowerOn},
    {L"RssiForConnect", &DectRoamingParams::rssiForConnect},
    {L"RssiForTimeSlot", &DectRoamingParams::rssiForTimeSlot},
    {L"RssiMinForSearch", &DectRoamingParams::rssiMinForSearch},
    {L"ThrNonSyncForSearch", &DectRoamingParams::thrNonSyncForSearch},
    {L"AcrcThrForSearch", &DectRoamingParams::acrcThrForSearch},
    {L"XcrcThrForSearch", &DectRoamingParams::xcrcThrForSearch},
    {L"ZThrForSearch", &DectRoamingParams::zThrForSearch},
    {L"ThrNonSyncForReconnect", &DectRoamingParams::thrNonSyncForReconnect},
    {L"AcrcThrForReconnect", &DectRoamingParams::acrcThrForReconnect},
    {L"XcrcThrForReconnect", &DectRoamingParams::xcrcThrForReconnect},
    {L"RssiValDiffForConnect", &DectRoamingParams::rssiValDiffForConnect},
    {L"CtrlOptions", &DectRoamingParams::ctrlOptions},
    {L"CtrlOfThreshold", &DectRoamingParams::ctrlOfThreshold},
    {L"TimeoutAfterSuccess", &DectRoamingParams::timeoutAfterSuccess},
    {L"TimeoutAfterFailure", &DectRoamingParams::timeoutAfterFailure},
    {L"ThrUnackForSearch", &DectRoamingParams::thrUnackForSearch},
    {L"ThrUnackForReconnect", &DectRoamingParams::thrUnackForReconnect},
};

// A name that must be a text when present (JSON access error otherwise);
// missing gives value 0.
template <class E>
E ReadStrictName(const JSON::Value& source, const wchar_t* key) {
  // Absence and a wrong kind part here: a missing key gives E{} whatever the field held before, a
  // present one goes to the strict reader, which may throw.
  const JSON::Value* member = source.FindItem(key);
  return member == nullptr ? E{} : Vastrel::Core::ReadNameStrict<E>(*member);
}

}  // namespace

void ToJson(const AggrPartnerInfo& info, JSON::Value& target) {
  target.Clear();
  target.MakeObject();
  ToJson(info.self, target.Item(L"Self"));
  WriteName(target, L"PartnerAggrState", info.partnerAggrState);
  WriteName(target, L"PartnerAggrNetStatus", info.partnerAggrNetStatus);
}

bool FromJson(AggrPartnerInfo& info, const JSON::Value& source) {
  // Tested before any look-up, so `info` is unchanged on false. kReadRecord drops that answer: in
  // a list, an element such as 5 still adds a default AggrPartnerInfo.
  if (!source.IsObject()) return false;
  ReadAbonentRef(source, L"Self", info.self);
  info.partnerAggrState = ReadStrictName<IntercomConnectionState>(source, L"PartnerAggrState");
  info.partnerAggrNetStatus = ReadStrictName<IntercomNetworkStatus>(source, L"PartnerAggrNetStatus");
  return true;
}

// The network state left in place is also FromJson's fallback, so it can outlive both a Reset and
// a following read without "NetworkState".
void DectPartnerInfo::Reset() {
  partnerInfo.Reset();
  selfIntercomState.Reset();
  partnerIntercomState.Reset();
}

void ToJson(const DectPartnerInfo& info, JSON::Value& target) {
  target.MakeObject();
  ToJson(info.partnerInfo, target.Item(L"PartnerInfo"));
  ToJson(info.selfIntercomState, target.Item(L"SelfIntercomState"));
  ToJson(info.partnerIntercomState, target.Item(L"PartnerIntercomState"));
  WriteName(target, L"NetworkState", info.networkState);
}

bool FromJson(DectPartnerInfo& info, const JSON::Value& source) {
  // The nested readers run even for a missing member, on an empty object, so they decide what
  // absence means.
  FromJson(info.partnerInfo, source.Get<JSON::Value>(L"PartnerInfo", JSON::Object()));
  FromJson(info.selfIntercomState, source.Get<JSON::Value>(L"SelfIntercomState", JSON::Object()));
  FromJson(info.partnerIntercomState, source.Get<JSON::Value>(L"PartnerIntercomState", JSON::Object()));
  // ReadName takes its fallback as a name, so the current value is turned into its name first.
  info.networkState =
      ReadName<IntercomNetworkStatus>(source, L"NetworkState", Vastrel::Core::ToName(info.networkState));
  return true;
}

void ToJson(const DectUnregistrationInfo& info, JSON::Value& target) {
  target.MakeObject();
  target.Item(L"UnitId").SetString(info.unitId);
  target.Item(L"ChannelNum").SetUInt32(info.channelNum);
}

// Both fields are assigned on every read; missing keys give an empty text and 0, never the values
// of an earlier read.
bool FromJson(DectUnregistrationInfo& info, const JSON::Value& source) {
  info.unitId = source.Get<std::wstring>(L"UnitId", std::wstring());
  info.channelNum = source.Get<uint32_t>(L"ChannelNum", 0);
  return true;
}

void ToJson(const DectRoamingParams& params, JSON::Value& target) {
  target.Clear();
  target.MakeObject();
  for (const Threshold& t : kThresholds) target.Item(t.key).SetUInt32(params.*t.member);
}

bool FromJson(DectRoamingParams& params, const JSON::Value& source) {
  // The cast wraps negative numbers modulo 2^32: -1 in the JSON is stored as 4294967295. Each read
  // assigns all fields in the table, a missing key giving 0.
  for (const Threshold& t : kThresholds) params.*t.member = static_cast<uint32_t>(source.Get<int32_t>(t.key, 0));
  return true;
}

void ToJson(const ProxyAbonentInfo& info, JSON::Value& target) {
  target.MakeObject();
  ToJson(info.info, target.Item(L"Info"));
  ToJson(info.icomState, target.Item(L"IcomState"));
  WriteName(target, L"NetStatus", info.netStatus);
  target.Item(L"IsIgnoringConnection").SetBool(info.isIgnoringConnection);
}

bool FromJson(ProxyAbonentInfo& info, const JSON::Value& source) {
  // Unlike in DectPartnerInfo, a missing cell or state skips its reader, so a reused record keeps
  // the earlier one.
  if (const JSON::Value* cell = source.FindItem(L"Info")) FromJson(info.info, *cell);
  if (const JSON::Value* state = source.FindItem(L"IcomState")) FromJson(info.icomState, *state);
  // The fallback is a fixed name here, so a missing "NetStatus" resets the field instead of
  // keeping it.
  info.netStatus = ReadName<IntercomNetworkStatus>(source, L"NetStatus", L"NetDisconnected");
  info.isIgnoringConnection = source.Get<bool>(L"IsIgnoringConnection", false);
  return true;
}

}  // namespace VastrelCommon

namespace Network::Vastrel {

// The leading :: in the body is required: inside Network::Vastrel, a plain Vastrel::Core would be
// looked up in Network::Vastrel. The overload stands in its record's namespace, where
// argument-dependent lookup finds it for kWriteRecord.
void ToJson(const DectUnitPresenceInfo& info, JSON::Value& target) {
  target.MakeObject();
  ::Vastrel::Core::WriteName(target, L"dect-unit-type", info.unitType);
  target.Item(L"dect-unit-id").SetString(info.unitId);
  target.Item(L"channel-num").SetUInt32(info.channelNum);
}

bool FromJson(DectUnitPresenceInfo& info, const JSON::Value& source) {
  // The fallback name matches the default of `unitType` in the struct; change the two together.
  info.unitType = ::Vastrel::Core::ReadName<VastrelCommon::DectCtrlType>(source, L"dect-unit-type", L"KV516");
  info.unitId = source.Get<std::wstring>(L"dect-unit-id", std::wstring());
  info.channelNum = source.Get<uint32_t>(L"channel-num", 0);
  return true;
}

}  // namespace Network::Vastrel
