#pragma once
// Helpers of the message-set tests: JSON text in and out, compared in the
// JSON writer's canonical form (members in key order), and a check that a
// table of names maps both ways.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/EnumNameTable.h"
#include "core/TextConv.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace msg_test {

inline JSON::Value Json(const std::wstring& text) {
  JSON::Value value;
  EXPECT_TRUE(JSON::Parse(text, value)) << cmn::WideToUtf8(text);
  return value;
}

// The canonical text of a JSON text.
inline std::string Canonical(const std::wstring& text) { return cmn::WideToUtf8(Json(text).ToText()); }
inline std::string Canonical(const JSON::Value& value) { return cmn::WideToUtf8(value.ToText()); }

inline std::string Utf8(const std::wstring& text) { return cmn::WideToUtf8(text); }

// The members of the object text `{base}` with those of `{own}` put over
// them, as JSON text.
inline std::wstring Merge(const std::wstring& base, const std::wstring& own) {
  JSON::Value merged = Json(L"{" + base + L"}");
  const JSON::Value extra = Json(L"{" + own + L"}");
  for (const auto& [key, value] : extra.GetMembers()) merged.Item(std::wstring_view(key)) = value;
  return merged.ToText();
}

// Each (value, name) pair maps both ways through `table`.
template <class E>
void ExpectNames(const cmn::EnumNameTable<E>& table, std::initializer_list<std::pair<int64_t, const wchar_t*>> pairs) {
  for (const auto& [value, name] : pairs) {
    EXPECT_EQ(Utf8(table.ToName(static_cast<E>(value))), Utf8(name)) << "value " << value;
    EXPECT_EQ(static_cast<int64_t>(table.FromName(name)), value) << Utf8(name);
  }
}

// One row of a record table: a JSON text in, the record's fields checked,
// the text the record writes after reading.
template <class R>
struct RecordRow {
  const char* name;
  const wchar_t* in;
  std::function<void(const R&)> check;  // may be empty
  std::wstring out;
};

// Reads each row into a copy of `start` with `read(record, json)` (which
// must answer true), checks it and compares what `write(record, json)`
// writes.
template <class R, class Read, class Write>
void RunRecordRows(std::initializer_list<RecordRow<R>> rows, Read read, Write write, R start = R()) {
  for (const RecordRow<R>& row : rows) {
    R record = start;
    EXPECT_TRUE(read(record, Json(row.in))) << row.name;
    if (row.check) row.check(record);
    JSON::Value out;
    write(record, out);
    EXPECT_EQ(Canonical(out), Canonical(row.out)) << row.name;
  }
}

}  // namespace msg_test
