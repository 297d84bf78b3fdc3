#pragma once
// Template bodies of the array helpers of JSON::Value: vectors of records to
// and from JSON arrays through element functions supplied by the record's
// owner. The readers never throw; the writers let every exception through.

#include "json/JsonValue.h"

namespace JSON {

template <typename T>
bool Value::ReadArray(std::vector<T>& out, const std::function<T(const Value&)>& reader) const {
  out.clear();
  try {
    if (type_ != kTypeArray) return false;
    out.reserve(elements_.size());
    for (const Value& element : elements_) out.push_back(reader(element));
    return true;
  } catch (...) {
    return false;
  }
}

template <typename T>
bool Value::GetArray(std::wstring_view key, std::vector<T>& out,
                     const std::function<T(const Value&)>& reader) const {
  out.clear();
  const Value* member = nullptr;
  try {
    member = FindItem(key);
  } catch (...) {
    return false;
  }
  if (member == nullptr) return false;
  return member->ReadArray<T>(out, reader);
}

template <typename T>
bool Value::AssignArray(const std::vector<T>& in, const std::function<void(Value&, const T&)>& writer) {
  MakeArray();
  ResizeArray(in.size(), kTypeUndefined);
  for (size_t i = 0; i < in.size(); ++i) writer(Element(i), in[i]);
  return true;
}

template <typename T>
bool Value::SetArray(const std::wstring& key, const std::vector<T>& in,
                     const std::function<void(Value&, const T&)>& writer) {
  return Item(std::wstring_view(key)).AssignArray<T>(in, writer);
}

}  // namespace JSON
