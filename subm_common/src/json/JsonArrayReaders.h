#pragma once
// Readers of JSON arrays into lists for record readers and request
// handlers: a list of texts, and a list of records each read by the
// record's own reader. Both empty the list first and stop at the first
// element they cannot take, keeping what they appended before it; neither
// throws.
//
// Thread affinity: none.

#include <string>
#include <vector>

#include "json/JsonValue.h"

namespace JSON {

// Appends the text of each element in order. False when `array` is not an
// array or an element is not a string.
inline bool ReadStringArray(const Value& array, std::vector<std::wstring>& list) {
  return array.ReadWStringArray(list);
}

// Appends a default record for each element and fills it with
// `readRecord(record, element)`; the walk stops with false at the first
// element whose reader answers false (that record stays in the list) or
// throws, or when `array` is not an array.
template <class Record, class Reader>
bool ReadRecordArray(const Value& array, std::vector<Record>& list, Reader readRecord) {
  list.clear();
  try {
    if (!array.IsArray()) return false;
    for (const Value& element : array.GetElements()) {
      list.emplace_back();
      if (!readRecord(list.back(), element)) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

// The same with the record's member reader `bool FromJson(const Value&)`.
template <class Record>
bool ReadRecordArray(const Value& array, std::vector<Record>& list) {
  return ReadRecordArray(array, list, [](Record& record, const Value& element) { return record.FromJson(element); });
}

}  // namespace JSON
