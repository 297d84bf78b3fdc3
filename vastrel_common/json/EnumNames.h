#pragma once
// The enumerations that the application message set carries by name, each
// with its name table (cmn::EnumNameTable, found by argument-dependent
// lookup as NameTableOf, see vastrel_core/json/CoreJson.h for ToName,
// FromName, TryFromName and the JSON helpers over them), the named lookups
// that the messages and records call, the two speak-state helpers, the
// readers of unsigned integer lists and the numbered keys.
//
// Every table is built once on first use and only read afterwards. A value
// without a name gives the empty text; a name outside a table gives 0,
// compared as exact, case-sensitive text. AbonentType also reads the second
// name "GatewayChannel" as Abonent; it is never written.
//
// Thread affinity: none; every function may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EnumNameTable.h"
#include "vastrel_core/json/CoreEnums.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

enum class AbonentType : int32_t { Abonent = 0, Group = 1 };

// Bit 0 listens, bit 1 speaks.
enum class IntercomConnectionState : uint8_t {
  Off = 0,
  Listen = 1,
  Speak = 2,
  Dialog = 3,
  Tap = 4,
  Disabled = 240,
};

enum class IntercomNetworkStatus : int32_t { NetDisconnected = 0, NetConnected = 1 };

enum class DectCtrlType : int32_t { KV516 = 0, KV516N = 1, KV516N2 = 2 };

enum class Kv514BoardType : int32_t { None = 0, AES = 1, Analog = 2, Dante = 3, Dante_Ex = 4, DECT = 5, MIC = 6 };

enum class IntercomRole : uint64_t {
  Default = 0,
  Master = 1,
  Program = 2,
  ReplicationMaster = 3,
  TelephoneHybridAir = 4,
  Assistant = 5,
  Reporter = 6,
  InGroupSource = 7,
  InGroupDestination = 8,
  InGroupExternal = 9,
  InGroupOut = 10,
  InGroupMaster = 11,
};

enum class IntercomCommutationType : int32_t { Admin = 0, Intercom = 1 };

// Numbered from 0, one lower than the same names of IntercomSlotType; the
// two are never converted into each other.
enum class EFreeChannelSlotType : int32_t { Temporary = 0, Permanent = 1, Invisible = 2 };

enum class IntercomSlotType : int32_t { Slot = 0, Temporary = 1, Permanent = 2, Invisible = 3 };
using SlotType = IntercomSlotType;

enum class DectRegistrationMode : int32_t { Roaming = 0, Direct = 1, Unknown = 2 };

enum class Kv514MicBoardGainAdjustingMode : int32_t { ImmediateGainUpdate = 0, ZeroCrossingGainUpdate = 1 };

enum class SipCallState : int32_t {
  NONE = 0,
  CALLING = 1,
  INCOMING = 2,
  EARLY = 3,
  CONNECTING = 4,
  CONFIRMED = 5,
  DISCONNECTED = 6,
};

enum class SipStatus : int32_t { Disabled = 0, SipRegError = 1, Online = 2, Connecting = 3, Conversation = 4 };

// The IPv6 variants are the IPv4 value plus 128.
enum class SipTransportType : int32_t {
  UNSPECIFIED = 0,
  UDP = 1,
  TCP = 2,
  TLS = 3,
  UDP6 = 129,
  TCP6 = 130,
  TLS6 = 131,
};

enum class IntercomCallState : uint8_t {
  Initial = 0,
  OutgoingCall = 1,
  IncomingCall = 2,
  NoAnswer = 3,
  MissedCall = 4,
  Dialog = 5,
};

enum class IntercomDialogMode : int32_t { ListeningDialog = 0, TappingDialog = 1 };

// The telephone hybrid's state ("TelHybridState" of a conversation,
// "HybridOnAirState" of "sip-hybrid-on-air-state").
enum class TelHybridState : int32_t { OnAir = 0, OffAir = 1 };
using HybridOnAirState = TelHybridState;

enum class TrunkOperationMode : int32_t { Conference = 0, Proxy = 1 };

enum class TrunkRole : int32_t { Master = 0, Partner = 1, Unknown = 2 };

enum class IntercomConnectionType : int32_t { PartnerConnection = 0, GroupConnection = 1 };

// Settings of panels and windows that nothing in these programs sends or
// stores yet; their names are kept with the others.
enum class PageSwitchingMode : int32_t { Cycle = 0, Shift = 1, Combined = 2 };
enum class Kv5xxIsolatedPageMode : int32_t {
  None = 0,
  SwitchSelfConnectionStateToDefault = 1,
  SwitchPartnerIgnoringStateInConnections = 2,
};
enum class WindowBehavior : int32_t { Ordinary = 0, Modal = 1, StaysOnTop = 2 };

const cmn::EnumNameTable<AbonentType>& NameTableOf(AbonentType);
const cmn::EnumNameTable<IntercomConnectionState>& NameTableOf(IntercomConnectionState);
const cmn::EnumNameTable<IntercomNetworkStatus>& NameTableOf(IntercomNetworkStatus);
const cmn::EnumNameTable<DectCtrlType>& NameTableOf(DectCtrlType);
const cmn::EnumNameTable<Kv514BoardType>& NameTableOf(Kv514BoardType);
// The table alone; the intercom-state reader also takes "InGroupReturn".
const cmn::EnumNameTable<IntercomRole>& NameTableOf(IntercomRole);
const cmn::EnumNameTable<IntercomCommutationType>& NameTableOf(IntercomCommutationType);
const cmn::EnumNameTable<EFreeChannelSlotType>& NameTableOf(EFreeChannelSlotType);
const cmn::EnumNameTable<IntercomSlotType>& NameTableOf(IntercomSlotType);
const cmn::EnumNameTable<DectRegistrationMode>& NameTableOf(DectRegistrationMode);
const cmn::EnumNameTable<Kv514MicBoardGainAdjustingMode>& NameTableOf(Kv514MicBoardGainAdjustingMode);
const cmn::EnumNameTable<SipCallState>& NameTableOf(SipCallState);
const cmn::EnumNameTable<SipStatus>& NameTableOf(SipStatus);
const cmn::EnumNameTable<SipTransportType>& NameTableOf(SipTransportType);
const cmn::EnumNameTable<IntercomCallState>& NameTableOf(IntercomCallState);
const cmn::EnumNameTable<IntercomDialogMode>& NameTableOf(IntercomDialogMode);
const cmn::EnumNameTable<TelHybridState>& NameTableOf(TelHybridState);
const cmn::EnumNameTable<TrunkOperationMode>& NameTableOf(TrunkOperationMode);
const cmn::EnumNameTable<TrunkRole>& NameTableOf(TrunkRole);
const cmn::EnumNameTable<IntercomConnectionType>& NameTableOf(IntercomConnectionType);
const cmn::EnumNameTable<PageSwitchingMode>& NameTableOf(PageSwitchingMode);
const cmn::EnumNameTable<Kv5xxIsolatedPageMode>& NameTableOf(Kv5xxIsolatedPageMode);
const cmn::EnumNameTable<WindowBehavior>& NameTableOf(WindowBehavior);

// Named lookups.
const std::wstring& AbonentTypeToStr(AbonentType type);
AbonentType StrToAbonentType(std::wstring_view name);
const std::wstring& IntercomConnectionStateToStr(IntercomConnectionState state);
IntercomConnectionState StrToIntercomConnectionState(std::wstring_view name);
const std::wstring& IntercomNetworkStatusToStr(IntercomNetworkStatus status);
IntercomNetworkStatus StrToIntercomNetworkStatus(std::wstring_view name);
const std::wstring& DectCtrlTypeToStr(DectCtrlType type);
DectCtrlType StrToDectCtrlType(std::wstring_view name);
const std::wstring& Kv514BoardTypeToStr(Kv514BoardType type);
Kv514BoardType StrToKv514BoardType(std::wstring_view name);

// Slot types: the value of a name, or nothing for any other text.
std::optional<IntercomSlotType> StrToSlotType(std::wstring_view name);
const std::wstring& IntercomCommutationTypeToStr(IntercomCommutationType type);
const std::wstring& FreeChannelSlotTypeToStr(EFreeChannelSlotType type);

// DECT registration and KV514 microphone-board gain modes; a name outside
// the table reads as 0, the optional form as nothing.
std::wstring DectRegistrationModeToStr(DectRegistrationMode mode);
DectRegistrationMode StrToDectRegistrationMode(std::wstring_view name);
std::optional<DectRegistrationMode> StrToDectRegistrationModeOpt(const std::optional<std::wstring>& name);
std::wstring Kv514MicBoardGainAdjustingModeToStr(Kv514MicBoardGainAdjustingMode mode);
Kv514MicBoardGainAdjustingMode StrToKv514MicBoardGainAdjustingMode(std::wstring_view name);

// True for Speak and Dialog (the speak bit).
bool IsSpeakState(IntercomConnectionState state);
// Speak gives Off, Dialog gives Listen, every other state is returned as it is.
IntercomConnectionState RemoveSpeakState(IntercomConnectionState state);

// Empties `list` and appends every element of the array `array`, each read as
// an unsigned 32-bit integer. False when `array` is not an array or an
// element is not an integer that fits 32 unsigned bits; the list then holds
// the elements before the failing one. Never throws.
bool ReadUInt32Array(const JSON::Value& array, std::vector<uint32_t>& list);
// The same for the member `key` of `object`: a missing key (or `object` not
// being an object) gives false and an empty list.
bool GetUInt32Array(const JSON::Value& object, std::wstring_view key, std::vector<uint32_t>& list);
// Makes `key` of `object` an array of the values as unsigned 32-bit integers.
void SetUInt32Array(JSON::Value& object, const wchar_t* key, const std::vector<uint32_t>& list);

// The prefix followed by the decimal index ("sip-dom-" and 12 give sip-dom-12).
std::wstring MakeIndexedKey(std::wstring_view prefix, uint32_t index);

namespace Ui {

// The languages of the user interface by code: 0 "en", 1 "ru".
#include "vastrel_common/json/UiLanguageEnum.inc"
const cmn::EnumNameTable<UiLanguage>& NameTableOf(UiLanguage);

// The panel's device class ("device-5xx-class" of "login"); default text empty.
#include "vastrel_common/json/Kv5xxDeviceClassEnum.inc"
const cmn::EnumNameTable<Kv5xxDeviceClass>& NameTableOf(Kv5xxDeviceClass);

}  // namespace Ui

// The code of a language (empty for a value without one); an absent or
// unknown code gives no language.
const std::wstring& UiLanguageToStr(Ui::UiLanguage language);
std::optional<Ui::UiLanguage> StrToUiLanguage(const std::optional<std::wstring>& code);

}  // namespace VastrelCommon
