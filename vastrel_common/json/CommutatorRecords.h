#pragma once
// The two records of "commutator-action": the state of one row of a
// commutator panel's abonent keys (slot type, selected page, pages) and the
// slot change of one abonent. Both readers answer true; a "Pages" that is
// present but no array raises the JSON access error.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vastrel_common/json/AbonentCell.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

struct CommutatorAbonentsRowState {
  CommutatorSlotType slotType = CommutatorSlotType::Source;  // "SlotType", by name
  std::optional<uint32_t> selectedPageNumber;                // "SelectedPageNumber"
  std::optional<std::vector<Kv5xxPageInfo>> pages;           // "Pages"
};
void ToJson(const CommutatorAbonentsRowState& row, JSON::Value& target);
bool FromJson(CommutatorAbonentsRowState& row, const JSON::Value& source);

struct CommutatorAbonentSlotState {
  CommutatorSlotType slotType = CommutatorSlotType::Source;  // "SlotType", by name
  std::wstring abonentId;                                    // "AbonentId"
  std::optional<uint32_t> newSlot;                           // "NewSlot"
  std::optional<uint32_t> removedSlot;                       // "RemovedSlot"
};
void ToJson(const CommutatorAbonentSlotState& slot, JSON::Value& target);
bool FromJson(CommutatorAbonentSlotState& slot, const JSON::Value& source);

}  // namespace VastrelCommon
