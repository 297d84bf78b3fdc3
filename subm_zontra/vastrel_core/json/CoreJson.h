#pragma once
// JSON helpers that every converter of the message set shares: an
// enumeration travels as its name, per-channel values under keys made of a
// prefix and the channel index, and the channel count "max-chans" that
// sizes the per-channel lists.
//
// An enumeration E takes part when a function `NameTableOf(E)` returning
// its cmn::EnumNameTable is declared in E's namespace; the helpers find it
// by argument-dependent lookup.
//
// Thread affinity: none.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EnumNameTable.h"
#include "core/ErrInfo.h"
#include "json/JsonValue.h"

namespace Vastrel::Core {

template <class E>
concept NamedEnum = requires {
  { NameTableOf(E{}) } -> std::same_as<const cmn::EnumNameTable<E>&>;
};

template <NamedEnum E>
const std::wstring& ToName(E value) {
  return NameTableOf(E{}).ToName(value);
}
// The value of `name`, or `fallback` for a text outside the table.
template <NamedEnum E>
E FromName(std::wstring_view name, E fallback = E{}) {
  return NameTableOf(E{}).GetValue(name, fallback);
}
template <NamedEnum E>
std::optional<E> TryFromName(std::wstring_view name) {
  return NameTableOf(E{}).TryFromName(name);
}

// Sets `key` of `object` to the name of `value`.
template <NamedEnum E>
void WriteName(JSON::Value& object, const wchar_t* key, E value) {
  object.Item(key).SetString(ToName(value));
}
// The text under `key`, or `missing` when the key is missing or holds no
// text, turned into its value (`fallback` for a text outside the table).
template <NamedEnum E>
E ReadName(const JSON::Value& object, std::wstring_view key, std::wstring_view missing, E fallback = E{}) {
  return FromName<E>(object.Get<std::wstring>(key, std::wstring(missing)), fallback);
}
// Present only when `key` holds a text that names a value of the table.
template <NamedEnum E>
std::optional<E> ReadOptionalName(const JSON::Value& object, std::wstring_view key) {
  const std::optional<std::wstring> text = object.GetOptional<std::wstring>(key);
  if (!text) return std::nullopt;
  return TryFromName<E>(*text);
}
// The text of a member that must be a JSON string (a JSON access error
// otherwise), turned into its value.
template <NamedEnum E>
E ReadNameStrict(const JSON::Value& member, E fallback = E{}) {
  return FromName<E>(member.AsWStringView(), fallback);
}

// The text under `key`, or the empty text when it is missing or no text.
inline std::wstring ReadText(const JSON::Value& object, std::wstring_view key) {
  return object.Get<std::wstring>(key, std::wstring());
}

// A value into a JSON member by its C++ type: bool as true or false,
// unsigned 32- and 64-bit and signed 32-bit integers, float as a double,
// text as a string, a list of texts as an array of strings.
inline void SetJson(JSON::Value& item, bool v) { item.SetBool(v); }
inline void SetJson(JSON::Value& item, uint32_t v) { item.SetUInt32(v); }
inline void SetJson(JSON::Value& item, int32_t v) { item.SetInt32(v); }
inline void SetJson(JSON::Value& item, uint64_t v) { item.SetUInt64(v); }
inline void SetJson(JSON::Value& item, float v) { item.SetDouble(v); }
inline void SetJson(JSON::Value& item, const std::wstring& v) { item.SetString(v); }
inline void SetJson(JSON::Value& item, const std::vector<std::wstring>& v) {
  item.Clear();
  item.MakeArray();
  for (const std::wstring& text : v) item.Append(JSON::Value()).SetString(text);
}
// Writes `key` only when `value` is present.
template <class T>
void WriteOptional(JSON::Value& object, const wchar_t* key, const std::optional<T>& value) {
  if (value) SetJson(object.Item(key), *value);
}

// The key of a numbered value: the prefix followed by the decimal index
// without leading zeros ("gain-in-" and 3 give gain-in-3).
std::wstring MakeIndexedKey(std::wstring_view prefix, uint32_t index);

// Writes each present entry of a per-index list under `prefix` and its index
// through `write(member, value)`, and raises `top` to the highest index
// written plus one.
template <class T, class Write>
void WriteIndexedList(JSON::Value& target, std::wstring_view prefix, const std::vector<std::optional<T>>& list,
                      uint32_t& top, Write write) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i]) continue;
    write(target.Item(MakeIndexedKey(prefix, static_cast<uint32_t>(i))), *list[i]);
    if (i + 1 > top) top = static_cast<uint32_t>(i + 1);
  }
}
// Sizes a per-index list to `count` and reads every entry with the optional
// getter: a missing or unreadable key leaves the entry absent.
template <class T>
void ReadIndexedList(const JSON::Value& source, std::wstring_view prefix, std::vector<std::optional<T>>& list,
                     uint32_t count) {
  list.assign(count, std::nullopt);
  for (uint32_t i = 0; i < count; ++i) list[i] = source.GetOptional<T>(MakeIndexedKey(prefix, i));
}

// The most channels a per-channel list may hold. "max-chans" comes from the
// peer and sizes every per-channel list, so it is bounded before anything
// is allocated.
inline constexpr int32_t kMaxChans = 256;

// "max-chans" of `source` as a list size: a missing or unreadable value and
// a negative one give 0. A value above kMaxChans fails `ei` with a clear
// error (the message is refused) and gives 0.
uint32_t ReadMaxChans(const JSON::Value& source, ErrInfo& ei);

}  // namespace Vastrel::Core
