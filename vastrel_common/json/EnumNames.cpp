/*
 * Ties enum values to the texts that stand for them and offers small helpers for number arrays and
 * indexed keys in JSON. Each NameTableOf overload owns one table for one enum, built on the first
 * call and kept until the program ends. The conversion functions pick the overload by the type of
 * their argument and leave the lookup to the table. A new enumerator needs an entry in its table
 * before it has a text here.
 */
#include "vastrel_common/json/EnumNames.h"

#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"

namespace VastrelCommon {

// The parameter has no name because its value is not used; its type alone selects the overload.
// That is why the functions that start from a text can pass an empty AbonentType{}.
const cmn::EnumNameTable<AbonentType>& NameTableOf(AbonentType) {
  // This table is built with WithAliases because Abonent goes by two texts, "Abonent" and
  // "GatewayChannel", while Group has one.
  static const auto table = cmn::EnumNameTable<AbonentType>::WithAliases({
      {AbonentType::Abonent, {L"Abonent", L"GatewayChannel"}},
      {AbonentType::Group, {L"Group"}},
  });
  return table;
}

const cmn::EnumNameTable<IntercomConnectionState>& NameTableOf(IntercomConnectionState) {
  using S = IntercomConnectionState;
  // A local static is initialised once, even when several threads make the first call together, so
  // the table needs no lock while it is built.
  static const cmn::EnumNameTable<S> table({
      {S::Off, L"Off"},
      {S::Listen, L"Listen"},
      {S::Speak, L"Speak"},
      {S::Dialog, L"Dialog"},
      {S::Tap, L"Tap"},
      {S::Disabled, L"Disabled"},
  });
  return table;
}

const cmn::EnumNameTable<IntercomNetworkStatus>& NameTableOf(IntercomNetworkStatus) {
  static const cmn::EnumNameTable<IntercomNetworkStatus> table({
      {IntercomNetworkStatus::NetDisconnected, L"NetDisconnected"},
      {IntercomNetworkStatus::NetConnected, L"NetConnected"},
  });
  return table;
}

const cmn::EnumNameTable<DectCtrlType>& NameTableOf(DectCtrlType) {
  static const cmn::EnumNameTable<DectCtrlType> table({
      {DectCtrlType::KV516, L"KV516"},
      {DectCtrlType::KV516N, L"KV516N"},
      {DectCtrlType::KV516N2, L"KV516N2"},
  });
  return table;
}

// The texts are separate literals, so renaming an enumerator leaves its text unchanged, while
// editing a literal changes what other readers of that text must accept.
const cmn::EnumNameTable<Kv514BoardType>& NameTableOf(Kv514BoardType) {
  using B = Kv514BoardType;
  static const cmn::EnumNameTable<B> table({
      {B::None, L"None"},
      {B::AES, L"AES"},
      {B::Analog, L"Analog"},
      {B::Dante, L"Dante"},
      {B::Dante_Ex, L"Dante_Ex"},
      {B::DECT, L"DECT"},
      {B::MIC, L"MIC"},
  });
  return table;
}

// No conversion function below wraps this table, so code that needs a role's text goes through
// NameTableOf itself. The same holds for the SIP, call, trunk and page enums.
const cmn::EnumNameTable<IntercomRole>& NameTableOf(IntercomRole) {
  using R = IntercomRole;
  static const cmn::EnumNameTable<R> table({
      {R::Default, L"Default"},
      {R::Master, L"Master"},
      {R::Program, L"Program"},
      {R::ReplicationMaster, L"ReplicationMaster"},
      {R::TelephoneHybridAir, L"TelephoneHybridAir"},
      {R::Assistant, L"Assistant"},
      {R::Reporter, L"Reporter"},
      {R::InGroupSource, L"InGroupSource"},
      {R::InGroupDestination, L"InGroupDestination"},
      {R::InGroupExternal, L"InGroupExternal"},
      {R::InGroupOut, L"InGroupOut"},
      {R::InGroupMaster, L"InGroupMaster"},
  });
  return table;
}

const cmn::EnumNameTable<IntercomCommutationType>& NameTableOf(IntercomCommutationType) {
  static const cmn::EnumNameTable<IntercomCommutationType> table({
      {IntercomCommutationType::Admin, L"Admin"},
      {IntercomCommutationType::Intercom, L"Intercom"},
  });
  return table;
}

// These three texts also appear in the IntercomSlotType table, so a text written by
// FreeChannelSlotTypeToStr can be read by StrToSlotType. "Permanent" then comes back as
// IntercomSlotType::Permanent, a value of a different enum. Keep the shared texts equal in both
// tables.
const cmn::EnumNameTable<EFreeChannelSlotType>& NameTableOf(EFreeChannelSlotType) {
  static const cmn::EnumNameTable<EFreeChannelSlotType> table({
      {EFreeChannelSlotType::Temporary, L"Temporary"},
      {EFreeChannelSlotType::Permanent, L"Permanent"},
      {EFreeChannelSlotType::Invisible, L"Invisible"},
  });
  return table;
}

// "Slot" is the one text here that the EFreeChannelSlotType table lacks.
const cmn::EnumNameTable<IntercomSlotType>& NameTableOf(IntercomSlotType) {
  static const cmn::EnumNameTable<IntercomSlotType> table({
      {IntercomSlotType::Slot, L"Slot"},
      {IntercomSlotType::Temporary, L"Temporary"},
      {IntercomSlotType::Permanent, L"Permanent"},
      {IntercomSlotType::Invisible, L"Invisible"},
  });
  return table;
}

// Unknown is an ordinary entry: the text "Unknown" reads as a value, which is not the same as
// having no value in StrToDectRegistrationModeOpt.
const cmn::EnumNameTable<DectRegistrationMode>& NameTableOf(DectRegistrationMode) {
  static const cmn::EnumNameTable<DectRegistrationMode> table({
      {DectRegistrationMode::Roaming, L"Roaming"},
      {DectRegistrationMode::Direct, L"Direct"},
      {DectRegistrationMode::Unknown, L"Unknown"},
  });
  return table;
}

const cmn::EnumNameTable<Kv514MicBoardGainAdjustingMode>& NameTableOf(Kv514MicBoardGainAdjustingMode) {
  static const cmn::EnumNameTable<Kv514MicBoardGainAdjustingMode> table({
      {Kv514MicBoardGainAdjustingMode::ImmediateGainUpdate, L"ImmediateGainUpdate"},
      {Kv514MicBoardGainAdjustingMode::ZeroCrossingGainUpdate, L"ZeroCrossingGainUpdate"},
  });
  return table;
}

// The texts here are in capitals, as are the enumerators, unlike those of SipStatus below.
const cmn::EnumNameTable<SipCallState>& NameTableOf(SipCallState) {
  using S = SipCallState;
  static const cmn::EnumNameTable<S> table({
      {S::NONE, L"NONE"},
      {S::CALLING, L"CALLING"},
      {S::INCOMING, L"INCOMING"},
      {S::EARLY, L"EARLY"},
      {S::CONNECTING, L"CONNECTING"},
      {S::CONFIRMED, L"CONFIRMED"},
      {S::DISCONNECTED, L"DISCONNECTED"},
  });
  return table;
}

// "Disabled" is also a text of IntercomConnectionState. Tables are kept per enum, so the enum
// asked for decides which value the text gives.
const cmn::EnumNameTable<SipStatus>& NameTableOf(SipStatus) {
  using S = SipStatus;
  static const cmn::EnumNameTable<S> table({
      {S::Disabled, L"Disabled"},
      {S::SipRegError, L"SipRegError"},
      {S::Online, L"Online"},
      {S::Connecting, L"Connecting"},
      {S::Conversation, L"Conversation"},
  });
  return table;
}

const cmn::EnumNameTable<SipTransportType>& NameTableOf(SipTransportType) {
  using T = SipTransportType;
  static const cmn::EnumNameTable<T> table({
      {T::UNSPECIFIED, L"UNSPECIFIED"},
      {T::UDP, L"UDP"},
      {T::TCP, L"TCP"},
      {T::TLS, L"TLS"},
      {T::UDP6, L"UDP6"},
      {T::TCP6, L"TCP6"},
      {T::TLS6, L"TLS6"},
  });
  return table;
}

// "Dialog" is a call state here and a connection state in the IntercomConnectionState table; a
// text alone does not tell which one is meant.
const cmn::EnumNameTable<IntercomCallState>& NameTableOf(IntercomCallState) {
  using S = IntercomCallState;
  static const cmn::EnumNameTable<S> table({
      {S::Initial, L"Initial"},
      {S::OutgoingCall, L"OutgoingCall"},
      {S::IncomingCall, L"IncomingCall"},
      {S::NoAnswer, L"NoAnswer"},
      {S::MissedCall, L"MissedCall"},
      {S::Dialog, L"Dialog"},
  });
  return table;
}

const cmn::EnumNameTable<IntercomDialogMode>& NameTableOf(IntercomDialogMode) {
  static const cmn::EnumNameTable<IntercomDialogMode> table({
      {IntercomDialogMode::ListeningDialog, L"ListeningDialog"},
      {IntercomDialogMode::TappingDialog, L"TappingDialog"},
  });
  return table;
}

const cmn::EnumNameTable<TelHybridState>& NameTableOf(TelHybridState) {
  static const cmn::EnumNameTable<TelHybridState> table({
      {TelHybridState::OnAir, L"OnAir"},
      {TelHybridState::OffAir, L"OffAir"},
  });
  return table;
}

const cmn::EnumNameTable<TrunkOperationMode>& NameTableOf(TrunkOperationMode) {
  static const cmn::EnumNameTable<TrunkOperationMode> table({
      {TrunkOperationMode::Conference, L"Conference"},
      {TrunkOperationMode::Proxy, L"Proxy"},
  });
  return table;
}

// As with the DECT registration mode, Unknown has a text of its own and can be written out like
// the other roles.
const cmn::EnumNameTable<TrunkRole>& NameTableOf(TrunkRole) {
  static const cmn::EnumNameTable<TrunkRole> table({
      {TrunkRole::Master, L"Master"},
      {TrunkRole::Partner, L"Partner"},
      {TrunkRole::Unknown, L"Unknown"},
  });
  return table;
}

const cmn::EnumNameTable<IntercomConnectionType>& NameTableOf(IntercomConnectionType) {
  static const cmn::EnumNameTable<IntercomConnectionType> table({
      {IntercomConnectionType::PartnerConnection, L"PartnerConnection"},
      {IntercomConnectionType::GroupConnection, L"GroupConnection"},
  });
  return table;
}

const cmn::EnumNameTable<PageSwitchingMode>& NameTableOf(PageSwitchingMode) {
  static const cmn::EnumNameTable<PageSwitchingMode> table({
      {PageSwitchingMode::Cycle, L"Cycle"},
      {PageSwitchingMode::Shift, L"Shift"},
      {PageSwitchingMode::Combined, L"Combined"},
  });
  return table;
}

// None is a named mode with the text "None", not the absence of a mode.
const cmn::EnumNameTable<Kv5xxIsolatedPageMode>& NameTableOf(Kv5xxIsolatedPageMode) {
  using M = Kv5xxIsolatedPageMode;
  static const cmn::EnumNameTable<M> table({
      {M::None, L"None"},
      {M::SwitchSelfConnectionStateToDefault, L"SwitchSelfConnectionStateToDefault"},
      {M::SwitchPartnerIgnoringStateInConnections, L"SwitchPartnerIgnoringStateInConnections"},
  });
  return table;
}

const cmn::EnumNameTable<WindowBehavior>& NameTableOf(WindowBehavior) {
  static const cmn::EnumNameTable<WindowBehavior> table({
      {WindowBehavior::Ordinary, L"Ordinary"},
      {WindowBehavior::Modal, L"Modal"},
      {WindowBehavior::StaysOnTop, L"StaysOnTop"},
  });
  return table;
}

const std::wstring& AbonentTypeToStr(AbonentType type) { return NameTableOf(type).ToName(type); }
AbonentType StrToAbonentType(std::wstring_view name) { return NameTableOf(AbonentType{}).FromName(name); }
const std::wstring& IntercomConnectionStateToStr(IntercomConnectionState state) {
  return NameTableOf(state).ToName(state);
}
IntercomConnectionState StrToIntercomConnectionState(std::wstring_view name) {
  return NameTableOf(IntercomConnectionState{}).FromName(name);
}
const std::wstring& IntercomNetworkStatusToStr(IntercomNetworkStatus status) {
  return NameTableOf(status).ToName(status);
}
IntercomNetworkStatus StrToIntercomNetworkStatus(std::wstring_view name) {
  return NameTableOf(IntercomNetworkStatus{}).FromName(name);
}
const std::wstring& DectCtrlTypeToStr(DectCtrlType type) { return NameTableOf(type).ToName(type); }
DectCtrlType StrToDectCtrlType(std::wstring_view name) { return NameTableOf(DectCtrlType{}).FromName(name); }
const std::wstring& Kv514BoardTypeToStr(Kv514BoardType type) { return NameTableOf(type).ToName(type); }
Kv514BoardType StrToKv514BoardType(std::wstring_view name) { return NameTableOf(Kv514BoardType{}).FromName(name); }

// Returns an optional, so a caller can tell a text without a slot type from a real one, which the
// plain enum result of StrToAbonentType has no room for.
std::optional<IntercomSlotType> StrToSlotType(std::wstring_view name) {
  return NameTableOf(IntercomSlotType{}).TryFromName(name);
}
const std::wstring& IntercomCommutationTypeToStr(IntercomCommutationType type) {
  return NameTableOf(type).ToName(type);
}
const std::wstring& FreeChannelSlotTypeToStr(EFreeChannelSlotType type) { return NameTableOf(type).ToName(type); }

// Returns a copy, which the caller may keep or change, where AbonentTypeToStr and its like return
// a reference.
std::wstring DectRegistrationModeToStr(DectRegistrationMode mode) { return NameTableOf(mode).ToName(mode); }
DectRegistrationMode StrToDectRegistrationMode(std::wstring_view name) {
  return NameTableOf(DectRegistrationMode{}).FromName(name);
}
// Takes an optional text, so a JSON member that may be absent can be passed on without a test by
// the caller.
std::optional<DectRegistrationMode> StrToDectRegistrationModeOpt(const std::optional<std::wstring>& name) {
  return NameTableOf(DectRegistrationMode{}).FindOptional(name);
}
std::wstring Kv514MicBoardGainAdjustingModeToStr(Kv514MicBoardGainAdjustingMode mode) {
  return NameTableOf(mode).ToName(mode);
}
Kv514MicBoardGainAdjustingMode StrToKv514MicBoardGainAdjustingMode(std::wstring_view name) {
  return NameTableOf(Kv514MicBoardGainAdjustingMode{}).FromName(name);
}

// Looks at the bit with value 2 in the enum's number: 3 gives true and 4 gives false. The answer
// depends on how the enum is numbered, so renumbering the states changes it.
bool IsSpeakState(IntercomConnectionState state) { return (static_cast<uint8_t>(state) & 2u) != 0; }

// Takes away the speaking half of a state: Speak alone leaves Off, and Dialog leaves Listen. Other
// states, Tap and Disabled among them, come back as they are, so a second call changes nothing
// more.
IntercomConnectionState RemoveSpeakState(IntercomConnectionState state) {
  switch (state) {
    case IntercomConnectionState::Speak:
      return IntercomConnectionState::Off;
    case IntercomConnectionState::Dialog:
      return IntercomConnectionState::Listen;
    default:
      return state;
  }
}

bool ReadUInt32Array(const JSON::Value& array, std::vector<uint32_t>& list) {
  // Cleared before the first test, so old numbers do not survive a failed read.
  list.clear();
  if (!array.IsArray()) return false;
  try {
    // When AsUInt32 throws, the numbers read before it stay in the list: a failure on the third
    // element returns false with two numbers held. Callers must go by the result, not by the size
    // of the list.
    for (const JSON::Value& element : array.GetElements()) list.push_back(element.AsUInt32());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// An empty array gives true and a missing key gives false, both with an empty list, so the result
// is what tells them apart.
bool GetUInt32Array(const JSON::Value& object, std::wstring_view key, std::vector<uint32_t>& list) {
  list.clear();
  if (!object.IsObject()) return false;
  const JSON::Value* member = object.FindItem(key);
  // The null test must stand first, since the right side dereferences the pointer.
  return member != nullptr && ReadUInt32Array(*member, list);
}

void SetUInt32Array(JSON::Value& object, const wchar_t* key, const std::vector<uint32_t>& list) {
  JSON::Value& array = object.Item(key);
  // Drops what the key held before, so the array has just the new numbers. An empty list still
  // leaves an empty array under the key, which GetUInt32Array reads back as true.
  array.Clear();
  array.MakeArray();
  for (uint32_t value : list) array.Append(JSON::Value()).SetUInt32(value);
}

// Forwards to the core function, so that keys built here and in the core messages share one
// format.
std::wstring MakeIndexedKey(std::wstring_view prefix, uint32_t index) {
  return Vastrel::Core::MakeIndexedKey(prefix, index);
}

namespace Ui {

// The texts are the short codes "en" and "ru", not the enumerator names en_US and ru_RU, so a text
// made from the enumerator name would not match an entry.
const cmn::EnumNameTable<UiLanguage>& NameTableOf(UiLanguage) {
  static const cmn::EnumNameTable<UiLanguage> table({{UiLanguage::en_US, L"en"}, {UiLanguage::ru_RU, L"ru"}});
  return table;
}

// GetAvailableRtpCodecs treats a panel differently by this class: Hardware is held to PCM16Fixed,
// while Emulator can gain more codecs.
const cmn::EnumNameTable<Kv5xxDeviceClass>& NameTableOf(Kv5xxDeviceClass) {
  static const cmn::EnumNameTable<Kv5xxDeviceClass> table({
      {Kv5xxDeviceClass::Hardware, L"Hardware"},
      {Kv5xxDeviceClass::Emulator, L"Emulator"},
  });
  return table;
}

}  // namespace Ui

// The Ui tables sit in the nested namespace with their enums, hence the Ui:: in front of the call.
const std::wstring& UiLanguageToStr(Ui::UiLanguage language) { return Ui::NameTableOf(language).ToName(language); }
std::optional<Ui::UiLanguage> StrToUiLanguage(const std::optional<std::wstring>& code) {
  return Ui::NameTableOf(Ui::UiLanguage{}).FindOptional(code);
}

}  // namespace VastrelCommon
