#pragma once
// The abonent cell (VastrelCommon::AbonentCellInfo): how the server
// describes a partner of an abonent (who it is, its name, the cell's type
// and caps, its device type, its SIP status and the operating system of a
// desktop abonent), and the smaller pieces the conversation, partner and
// commutator records carry beside it: the SIP abonent record, the pair of
// special-ability sets and the page record of a panel's slot pages, with
// the names of their enumerations.
//
// The cell reader needs "Ref" and answers false without it (the rest of the
// record untouched); the other readers always answer true.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "vastrel_common/json/EnumNames.h"
#include "vastrel_common/json/IntercomAbonentRef.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

enum class AbonentCellType : int32_t { Regular = 0, Enforced = 1, PreAssigned = 2 };
// A name outside the table reads as WithControl (0).
enum class AbonentCellCaps : int32_t { WithControl = 0, WithoutControl = 1 };
using IntercomPartnerCaps = AbonentCellCaps;
// The desktop's operating system ("DesktopSystemName") is the core's.
using SystemName = Vastrel::Core::OsType;
// Value 0 has the empty text as its name.
enum class EConnectionSpecialAbility : int32_t {
  None = 0,
  EditInGain = 1,
  EditOutGain = 2,
  CallPreDefinedNumber = 3,
  OnAir = 4,
  OffAir = 5,
  HangUp = 6,
  CallAnyNumber = 7,
  AllowingOffPartner = 8,
  DialAdditionalNumber = 9,
  SetSpeakControlMode = 10,
};
enum class GroupVisualRepresentationType : int32_t {
  None = 0,
  Group = 1,
  MultiabonentReferenced = 2,
  HasReplicationMaster = 3,
  SelfReplicationMaster = 4,
};
enum class EIncomingConnectionIndication : int32_t { FlashingScreen = 0, FlashingIcon = 1, Off = 2 };
enum class CommutatorSlotType : int32_t { Source = 0, Destination = 1 };
using PageSlotType = CommutatorSlotType;

const cmn::EnumNameTable<AbonentCellType>& NameTableOf(AbonentCellType);
const cmn::EnumNameTable<AbonentCellCaps>& NameTableOf(AbonentCellCaps);
const cmn::EnumNameTable<EConnectionSpecialAbility>& NameTableOf(EConnectionSpecialAbility);
const cmn::EnumNameTable<GroupVisualRepresentationType>& NameTableOf(GroupVisualRepresentationType);
const cmn::EnumNameTable<EIncomingConnectionIndication>& NameTableOf(EIncomingConnectionIndication);
const cmn::EnumNameTable<CommutatorSlotType>& NameTableOf(CommutatorSlotType);

struct AbonentCellInfo {
  IntercomAbonentRef ref;                                                  // "Ref"
  std::wstring name;                                                       // "Name"
  AbonentCellType cellType = AbonentCellType::Regular;                     // "CellType", by name
  AbonentCellCaps caps = AbonentCellCaps::WithoutControl;                  // "Caps", by name
  Vastrel::Core::DeviceType devType = Vastrel::Core::DeviceType::None;     // "DevType", by name
  std::optional<SipStatus> sipStatus;                                      // "SipStatus", by name
  std::optional<Vastrel::Core::OsType> desktopSystem;                      // "DesktopSystemName", by name

  void Reset() { *this = AbonentCellInfo(); }
};
void ToJson(const AbonentCellInfo& cell, JSON::Value& target);
bool FromJson(AbonentCellInfo& cell, const JSON::Value& source);

struct SipAbonentInfo {
  std::wstring deviceId;                  // "DeviceId"
  std::wstring abonentId;                 // "AbonentId"
  std::wstring title;                     // "Title"
  SipStatus status = SipStatus::Disabled;  // "Status", by name
};
void ToJson(const SipAbonentInfo& info, JSON::Value& target);
bool FromJson(SipAbonentInfo& info, const JSON::Value& source);

// One slot page of a panel; "Number" is written as an unsigned number.
struct Kv5xxPageInfo {
  int32_t number = 0;  // "Number"
  std::wstring name;   // "Name"
};
void ToJson(const Kv5xxPageInfo& page, JSON::Value& target);
bool FromJson(Kv5xxPageInfo& page, const JSON::Value& source);

// Two sets of special abilities; the record that carries them says what
// each one means. JSON: an array of two arrays of names, an empty set
// written as [""].
struct ConnectionSpecialAbilities {
  std::set<EConnectionSpecialAbility> first;
  std::set<EConnectionSpecialAbility> second;

  bool Empty() const { return first.empty() && second.empty(); }
};
void ToJson(const ConnectionSpecialAbilities& abilities, JSON::Value& target);
// Names outside the table are skipped; a value that is no array leaves both
// sets empty.
void FromJson(ConnectionSpecialAbilities& abilities, const JSON::Value& source);

}  // namespace VastrelCommon
