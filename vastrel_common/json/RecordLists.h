#pragma once
// Lists of records as JSON arrays, element by element.
//
// Writing makes the member an array with one element per record (an empty
// list gives an empty array). Reading empties the list and, for each array
// element, starts from a default record, applies the record's reader and
// appends the record whatever the reader answered. A record whose reader
// raises a JSON access error is left out and the reading goes on: bad input
// in one element costs only that element, never the rest of the message.
//
// Thread affinity: none.

#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "json/JsonValue.h"

namespace VastrelCommon {

// The member `key` of `object`, or null when it is missing or `object` is no
// object. Readers use it where a value of the wrong kind must read as
// missing rather than raise the JSON access error.
inline const JSON::Value* FindMember(const JSON::Value& object, std::wstring_view key) {
  return object.IsObject() ? object.FindItem(key) : nullptr;
}

// `write(element, record)` for each record.
template <class T, class Write>
void WriteRecordArray(JSON::Value& array, const std::vector<T>& list, Write write) {
  array.Clear();
  array.MakeArray();
  for (const T& record : list) write(array.Append(JSON::Value()), record);
}

// `read(record, element)` for each element. False, with the list empty,
// when `array` is not an array.
template <class T, class Read>
bool ReadRecordArray(const JSON::Value& array, std::vector<T>& list, Read read) {
  list.clear();
  if (!array.IsArray()) return false;
  list.reserve(array.GetElements().size());
  for (const JSON::Value& element : array.GetElements()) {
    T record{};
    try {
      read(record, element);
    } catch (const std::exception&) {
      continue;
    }
    list.push_back(std::move(record));
  }
  return true;
}

// The list member `key` of a message or record: written as an array (also
// when empty); read by emptying the list and, when the key exists, reading
// each element (ReadRecordArray). A member that is no array raises the JSON
// access error, which fails the message that carries it.
template <class T, class Write>
void WriteRecordList(JSON::Value& object, const wchar_t* key, const std::vector<T>& list, Write write) {
  WriteRecordArray(object.Item(key), list, write);
}
template <class T, class Read>
void ReadRecordList(const JSON::Value& object, const wchar_t* key, std::vector<T>& list, Read read) {
  list.clear();
  const JSON::Value* member = object.FindItem(key);
  if (member == nullptr) return;
  if (!ReadRecordArray(*member, list, read)) throw JSON::Exception("access array[] size for non-array object");
}

// The strict form, for messages where one bad element spoils the whole
// list: as ReadRecordList, but a JSON access error raised by an element's
// reader leaves the call and fails the message.
template <class T, class Read>
void ReadEveryRecord(const JSON::Value& object, const wchar_t* key, std::vector<T>& list, Read read) {
  list.clear();
  const JSON::Value* member = object.FindItem(key);
  if (member == nullptr) return;
  if (!member->IsArray()) throw JSON::Exception("access array[] size for non-array object");
  list.reserve(member->GetElements().size());
  for (const JSON::Value& element : member->GetElements()) {
    T record{};
    read(record, element);
    list.push_back(std::move(record));
  }
}

// Element converters for records with free ToJson and FromJson.
inline constexpr auto kWriteRecord = [](JSON::Value& element, const auto& record) { ToJson(record, element); };
inline constexpr auto kReadRecord = [](auto& record, const JSON::Value& element) { FromJson(record, element); };

}  // namespace VastrelCommon
