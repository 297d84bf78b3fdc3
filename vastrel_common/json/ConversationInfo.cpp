/*
 * Turns conversation records and their group participants into JSON and back. Plain flags go
 * through one table that both directions loop over, while the other fields are handled one by one,
 * with enums carried as names. The writer leaves out optional parts that are not set; the reader
 * falls back to a default or leaves the member as it was, so it relies on a record fresh from its
 * constructor or Reset. Intercom states go out twice, in full and as a bare connect state, and the
 * reader picks one form for both ends together.
 */
#include "vastrel_common/json/ConversationInfo.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace VastrelCommon {
namespace {

using Vastrel::Core::ReadName;
using Vastrel::Core::WriteName;

// The flags of the record, written and read alike.
struct Flag {
  const wchar_t* key;
  // A pointer to member lets both loops reach the flag in whichever record they hold. Only plain
  // bool members fit; an optional or an enum needs its own line in ToJson and FromJson.
  bool ConversationInfo::*member;
};
// One row is enough to have a flag both written and read. The key text is what the peers see, so
// renaming a member must leave its string alone.
const Flag kFlags[] = {
    {L"CanEnterExtensionNumber", &ConversationInfo::canEnterExtensionNumber},
    {L"DoShowLastActiveAbonentInGroup", &ConversationInfo::doShowLastActiveAbonentInGroup},
    {L"IsDynamicConnection", &ConversationInfo::isDynamicConnection},
    {L"ConnectionAutoMuteEnabled", &ConversationInfo::connectionAutoMuteEnabled},
    {L"SelfAutoMuteState", &ConversationInfo::selfAutoMuteState},
    {L"IsSelfIgnoringConnection", &ConversationInfo::isSelfIgnoringConnection},
    {L"IsPartnerIgnoringConnection", &ConversationInfo::isPartnerIgnoringConnection},
    {L"MissedCallIndicationEnabled", &ConversationInfo::missedCallIndicationEnabled},
    {L"IncomingCallIndicationEnabled", &ConversationInfo::incomingCallIndicationEnabled},
    {L"ActiveConnectionIndicationEnabled", &ConversationInfo::activeConnectionIndicationEnabled},
    {L"PartnerSignalDependentStateIndication", &ConversationInfo::partnerSignalDependentStateIndication},
};

// The state a peer that knows only connect states means: that connect state
// under OffListenDialog with cycling state control.
IntercomState LegacyState(IntercomConnectionState connect) {
  // The fields below are set by hand instead of being left to the defaults of IntercomState, so a
  // change of those defaults does not shift what a legacy peer means.
  IntercomState legacy;
  legacy.connectState = connect;
  legacy.operationMode = IntercomOperationMode::OffListenDialog;
  legacy.tapMode = IntercomTapMode::TapAbonent;
  legacy.voxMode = IntercomVoxMode::ListenDialog;
  legacy.role = IntercomRole::Default;
  legacy.speakControlMode = IntercomSpeakControlMode::Unavailable;
  legacy.dialogMode = IntercomDialogMode::ListeningDialog;
  legacy.stateControlMode = IntercomStateControlMode::Cycle;
  return legacy;
}

}  // namespace

// The id goes out twice for a group: once inside this record and once beside it, written by the
// loop over the participants. On reading, the outer one becomes the map key and this one fills the
// member.
void ToJson(const GroupParticipantInfo& participant, JSON::Value& target) {
  target.MakeObject();
  target.Item(L"Id").SetString(participant.id);
  target.Item(L"DisplayName").SetString(participant.displayName);
  WriteName(target, L"DeviceType", participant.deviceType);
  target.Item(L"Enabled").SetBool(participant.enabled);
  WriteName(target, L"NetworkState", participant.networkState);
  ToJson(participant.icomState, target.Item(L"IcomState"));
  // Widening a float to double is exact, so the gain loses nothing by this step.
  target.Item(L"InGain").SetDouble(participant.inGain);
  target.Item(L"OutGain").SetDouble(participant.outGain);
  target.Item(L"HasSignal").SetBool(participant.hasSignal);
}

// The result is true on every return: a missing plain field takes the default named here, and a
// missing "IcomState" leaves through an exception. Waiting for false does not detect a bad
// participant.
bool FromJson(GroupParticipantInfo& participant, const JSON::Value& source) {
  participant.id = source.Get<std::wstring>(L"Id", std::wstring());
  participant.displayName = source.Get<std::wstring>(L"DisplayName", std::wstring());
  participant.deviceType = ReadName<Vastrel::Core::DeviceType>(source, L"DeviceType", L"None");
  participant.enabled = source.Get<bool>(L"Enabled", false);
  participant.networkState = ReadName<IntercomNetworkStatus>(source, L"NetworkState", L"NetDisconnected");
  FromJson(participant.icomState, source.At(L"IcomState"));
  // A participant without a gain reads as 0, while a conversation without one reads as 1.
  participant.inGain = source.Get<float>(L"InGain", 0.0f);
  participant.outGain = source.Get<float>(L"OutGain", 0.0f);
  participant.hasSignal = source.Get<bool>(L"HasSignal", false);
  return true;
}

void ToJson(const ConversationInfo& info, JSON::Value& target) {
  // Unset optional parts write no key at all, so a key left in the target from an earlier use
  // would otherwise pass for current data.
  target.Clear();
  target.MakeObject();
  ToJson(info.partnerInfo, target.Item(L"PartnerInfo"));
  WriteName(target, L"PartnerStatus", info.partnerStatus);
  target.Item(L"PartnerEnabled").SetBool(info.partnerEnabled);
  target.Item(L"InGain").SetDouble(info.inGain);
  target.Item(L"OutGain").SetDouble(info.outGain);
  if (info.pageSlot) SerializeIntercomSlot(*info.pageSlot, target.Item(L"PageSlot"));
  if (info.incomingConnectionIndication) {
    WriteName(target, L"IncomingConnectionIndication", *info.incomingConnectionIndication);
  }
  ToJson(info.selfIntercomState, target.Item(L"SelfIntercomState"));
  ToJson(info.partnerIntercomState, target.Item(L"PartnerIntercomState"));
  // Both names repeat the connect state held in the full states above, for peers that know nothing
  // else. The reader below turns to them only when one of the full states is missing.
  WriteName(target, L"SelfState", info.selfIntercomState.connectState);
  WriteName(target, L"PartnerState", info.partnerIntercomState.connectState);
  WriteName(target, L"SelfCallState", info.selfCallState);
  if (!info.specialAbilities.Empty()) ToJson(info.specialAbilities, target.Item(L"SelfSpecialAbilities"));
  WriteRecordArray(target.Item(L"SipNumbers"), info.sipNumbers,
                   [](JSON::Value& element, const SipNumberInfo& number) { number.Serialize(element); });
  target.Item(L"ConnectionId").SetString(info.connectionId);
  if (info.sipAbonent) ToJson(*info.sipAbonent, target.Item(L"SipAbonent"));
  if (info.telHybridState) WriteName(target, L"TelHybridState", *info.telHybridState);
  target.Item(L"PartnerAutoMuteState").SetBool(info.partnerAutoMuteState);
  target.Item(L"DoShowCallStateIndicator").SetBool(true);
  WriteName(target, L"GroupVisualRepresentationType", info.groupVisualRepresentationType);
  if (info.lastCalledNumber) ToJson(*info.lastCalledNumber, target.Item(L"LastCalledNumber"));
  target.Item(L"DynamicConnectionCreatorId").SetString(info.dynamicConnectionCreatorId);
  for (const Flag& flag : kFlags) target.Item(flag.key).SetBool(info.*flag.member);
  // An unset map writes no key and an empty map writes an empty array, so the other side can tell
  // a conversation without group data from a group without participants.
  if (info.groupParticipantsInfos) {
    JSON::Value& array = target.Item(L"GroupParticipantsInfos");
    array.MakeArray();
    for (const auto& [id, participant] : *info.groupParticipantsInfos) {
      // Append hands back the stored element, which is then filled in place.
      JSON::Value& element = array.Append(JSON::Value());
      element.Item(L"Id").SetString(id);
      ToJson(participant, element.Item(L"Info"));
    }
  }
}

bool FromJson(ConversationInfo& info, const JSON::Value& source) {
  const ConversationInfo defaults;
  info.partnerInfo.Reset();
  if (const JSON::Value* partner = FindMember(source, L"PartnerInfo")) FromJson(info.partnerInfo, *partner);
  info.partnerStatus = ReadName<IntercomNetworkStatus>(source, L"PartnerStatus", L"NetDisconnected");
  info.partnerEnabled = source.Get<bool>(L"PartnerEnabled", false);
  info.inGain = source.Get<float>(L"InGain", 1.0f);
  info.outGain = source.Get<float>(L"OutGain", 1.0f);
  if (const JSON::Value* slot = FindMember(source, L"PageSlot")) {
    // Starts from a default slot, so nothing of a slot read earlier mixes with the new one; an
    // absent key empties the member instead.
    info.pageSlot.emplace();
    if (!DeserializeIntercomSlot(*info.pageSlot, *slot)) return false;
  } else {
    info.pageSlot.reset();
  }
  // Only a present key touches this member. The same holds below for the special abilities, the
  // SIP abonent, the hybrid state, the last called number and the participants: in a record that
  // was not reset, old values would stay.
  if (FindMember(source, L"IncomingConnectionIndication") != nullptr) {
    info.incomingConnectionIndication =
        ReadName<EIncomingConnectionIndication>(source, L"IncomingConnectionIndication", L"");
  }
  info.doShowCallStateIndicator = source.Get<bool>(L"DoShowCallStateIndicator", true);

  const JSON::Value* selfState = FindMember(source, L"SelfIntercomState");
  const JSON::Value* partnerState = FindMember(source, L"PartnerIntercomState");
  // The full states count only as a pair. With "SelfIntercomState" present and
  // "PartnerIntercomState" missing, both ends come from the legacy names and the full self state
  // is ignored, so the two ends are always in the same form.
  if (selfState != nullptr && partnerState != nullptr) {
    FromJson(info.selfIntercomState, *selfState);
    FromJson(info.partnerIntercomState, *partnerState);
  } else {
    // A peer that sends neither form ends up with both ends Off.
    info.selfIntercomState.Assign(LegacyState(ReadName<IntercomConnectionState>(source, L"SelfState", L"Off")));
    info.partnerIntercomState.Assign(LegacyState(ReadName<IntercomConnectionState>(source, L"PartnerState", L"Off")));
  }
  info.selfCallState = ReadName<IntercomCallState>(source, L"SelfCallState", L"Initial");
  if (const JSON::Value* abilities = FindMember(source, L"SpecialAbilities")) FromJson(info.specialAbilities, *abilities);

  info.sipNumbers.clear();
  if (const JSON::Value* numbers = FindMember(source, L"SipNumbers")) {
    // Thrown here so that a wrong type ends the read as an access error and not as a false result.
    // The old numbers are already gone by then.
    if (!numbers->IsArray()) throw JSON::Exception("access array[] size for non-array object");
    for (const JSON::Value& element : numbers->GetElements()) {
      // The entry is added before it is read, so the list keeps one entry per array element, in
      // the same order.
      info.sipNumbers.emplace_back();
      info.sipNumbers.back().Deserialize(element);
    }
  }
  info.connectionId = source.Get<std::wstring>(L"ConnectionId", std::wstring());
  if (const JSON::Value* sip = FindMember(source, L"SipAbonent")) {
    // Read into a local first: when it fails, the record keeps the SIP abonent it had.
    SipAbonentInfo read;
    if (!FromJson(read, *sip)) return false;
    info.sipAbonent = read;
  }
  if (FindMember(source, L"TelHybridState") != nullptr) {
    info.telHybridState = ReadName<TelHybridState>(source, L"TelHybridState", L"OffAir");
  }
  info.partnerAutoMuteState = source.Get<bool>(L"PartnerAutoMuteState", false);
  // The fallback is the name of the member's present value, so a missing key changes nothing; in a
  // reset record that is None.
  info.groupVisualRepresentationType = ReadName<GroupVisualRepresentationType>(
      source, L"GroupVisualRepresentationType", Vastrel::Core::ToName(info.groupVisualRepresentationType));
  if (const JSON::Value* called = FindMember(source, L"LastCalledNumber")) {
    info.lastCalledNumber.emplace();
    FromJson(*info.lastCalledNumber, *called);
  }
  info.dynamicConnectionCreatorId = source.Get<std::wstring>(L"DynamicConnectionCreatorId", std::wstring());
  // A missing key takes the value of a freshly made record: true for the missed call, incoming
  // call and active connection indications, false for the other eight flags.
  for (const Flag& flag : kFlags) info.*flag.member = source.Get<bool>(flag.key, defaults.*flag.member);

  if (const JSON::Value* participants = FindMember(source, L"GroupParticipantsInfos")) {
    // The map is set as soon as the key is there, even when its value is no array or when every
    // element is skipped.
    info.groupParticipantsInfos.emplace();
    if (participants->IsArray()) {
      for (const JSON::Value& element : participants->GetElements()) {
        const JSON::Value* id = FindMember(element, L"Id");
        const JSON::Value* participant = FindMember(element, L"Info");
        if (id == nullptr || !id->IsString() || participant == nullptr || !participant->IsObject()) continue;
        // The first element with an id wins. Ids a, b, a give two entries, and the third element
        // is skipped before it is parsed, so its "Info" cannot raise for a missing "IcomState".
        if (info.groupParticipantsInfos->count(id->AsWString()) != 0) continue;
        GroupParticipantInfo read;
        FromJson(read, *participant);
        info.groupParticipantsInfos->emplace(id->AsWString(), std::move(read));
      }
    }
  }
  return true;
}

}  // namespace VastrelCommon
