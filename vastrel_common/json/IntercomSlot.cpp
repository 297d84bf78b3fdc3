/*
 * Writes and reads the slot record; reading settles the slot type first, because that decides
 * whether the number list is touched.
 */
#include "vastrel_common/json/IntercomSlot.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace VastrelCommon {

void SerializeIntercomSlot(const IntercomSlot& slot, JSON::Value& target) {
  target.MakeObject();
  // The copy wraps negative numbers to unsigned, and the reader's assign wraps them back, so -1
  // survives a round trip.
  SetUInt32Array(target, L"Slots", std::vector<uint32_t>(slot.slots.begin(), slot.slots.end()));
  Vastrel::Core::WriteName(target, L"SlotType", slot.slotType);
}

bool DeserializeIntercomSlot(IntercomSlot& slot, const JSON::Value& source) {
  // A name outside the table reads as Permanent, like a missing one.
  slot.slotType = StrToSlotType(source.Get<std::wstring>(L"SlotType", L"Permanent")).value_or(IntercomSlotType::Permanent);
  if (slot.slotType != IntercomSlotType::Slot) return true;
  // Checked before the list is assigned; slotType is already Slot when this returns false.
  if (FindMember(source, L"Slots") == nullptr) return false;
  std::vector<uint32_t> numbers;
  GetUInt32Array(source, L"Slots", numbers);
  slot.slots.assign(numbers.begin(), numbers.end());
  return true;
}

}  // namespace VastrelCommon
