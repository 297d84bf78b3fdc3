#pragma once
// Record types of the storage tests: one with member JSON functions, one with
// free functions found by argument-dependent lookup.

#include <cstdint>
#include <string>

#include "json/JsonValue.h"
#include "storage/TypedValue.h"

namespace TestRecords {

struct Point {
  int32_t x = 0;
  int32_t y = 0;

  void ToJson(JSON::Value& json) const {
    json.Item(L"x").SetInt32(x);
    json.Item(L"y").SetInt32(y);
  }
  bool FromJson(const JSON::Value& json) {
    x = json.At(L"x").AsInt32();  // throws for a missing member
    y = json.Get<int32_t>(L"y", 0);
    return true;
  }
};
inline constexpr wchar_t PointTypeId[] = L"TestPoint";
STORAGE_VALUE_TYPE(Point, &PointTypeId);

struct Label {
  std::wstring text;
};
inline void ToJson(const Label& label, JSON::Value& json) { json.Item(L"text").SetString(label.text); }
inline bool FromJson(Label& label, const JSON::Value& json) {
  if (!json.IsObject()) return false;
  label.text = json.Get<std::wstring>(L"text", std::wstring());
  return true;
}
inline constexpr wchar_t LabelTypeId[] = L"TestLabel";
STORAGE_VALUE_TYPE(Label, &LabelTypeId);

// A record whose writer writes nothing: "value" stays undefined.
struct Silent {};
inline void ToJson(const Silent&, JSON::Value&) {}
inline bool FromJson(Silent&, const JSON::Value&) { return true; }
inline constexpr wchar_t SilentTypeId[] = L"TestSilent";
STORAGE_VALUE_TYPE(Silent, &SilentTypeId);

using PointValue = Storage::TypedValue<Point>;
using LabelValue = Storage::TypedValue<Label>;
using SilentValue = Storage::TypedValue<Silent>;

inline std::shared_ptr<PointValue> MakePoint(int32_t x, int32_t y) {
  auto value = std::make_shared<PointValue>();
  value->x = x;
  value->y = y;
  return value;
}

inline std::shared_ptr<LabelValue> MakeLabel(const std::wstring& text) {
  auto value = std::make_shared<LabelValue>();
  value->text = text;
  return value;
}

}  // namespace TestRecords
