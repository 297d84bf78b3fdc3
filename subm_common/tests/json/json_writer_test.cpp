/*
 * Checks the text that JSON values are written as, from single doubles up to whole trees. Tables
 * fix the exact output for chosen values, and a randomized test parses written doubles again to
 * show that no bit is lost. The remaining tests look at output that is appended to a string,
 * including what stays in it when writing fails halfway, and at a tree too deep for a recursive
 * writer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "json/JsonParser.h"
#include "json/JsonWriter.h"

namespace {

using JSON::Value;

// The result is copied into a string before the local buffer goes away.
std::string DoubleText(double d) {
  char buffer[JSON::kFormatDoubleAsciiBufferSize];
  return JSON::FormatDoubleAscii(d, buffer);
}

struct DoubleCase {
  double value;
  const char* text;
};

// A whole number written without an exponent keeps ".0", which marks it as a double. Plain
// notation runs up to just below 1e16 and down to small values such as 0.000001234; beyond that an
// exponent is used, as in 1e16 and 1e-7. The sign of -0.0 is kept. NaN and the infinities have no
// JSON form and become null.
TEST(JsonWriter, DoubleLayouts) {
  const std::vector<DoubleCase> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.5, "2.5"},
      {1.5, "1.5"},
      {100.0, "100.0"},
      {1.0, "1.0"},
      {3.0, "3.0"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.00001, "0.00001"},
      {0.000001234, "0.000001234"},
      {123.456, "123.456"},
      {9007199254740992.0, "9007199254740992.0"},
      {1000000000000000.0, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1.2345678901234568e17, "1.2345678901234568e17"},
      {1e21, "1e21"},
      {1e-7, "1e-7"},
      {0.0000001, "1e-7"},
      {1.234e-7, "1.234e-7"},
      {5e-324, "5e-324"},
      {1e100, "1e100"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {-123.456, "-123.456"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(DoubleText(c.value), c.text) << c.text;
  wchar_t wide[JSON::kFormatDoubleBufferSize];
  EXPECT_STREQ(JSON::FormatDouble(2.5, wide), L"2.5");
}

// The fixed seed makes a failure repeatable. Random bits reach the whole exponent range, and
// patterns for NaN or infinity are skipped because they would be written as null.
TEST(JsonWriter, DoublesRoundTripThroughParser) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    Value v;
    v.SetDouble(d);
    const std::wstring text = v.ToText();
    // The longest case is a small negative number in plain notation: "-0." with five zeros and 17
    // digits makes 3 + 5 + 17 = 25.
    ASSERT_LE(text.size(), 25u);
    Value back;
    ASSERT_TRUE(JSON::Parse(text, back)) << std::string(text.begin(), text.end());
    ASSERT_EQ(back.AsDouble(), d) << std::string(text.begin(), text.end());
  }
}

struct TextCase {
  const char* name;
  std::function<void(Value&)> build;
  const wchar_t* text;
};

// The slash is escaped, control characters without a short form use upper-case hex, and 0x7F and
// everything beyond ASCII pass through as they are.
TEST(JsonWriter, Texts) {
  const std::vector<TextCase> cases = {
      {"key order, no blanks", [](Value& v) { v.Item(L"b").SetInt32(1); v.Item(L"a").SetInt32(2); },
       LR"({"a":2,"b":1})"},
      {"empty object", [](Value& v) { v.MakeObject(); }, L"{}"},
      {"empty array", [](Value& v) { v.MakeArray(); }, L"[]"},
      {"literals", [](Value& v) { v.Element(0).SetNull(); v.Element(1).SetBool(true); v.Element(2).SetBool(false); },
       L"[null,true,false]"},
      {"solidus", [](Value& v) { v.SetString(L"a/b"); }, LR"("a\/b")"},
      {"control", [](Value& v) { v.SetString(std::wstring(1, L'\x01') + L"\x1F"); }, LR"("\u0001\u001F")"},
      {"named escapes", [](Value& v) { v.SetString(L"\"\\\b\f\n\r\t"); }, LR"("\"\\\b\f\n\r\t")"},
      {"non-ascii kept", [](Value& v) { v.SetString(L"\u00e9\U0001F600\x7f"); }, L"\"\u00e9\U0001F600\x7f\""},
      {"int64 min", [](Value& v) { v.SetInt64(INT64_MIN); }, L"-9223372036854775808"},
      {"uint64 max unsigned", [](Value& v) { v.SetUInt64(UINT64_MAX); }, L"18446744073709551615"},
      {"int -1", [](Value& v) { v.SetInt32(-1); }, L"-1"},
      {"zero", [](Value& v) { v.SetUInt32(0); }, L"0"},
      {"nested",
       [](Value& v) {
         // The first access turns "x" into an array, and the second finds that same array and
         // extends it.
         v.Item(L"x").Element(0).SetNull();
         v.Item(L"x").Element(1).Item(L"y").SetDouble(0.25);
       },
       LR"({"x":[null,{"y":0.25}]})"},
      {"nan in array", [](Value& v) { v.Element(0).SetDouble(std::nan("")); }, L"[null]"},
  };
  for (const auto& c : cases) {
    Value v;
    c.build(v);
    EXPECT_EQ(v.ToText(), c.text) << c.name;
  }
}

// Setting elements 0 and 2 leaves element 1 undefined. The writer fails on reaching it and does
// not take back what it has appended, so the caller's ">" is followed by "[1,".
TEST(JsonWriter, UndefinedFailsAfterWhatCameBefore) {
  Value v;
  v.Element(0).SetInt32(1);
  v.Element(2).SetInt32(3);
  std::wstring out = L">";
  try {
    v.AppendText(out);
    FAIL() << "no exception";
  } catch (const JSON::Exception& e) {
    EXPECT_STREQ(e.what(), "JSON value undefined: cannot generate text representation");
  }
  EXPECT_EQ(out, L">[1,");
  Value undefined;
  EXPECT_THROW(undefined.ToText(), JSON::Exception);
  Value badLiteral;
  // 7 is not a literal the writer has a text for, so it is refused like an undefined value.
  badLiteral.SetLiteral(7);
  EXPECT_THROW(badLiteral.ToText(), JSON::Exception);
}

TEST(JsonWriter, AppendTextAppends) {
  Value v;
  v.SetInt32(5);
  std::wstring out = L"x=";
  EXPECT_EQ(&v.AppendText(out), &out);
  EXPECT_EQ(out, L"x=5");
  std::wstring q;
  JSON::AppendQuotedString(q, L"a\"b");
  EXPECT_EQ(q, LR"("a\"b")");
}

// The text is 200000 opening brackets, one digit and 200000 closing ones, 2 * kDepth + 1
// characters. The last opening bracket is at index kDepth - 1, so three characters from there must
// read "[1]".
TEST(JsonWriter, DeepValueWritesWithoutRecursion) {
  constexpr int kDepth = 200000;
  Value root;
  Value* cur = &root;
  for (int i = 0; i < kDepth; ++i) cur = &cur->Append(Value());
  cur->SetInt32(1);
  const std::wstring text = root.ToText();
  EXPECT_EQ(text.size(), static_cast<size_t>(2 * kDepth + 1));
  EXPECT_EQ(text.substr(kDepth - 1, 3), L"[1]");
}

}  // namespace
