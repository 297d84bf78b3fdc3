/*
 * Checks printf-style formatting into a std::wstring. The main test formats every row while its
 * array is being built and afterwards only compares the results. The other tests cover output of
 * growing length and appending to existing text. A format error yields an empty string, which a
 * caller can't tell from a format that legitimately produces nothing.
 */
#include "core/FormatW.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Row {
  const char* name;
  std::wstring got;
  std::wstring expected;
};

TEST(FormatW, Table) {
  const std::wstring wide = L"x";
  const std::string narrow = "abc";
  // A scoped enumeration doesn't convert to int by itself, so its row shows that FormatW passes on
  // the underlying value, here 3.
  enum class Color { kRed = 3 };
  const Row rows[] = {
      {"wide and int", cmn::FormatW(L"%ls=%d", L"x", 5), L"x=5"},
      {"std::wstring argument", cmn::FormatW(L"%ls=%d", wide, 5), L"x=5"},
      {"std::wstring format", cmn::FormatW(std::wstring(L"%ls=%d"), wide, 5), L"x=5"},
      {"empty format", cmn::FormatW(L""), L""},
      {"empty std::wstring format", cmn::FormatW(std::wstring()), L""},
      {"no values", cmn::FormatW(L"plain"), L"plain"},
      {"only an empty value", cmn::FormatW(L"%ls", L""), L""},
      {"narrow %s", cmn::FormatW(L"[%s]", "nar"), L"[nar]"},
      {"narrow %hs std::string", cmn::FormatW(L"[%hs]", narrow), L"[abc]"},
      {"narrow UTF-8 text whatever the process locale", cmn::FormatW(L"[%hs]", "\xD0\x9F\xC3\xA9"), L"[\u041F\u00E9]"},
      {"64-bit signed", cmn::FormatW(L"%lld", static_cast<long long>(INT64_MIN)), L"-9223372036854775808"},
      {"64-bit unsigned", cmn::FormatW(L"%llu", static_cast<unsigned long long>(UINT64_MAX)),
       L"18446744073709551615"},
      {"hex upper padded", cmn::FormatW(L"%08X", 0xBEEFu), L"0000BEEF"},
      {"double", cmn::FormatW(L"%.3f", 1.5), L"1.500"},
      {"percent", cmn::FormatW(L"100%%"), L"100%"},
      {"enumeration", cmn::FormatW(L"%d", Color::kRed), L"3"},
      {"character", cmn::FormatW(L"%lc", static_cast<wint_t>(L'Z')), L"Z"},
      {"above U+FFFF", cmn::FormatW(L"%ls", L"\U0001F600"), L"\U0001F600"},
      {"lone percent is a format error", cmn::FormatW(L"%"), L""},
      {"invalid narrow text is a format error", cmn::FormatW(L"%s", "\xff\xfe"), L""},
  };
  for (const Row& row : rows) {
    // The row name is streamed because all rows fail at this same line.
    EXPECT_EQ(row.got, row.expected) << row.name;
  }
}

TEST(FormatW, LongOutputGrowsTheBuffer) {
  // The lengths lie around 256 and 1024 and then go far beyond. The brackets add two characters,
  // so 255 produces 257 and 1023 produces 1025.
  const size_t lengths[] = {255, 256, 257, 1023, 1024, 5000, 100000};
  for (size_t length : lengths) {
    const std::wstring value(length, L'a');
    const std::wstring got = cmn::FormatW(L"<%ls>", value);
    // A wrong size ends the test here, before up to 100,002 characters are compared and printed.
    ASSERT_EQ(got.size(), length + 2) << length;
    EXPECT_EQ(got, L"<" + value + L">") << length;
  }
}

TEST(FormatW, AppendFormatW) {
  std::wstring out = L"a";
  // The new text goes after the "a" already in out, which must survive.
  cmn::AppendFormatW(out, L"-%d", 7);
  EXPECT_EQ(out, L"a-7");
}

}  // namespace
