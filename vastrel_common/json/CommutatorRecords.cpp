/*
 * Converts the row state and the slot change of a commutator panel to and from JSON. Slot types
 * travel by name, with Source standing in when the key is missing. Optional fields keep "not
 * given" apart from a given value, in both directions.
 */
#include "vastrel_common/json/CommutatorRecords.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace VastrelCommon {

using Vastrel::Core::ReadName;
using Vastrel::Core::WriteName;
using Vastrel::Core::WriteOptional;

void ToJson(const CommutatorAbonentsRowState& row, JSON::Value& target) {
  target.MakeObject();
  WriteName(target, L"SlotType", row.slotType);
  WriteOptional(target, L"SelectedPageNumber", row.selectedPageNumber);
  if (row.pages) WriteRecordArray(target.Item(L"Pages"), *row.pages, kWriteRecord);
}

bool FromJson(CommutatorAbonentsRowState& row, const JSON::Value& source) {
  row.slotType = ReadName<CommutatorSlotType>(source, L"SlotType", L"Source");
  row.selectedPageNumber = source.GetOptional<uint32_t>(L"SelectedPageNumber");
  // Cleared first, so that a reused row does not keep its former pages when the source has none.
  row.pages.reset();
  if (FindMember(source, L"Pages") != nullptr) {
    // The list must exist before it is filled; a present but empty array thus gives a set, empty
    // list, not an unset one.
    row.pages.emplace();
    ReadRecordList(source, L"Pages", *row.pages, kReadRecord);
  }
  return true;
}

void ToJson(const CommutatorAbonentSlotState& slot, JSON::Value& target) {
  target.MakeObject();
  WriteName(target, L"SlotType", slot.slotType);
  target.Item(L"AbonentId").SetString(slot.abonentId);
  WriteOptional(target, L"NewSlot", slot.newSlot);
  WriteOptional(target, L"RemovedSlot", slot.removedSlot);
}

bool FromJson(CommutatorAbonentSlotState& slot, const JSON::Value& source) {
  slot.slotType = ReadName<CommutatorSlotType>(source, L"SlotType", L"Source");
  slot.abonentId = Vastrel::Core::ReadText(source, L"AbonentId");
  // A missing key leaves the field unset, which differs from slot 0.
  slot.newSlot = source.GetOptional<uint32_t>(L"NewSlot");
  slot.removedSlot = source.GetOptional<uint32_t>(L"RemovedSlot");
  return true;
}

}  // namespace VastrelCommon
