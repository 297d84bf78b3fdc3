/*
 * Turns the abonent cell and its companion records into JSON and back. Each writer gives its
 * target a shape, object or array, and then fills it; the readers take members by key with a
 * default, or by position for the ability sets, so a missing part leaves a defined value.
 * Enumerations travel as names, listed in the NameTableOf tables. The keys and names are the wire
 * format: one changed in a writer must change in its reader as well.
 */
#include "vastrel_common/json/AbonentCell.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace VastrelCommon {
namespace {

using Vastrel::Core::ReadName;
using Vastrel::Core::WriteName;

void WriteAbilitySet(const std::set<EConnectionSpecialAbility>& set, JSON::Value& target) {
  target.MakeArray();
  if (set.empty()) {
    target.Append(JSON::Value()).SetString(Vastrel::Core::ToName(EConnectionSpecialAbility::None));
    return;
  }
  for (EConnectionSpecialAbility ability : set) target.Append(JSON::Value()).SetString(Vastrel::Core::ToName(ability));
}

// Adds to what the set already holds, so the caller clears it first. Repeated names fall together:
// ["OnAir", "OnAir", "HangUp"] adds two abilities.
void ReadAbilitySet(const JSON::Value& source, std::set<EConnectionSpecialAbility>& set) {
  std::vector<std::wstring> names;
  source.ReadWStringArray(names);
  for (const std::wstring& name : names) {
    if (const auto ability = Vastrel::Core::TryFromName<EConnectionSpecialAbility>(name)) set.insert(*ability);
  }
}

}  // namespace

// The parameter only selects the overload by its type; its value is not used. The table is built
// at the first call and lives until the program ends, so callers may keep the reference. The
// overloads below work the same way.
const cmn::EnumNameTable<AbonentCellType>& NameTableOf(AbonentCellType) {
  static const cmn::EnumNameTable<AbonentCellType> table({
      {AbonentCellType::Regular, L"Regular"},
      {AbonentCellType::Enforced, L"Enforced"},
      {AbonentCellType::PreAssigned, L"PreAssigned"},
  });
  return table;
}

const cmn::EnumNameTable<AbonentCellCaps>& NameTableOf(AbonentCellCaps) {
  static const cmn::EnumNameTable<AbonentCellCaps> table({
      {AbonentCellCaps::WithoutControl, L"WithoutControl"},
      {AbonentCellCaps::WithControl, L"WithControl"},
  });
  return table;
}

const cmn::EnumNameTable<EConnectionSpecialAbility>& NameTableOf(EConnectionSpecialAbility) {
  using A = EConnectionSpecialAbility;
  static const cmn::EnumNameTable<A> table({
      {A::None, L""},
      {A::EditInGain, L"EditInGain"},
      {A::EditOutGain, L"EditOutGain"},
      {A::CallPreDefinedNumber, L"CallPreDefinedNumber"},
      {A::OnAir, L"OnAir"},
      {A::OffAir, L"OffAir"},
      {A::HangUp, L"HangUp"},
      {A::CallAnyNumber, L"CallAnyNumber"},
      {A::AllowingOffPartner, L"AllowingOffPartner"},
      {A::DialAdditionalNumber, L"DialAdditionalNumber"},
      {A::SetSpeakControlMode, L"SetSpeakControlMode"},
  });
  return table;
}

const cmn::EnumNameTable<GroupVisualRepresentationType>& NameTableOf(GroupVisualRepresentationType) {
  using G = GroupVisualRepresentationType;
  static const cmn::EnumNameTable<G> table({
      {G::None, L"None"},
      {G::Group, L"Group"},
      {G::MultiabonentReferenced, L"MultiabonentReferenced"},
      {G::HasReplicationMaster, L"HasReplicationMaster"},
      {G::SelfReplicationMaster, L"SelfReplicationMaster"},
  });
  return table;
}

const cmn::EnumNameTable<EIncomingConnectionIndication>& NameTableOf(EIncomingConnectionIndication) {
  using I = EIncomingConnectionIndication;
  static const cmn::EnumNameTable<I> table({
      {I::FlashingScreen, L"FlashingScreen"},
      {I::FlashingIcon, L"FlashingIcon"},
      {I::Off, L"Off"},
  });
  return table;
}

const cmn::EnumNameTable<CommutatorSlotType>& NameTableOf(CommutatorSlotType) {
  static const cmn::EnumNameTable<CommutatorSlotType> table({
      {CommutatorSlotType::Source, L"Source"},
      {CommutatorSlotType::Destination, L"Destination"},
  });
  return table;
}

void ToJson(const AbonentCellInfo& cell, JSON::Value& target) {
  target.MakeObject();
  ToJson(cell.ref, target.Item(L"Ref"));
  target.Item(L"Name").SetString(cell.name);
  WriteName(target, L"CellType", cell.cellType);
  WriteName(target, L"Caps", cell.caps);
  WriteName(target, L"DevType", cell.devType);
  // An optional member is written only when it holds a value. The reader goes by the presence of
  // the key, so writing a placeholder here would turn "not known" into a value on the other side.
  if (cell.sipStatus) WriteName(target, L"SipStatus", *cell.sipStatus);
  if (cell.desktopSystem) WriteName(target, L"DesktopSystemName", *cell.desktopSystem);
}

bool FromJson(AbonentCellInfo& cell, const JSON::Value& source) {
  const JSON::Value* ref = FindMember(source, L"Ref");
  // This test must stay ahead of the first assignment to the cell: it is what leaves the caller's
  // record as it was on a false answer. Once "Ref" is there the answer is true, whatever its
  // content.
  if (ref == nullptr) return false;
  cell.ref.Reset();
  FromJson(cell.ref, *ref);
  cell.name = source.Get<std::wstring>(L"Name", std::wstring());
  // The names given as third arguments are those of the initialisers in AbonentCellInfo; keep the
  // two in step, so that a sparse record reads like a fresh one.
  cell.cellType = ReadName<AbonentCellType>(source, L"CellType", L"Regular");
  cell.caps = ReadName<AbonentCellCaps>(source, L"Caps", L"WithoutControl");
  cell.devType = ReadName<Vastrel::Core::DeviceType>(source, L"DevType", L"None");
  // Present exactly when the key is; a text outside the table (or no text)
  // reads as the table's fallback.
  cell.sipStatus.reset();
  if (FindMember(source, L"SipStatus") != nullptr) cell.sipStatus = ReadName<SipStatus>(source, L"SipStatus", L"");
  cell.desktopSystem.reset();
  if (FindMember(source, L"DesktopSystemName") != nullptr) {
    cell.desktopSystem = ReadName<Vastrel::Core::OsType>(source, L"DesktopSystemName", L"");
  }
  return true;
}

void ToJson(const SipAbonentInfo& info, JSON::Value& target) {
  target.MakeObject();
  target.Item(L"DeviceId").SetString(info.deviceId);
  target.Item(L"AbonentId").SetString(info.abonentId);
  target.Item(L"Title").SetString(info.title);
  WriteName(target, L"Status", info.status);
}

bool FromJson(SipAbonentInfo& info, const JSON::Value& source) {
  info.deviceId = source.Get<std::wstring>(L"DeviceId", std::wstring());
  info.abonentId = source.Get<std::wstring>(L"AbonentId", std::wstring());
  info.title = source.Get<std::wstring>(L"Title", std::wstring());
  info.status = ReadName<SipStatus>(source, L"Status", L"Disabled");
  return true;
}

void ToJson(const Kv5xxPageInfo& page, JSON::Value& target) {
  target.MakeObject();
  // The cast leaves numbers from 0 up as they are, but a negative one wraps: -1 is written as
  // 4294967295.
  target.Item(L"Number").SetUInt32(static_cast<uint32_t>(page.number));
  target.Item(L"Name").SetString(page.name);
}

bool FromJson(Kv5xxPageInfo& page, const JSON::Value& source) {
  page.number = source.Get<int32_t>(L"Number", 0);
  page.name = source.Get<std::wstring>(L"Name", std::wstring());
  return true;
}

// Position tells the two sets apart, so both arrays are written even when a set is empty. An empty
// first set with OnAir in the second gives [[""], ["OnAir"]]; leaving the first out would make
// OnAir read back as part of it.
void ToJson(const ConnectionSpecialAbilities& abilities, JSON::Value& target) {
  target.Clear();
  target.MakeArray();
  WriteAbilitySet(abilities.first, target.Append(JSON::Value()));
  WriteAbilitySet(abilities.second, target.Append(JSON::Value()));
}

// Both sets are emptied before anything is read, because ReadAbilitySet only adds. An array with
// one element therefore fills the first set and leaves the second empty, and elements after the
// second are ignored.
void FromJson(ConnectionSpecialAbilities& abilities, const JSON::Value& source) {
  abilities.first.clear();
  abilities.second.clear();
  if (!source.IsArray()) return;
  const JSON::Elements& sets = source.GetElements();
  if (sets.size() > 0) ReadAbilitySet(sets[0], abilities.first);
  if (sets.size() > 1) ReadAbilitySet(sets[1], abilities.second);
}

}  // namespace VastrelCommon
