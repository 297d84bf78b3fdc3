/*
 * Checks the conversions between UTF-8 and wide text, the strict UTF-8 check, ASCII case folding,
 * the locale report, and system error texts and numbers. Decoding is lenient while
 * IsWellFormedUtf8 is strict, so bytes that Utf8ToWide turns into text may still be refused there.
 * The cases beyond U+FFFF expect one wchar_t per code point, which needs a 32-bit wchar_t.
 */
#include <gtest/gtest.h>

#include "core/SystemError.h"
#include "core/TextConv.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

// GoogleTest finds this through the argument's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8ToWideTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToWideTest, Decodes) {
  const auto& c = GetParam();
  EXPECT_EQ(cmn::Utf8ToWide(c.utf8), c.wide);
}

// Each byte that can't be decoded gives one question mark and decoding resumes at the next byte,
// so the four bytes \xF4\x90\x80\x80 give four. Literals such as "\xE9" "B" are split because the
// hex escape would otherwise swallow the B as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToWideTest,
    ::testing::Values(
        Utf8Case{"ascii", "hello", L"hello"}, Utf8Case{"empty", "", L""},
        Utf8Case{"two_byte", "A\xC3\xA9", L"A\u00E9"}, Utf8Case{"latin1_byte", "A\xE9" "B", L"A?B"},
        Utf8Case{"cut_off", "A\xC3", L"A?"}, Utf8Case{"astral_kept_whole", "\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
        Utf8Case{"stray_continuation", "\x80x", L"?x"},
        Utf8Case{"bad_byte_does_not_spoil_rest", "\xFF\xC3\xA9", L"?\u00E9"},
        Utf8Case{"above_max_code_point", "\xF4\x90\x80\x80" "a", L"????a"},
        Utf8Case{"overlong_accepted", "\xC1\x81", L"A"}, Utf8Case{"bom_kept", "\xEF\xBB\xBF" "a", L"\uFEFFa"},
        Utf8Case{"cesu_pair_joined", "\xED\xA0\xBD\xED\xB8\x80", std::wstring(1, wchar_t(0x1F600))},
        Utf8Case{"cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", L"\u041F\u0440\u0438"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideToUtf8, Encodes) {
  EXPECT_EQ(cmn::WideToUtf8(L"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(cmn::WideToUtf8(L""), "");
  EXPECT_EQ(cmn::WideToUtf8(std::wstring(1, wchar_t(0x1F600))), "\xF0\x9F\x98\x80");
  // A surrogate pair from a 16-bit source joins into one code point.
  EXPECT_EQ(cmn::WideToUtf8(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}), "\xF0\x9F\x98\x80");
  // A lone surrogate is encoded on its own.
  EXPECT_EQ(cmn::WideToUtf8(std::wstring{wchar_t(0xD800)}), "\xED\xA0\x80");
  // Beyond Unicode: the conversion fails, giving the empty text.
  EXPECT_EQ(cmn::WideToUtf8(std::wstring{L'a', wchar_t(0x110000)}), "");
}

TEST(TextConv, WellFormedUtf8) {
  struct Row {
    const char* name;
    std::string text;
    bool wellFormed;
  };
  // The limit lies between \xF4\x8F\xBF\xBF, which is U+10FFFF, and \xF4\x90\x80\x80, one code
  // point higher. Over-long forms are refused even though their value is valid, for example
  // \xC0\xAF for a slash.
  const Row rows[] = {
      {"empty", "", true},
      {"ascii", "abc", true},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"over-long NUL", "\xC0\x80", false},
      {"over-long slash", "a\xC0\xAF", false},
      {"over-long three bytes", "\xE0\x80\xAF", false},
      {"over-long four bytes", "\xF0\x80\x80\xAF", false},
      {"encoded surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"five bytes", "\xF8\x88\x80\x80\x80", false},
      {"stray continuation", "a\x80", false},
      {"cut sequence", "\xC3", false},
      {"latin-1 byte", "caf\xE9", false},
  };
  for (const Row& row : rows) EXPECT_EQ(cmn::IsWellFormedUtf8(row.text), row.wellFormed) << row.name;
}

TEST(TextConv, RoundTripAllPlanes) {
  std::wstring all;
  // Steps of 37 sample every plane without visiting each code point. Surrogates must be left out:
  // the last high one followed by the first low one would be joined into a single code point and
  // the texts would differ.
  for (wchar_t c = 1; c < 0x110000; c += 37)
    if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
  EXPECT_EQ(cmn::Utf8ToWide(cmn::WideToUtf8(all)), all);
}

TEST(TextConv, LocaleReport) {
  std::string report;
  // Either outcome passes, since it depends on the locales installed on the machine; the test ties
  // the report's wording to the returned flag.
  const bool ok = cmn::GetUtf8LocaleStatus(&report);
  if (ok) {
    EXPECT_EQ(report.rfind("Init UTF-8 locale OK :", 0), 0u) << report;
  } else {
    EXPECT_EQ(report.rfind("Init UTF-8 locale FAIL : '.utf8' locale not found.", 0), 0u) << report;
    EXPECT_NE(report.find(" Select current locale."), std::string::npos);
  }
  EXPECT_NE(report.find(" Selected Locale: "), std::string::npos);
  EXPECT_EQ(cmn::GetUtf8LocaleStatus(nullptr), ok);
}

TEST(TextConv, AsciiCaseFolding) {
  EXPECT_TRUE(cmn::EqualsNoCaseAscii(L"Storage-EDIT", L"storage-edit"));
  EXPECT_FALSE(cmn::EqualsNoCaseAscii(L"\u0424", L"\u0444"));  // Cyrillic is not folded
  // Letters are compared after folding, so c sorts before D; when one text is the start of the
  // other, the longer one comes later.
  EXPECT_LT(cmn::CompareNoCaseAscii(L"abc", L"ABD"), 0);
  EXPECT_GT(cmn::CompareNoCaseAscii(L"abcd", L"ABC"), 0);
}

TEST(SystemErrorText, ControlCharactersBecomeBlanks) {
  const std::wstring text = os::GetSystemErrorText(os::kErrFileNotFound);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), L"  ");
  for (wchar_t c : text) EXPECT_GE(c, 0x20);
  EXPECT_EQ(os::GetSystemErrorText(os::kErrNoMoreFiles), L"There are no more files.  ");
  // An unknown number gives an empty text, not a substitute message.
  EXPECT_TRUE(os::GetSystemErrorText(123456).empty());
}

TEST(SystemErrorText, ErrnoMapping) {
  EXPECT_EQ(os::WinErrorFromErrno(ENOENT), 2);
  EXPECT_EQ(os::WinErrorFromErrno(EACCES), 5);
  EXPECT_EQ(os::WinErrorFromErrno(EEXIST), 80);
  EXPECT_EQ(os::WinErrorFromErrno(EINVAL), 87);
  EXPECT_EQ(os::WsaErrorFromErrno(EWOULDBLOCK), 10035);
  EXPECT_EQ(os::WsaErrorFromErrno(ECONNRESET), 10054);
  // The way back takes socket numbers too, so ECONNRESET survives the round trip through 10054.
  EXPECT_EQ(os::ErrnoFromWinError(10054), ECONNRESET);
}

}  // namespace
