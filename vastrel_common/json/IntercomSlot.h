#pragma once
// VastrelCommon::IntercomSlot: where a connection or a partner sits among a
// panel's slots, on explicit slot numbers (slot type Slot) or by a slot type
// that carries no numbers (Temporary, Permanent, Invisible). It travels as
// "Slot" of an intercom GUI action and "PageSlot" of a conversation:
// {"Slots": [unsigned numbers], "SlotType": name}.
//
// The reader takes a missing "SlotType", and a name outside the table, as
// Permanent. Only Slot reads "Slots", which it then requires; the other
// types leave the list as it was.
//
// Thread affinity: none; a plain value.

#include <cstdint>
#include <utility>
#include <vector>

#include "vastrel_common/json/EnumNames.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

struct IntercomSlot {
  IntercomSlotType slotType = IntercomSlotType::Permanent;
  std::vector<int32_t> slots;

  IntercomSlot() = default;
  IntercomSlot(IntercomSlotType type, std::vector<int32_t> numbers) : slotType(type), slots(std::move(numbers)) {}
  IntercomSlot(const IntercomSlot&) = default;
  IntercomSlot& operator=(const IntercomSlot&) = default;
  IntercomSlot(IntercomSlot&& other) noexcept : slotType(other.slotType), slots(std::move(other.slots)) {
    other.slots.clear();
  }
  // Takes over the other record's list and leaves that list empty.
  IntercomSlot& operator=(IntercomSlot&& other) noexcept {
    slotType = other.slotType;
    slots = std::move(other.slots);
    other.slots.clear();
    return *this;
  }
  void Clear() { *this = IntercomSlot(); }

  friend bool operator==(const IntercomSlot&, const IntercomSlot&) = default;
};

// "Slots" (each number as unsigned 32-bit: -1 is 4294967295) and "SlotType".
void SerializeIntercomSlot(const IntercomSlot& slot, JSON::Value& target);
// False only for slot type Slot without "Slots"; the list then stays as it
// was. Elements after the first one that is no unsigned 32-bit number are
// not read; "Slots" that is not an array leaves the list empty.
bool DeserializeIntercomSlot(IntercomSlot& slot, const JSON::Value& source);

}  // namespace VastrelCommon
