// The forgiving readers of JSON::Value: every exception of the lookup or the
// typed read turns into the caller's default, an empty optional or false.

#include "json/JsonFields.h"

namespace JSON {

namespace {

// Picks the typed accessor of Value by the target type. The primary template has no body, so using
// a type without a specialization below fails the build and does not convert silently.
template <typename T>
T ReadAs(const Value& v);
template <>
int32_t ReadAs<int32_t>(const Value& v) { return v.AsInt32(); }
template <>
uint32_t ReadAs<uint32_t>(const Value& v) { return v.AsUInt32(); }
template <>
float ReadAs<float>(const Value& v) { return v.AsFloat(); }
template <>
std::wstring ReadAs<std::wstring>(const Value& v) { return v.AsWString(); }
// Copies the member whole, whatever its type, so no typed accessor is involved.
template <>
Value ReadAs<Value>(const Value& v) { return v; }
template <>
uint64_t ReadAs<uint64_t>(const Value& v) { return v.AsUInt64(); }
template <>
bool ReadAs<bool>(const Value& v) { return v.AsBool(); }
template <>
double ReadAs<double>(const Value& v) { return v.AsDouble(); }
template <>
int64_t ReadAs<int64_t>(const Value& v) { return v.AsInt64(); }
template <>
uint16_t ReadAs<uint16_t>(const Value& v) { return v.AsUInt16(); }

// A missing member and anything thrown by the lookup or the conversion end in the same empty
// optional, so callers cannot tell them apart.
template <typename T>
std::optional<T> TryRead(const Value& object, std::wstring_view key) {
  try {
    const Value* member = object.FindItem(key);
    if (member == nullptr) return std::nullopt;
    return ReadAs<T>(*member);
  } catch (...) {
    return std::nullopt;
  }
}

// Stops at the first element whose conversion throws and keeps those before it: if the third one
// fails, the result is false and out holds two. Callers must check the result before treating the
// list as complete.
template <typename T>
bool ReadElements(const Value& array, std::vector<T>& out) {
  out.clear();
  try {
    if (!array.IsArray()) return false;
    for (const Value& element : array.GetElements()) out.push_back(ReadAs<T>(element));
    return true;
  } catch (...) {
    return false;
  }
}

// Empties out before the lookup, so a missing member does not leave the previous contents behind.
template <typename T>
bool GetMemberElements(const Value& object, std::wstring_view key, std::vector<T>& out) {
  out.clear();
  const Value* member = nullptr;
  try {
    member = object.FindItem(key);
  } catch (...) {
    return false;
  }
  // The null test comes first because ReadElements is given the dereferenced member.
  return member != nullptr && ReadElements<T>(*member, out);
}

}  // namespace

template <typename T>
T Value::Get(std::wstring_view key, const T& defaultValue) const {
  std::optional<T> v = TryRead<T>(*this, key);
  // Tests whether a value was read, not the value itself: a member holding false or 0 is returned
  // and does not give way to the default.
  return v ? std::move(*v) : defaultValue;
}

template <typename T>
std::optional<T> Value::GetOptional(std::wstring_view key) const {
  return TryRead<T>(*this, key);
}

template <typename T>
std::optional<T> Value::GetOptionalOr(std::wstring_view key, const std::optional<T>& defaultValue) const {
  std::optional<T> v = TryRead<T>(*this, key);
  // The result is still empty when the read gave nothing and the default is empty too.
  return v ? v : defaultValue;
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here. Supporting a new type takes a ReadAs specialization and a line in the
// list of each getter that needs it.
template int32_t Value::Get<int32_t>(std::wstring_view, const int32_t&) const;
template uint32_t Value::Get<uint32_t>(std::wstring_view, const uint32_t&) const;
template float Value::Get<float>(std::wstring_view, const float&) const;
template std::wstring Value::Get<std::wstring>(std::wstring_view, const std::wstring&) const;
template Value Value::Get<Value>(std::wstring_view, const Value&) const;
template uint64_t Value::Get<uint64_t>(std::wstring_view, const uint64_t&) const;
template bool Value::Get<bool>(std::wstring_view, const bool&) const;
template uint16_t Value::Get<uint16_t>(std::wstring_view, const uint16_t&) const;

// This list is separate from that of Get and shorter: uint16_t and Value, for instance, are
// missing.
template std::optional<std::wstring> Value::GetOptional<std::wstring>(std::wstring_view) const;
template std::optional<uint32_t> Value::GetOptional<uint32_t>(std::wstring_view) const;
template std::optional<float> Value::GetOptional<float>(std::wstring_view) const;
template std::optional<bool> Value::GetOptional<bool>(std::wstring_view) const;
template std::optional<int32_t> Value::GetOptional<int32_t>(std::wstring_view) const;
template std::optional<uint64_t> Value::GetOptional<uint64_t>(std::wstring_view) const;

template std::optional<uint32_t> Value::GetOptionalOr<uint32_t>(std::wstring_view,
                                                                const std::optional<uint32_t>&) const;
template std::optional<float> Value::GetOptionalOr<float>(std::wstring_view, const std::optional<float>&) const;
template std::optional<std::wstring> Value::GetOptionalOr<std::wstring>(std::wstring_view,
                                                                        const std::optional<std::wstring>&) const;
template std::optional<uint64_t> Value::GetOptionalOr<uint64_t>(std::wstring_view,
                                                                const std::optional<uint64_t>&) const;
template std::optional<bool> Value::GetOptionalOr<bool>(std::wstring_view, const std::optional<bool>&) const;

// Goes to TryRead directly, so double needs its ReadAs specialization but no instantiation of Get;
// GetInt64Or does the same for int64_t.
double Value::GetDoubleOr(std::wstring_view key, double defaultValue) const {
  return TryRead<double>(*this, key).value_or(defaultValue);
}

int64_t Value::GetInt64Or(std::wstring_view key, int64_t defaultValue) const {
  return TryRead<int64_t>(*this, key).value_or(defaultValue);
}

// The element type of out selects the accessor, here AsWString. ReadStringArray for records and
// request handlers ends up in this method.
bool Value::ReadWStringArray(std::vector<std::wstring>& out) const { return ReadElements(*this, out); }
bool Value::GetWStringArray(std::wstring_view key, std::vector<std::wstring>& out) const {
  return GetMemberElements(*this, key, out);
}
bool Value::ReadBoolArray(std::vector<bool>& out) const { return ReadElements(*this, out); }
bool Value::GetBoolArray(std::wstring_view key, std::vector<bool>& out) const { return GetMemberElements(*this, key, out); }
bool Value::ReadUInt16Array(std::vector<uint16_t>& out) const { return ReadElements(*this, out); }
// Elements go through AsUInt16, as the vector holds uint16_t. No default is involved: on false the
// list is empty or holds the elements read before the failure.
bool Value::GetInt16ArrayOr(std::wstring_view key, std::vector<uint16_t>& out) const {
  return GetMemberElements(*this, key, out);
}

}  // namespace JSON
