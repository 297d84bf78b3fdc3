/*
 * Checks the unpacked date and time value (day and second counts, formatting, parsing) and the
 * clock and local time functions around it. Most tests are driven by tables: a case holds the
 * input, the call to make and the expected result, and one test body runs them all. Times given as
 * one number count units of 100 ns since 1970. Tests whose text depends on the time zone switch
 * the process to UTC and put the old zone back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/DateTime.h"

namespace {

// Fields are stored without a range check, which lets cases hold month 13, day 0 or second 61.
// dayOfWeek is not set here.
UnpackedValue Date(uint16_t y, uint16_t m, uint16_t d, uint16_t hh = 0, uint16_t mm = 0, uint16_t ss = 0,
                   uint16_t ms = 0) {
  UnpackedValue v;
  v.year = y;
  v.month = m;
  v.day = d;
  v.hour = hh;
  v.minute = mm;
  v.second = ss;
  v.milliseconds = ms;
  return v;
}

struct DaysCase {
  const char* name;
  uint16_t y, m, d;
  uint32_t days;
};

class DaysSince1970 : public ::testing::TestWithParam<DaysCase> {};

TEST_P(DaysSince1970, Gregorian) {
  const auto& c = GetParam();
  EXPECT_EQ(Date(c.y, c.m, c.d).GetDateAsInteger(), c.days);
}

// Expected values count whole days from 1970-01-01: 1972-03-01 is 2 * 365 + 31 + 29 = 790. Month 0
// of 2024 means 2023-12-01, which is 31 days before 19723, so 19692. The names become part of the
// test names, where GoogleTest allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DaysSince1970,
    ::testing::Values(DaysCase{"epoch", 1970, 1, 1, 0}, DaysCase{"y2000_mar_1", 2000, 3, 1, 11017},
                      DaysCase{"y2000_feb_29", 2000, 2, 29, 11016}, DaysCase{"y2024_feb_29", 2024, 2, 29, 19782},
                      DaysCase{"y1972_mar_1", 1972, 3, 1, 790}, DaysCase{"y2038_jan_19", 2038, 1, 19, 24855},
                      DaysCase{"y2100_feb_28", 2100, 2, 28, 47540},
                      // 2100 is not a leap year: the next day after Feb 28 is Mar 1.
                      DaysCase{"y2100_mar_1", 2100, 3, 1, 47541}, DaysCase{"y2400_mar_1", 2400, 3, 1, 157114},
                      DaysCase{"y9999_dec_31", 9999, 12, 31, 2932896},
                      // Out-of-range months count on into the neighbouring years.
                      DaysCase{"month_13_is_next_january", 2023, 13, 1, 19723},
                      DaysCase{"month_0_is_previous_december", 2024, 0, 1, 19692},
                      DaysCase{"day_0_is_last_of_previous_month", 2024, 3, 0, 19782}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnpackedValue, YearBefore1970Throws) {
  try {
    Date(1969, 12, 31).GetDateAsInteger();
    // Reached only when the call above returned, so a missing exception fails the test instead of
    // passing silently.
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "UnpackedValue::GetDateAsInteger() : year must not be less 1970");
  }
  // The seconds count refuses early years as well. Year 0 is what an unset value holds, so asking
  // such a value for a count throws.
  EXPECT_THROW(Date(0, 0, 0).GetSecondsAsInteger(), std::invalid_argument);
}

TEST(UnpackedValue, SecondsIgnoreMilliseconds) {
  // One whole day, one hour, two minutes and three seconds. The 999 ms are cut off, not rounded up
  // to a fourth second.
  EXPECT_EQ(Date(1970, 1, 2, 1, 2, 3, 999).GetSecondsAsInteger(), 86400u + 3600 + 120 + 3);
  EXPECT_EQ(Date(2023, 11, 14, 22, 13, 20).GetSecondsAsInteger(), 1'700'000'000u);
}

// Forms ending in A write char text, the others wchar_t text; the test picks the buffer by this.
enum class Form { kDateA, kDate, kTimeA, kTime, kDateTimeA, kDateTime, kCompact };

// s1 separates the parts of the date, or of the time in the time-only forms. s2 separates the time
// parts and join stands between date and time, both only in the combined forms; the other forms
// ignore them.
struct FormatCase {
  const char* name;
  Form form;
  char s1, s2, join;
  UnpackedValue value;
  std::string text;
};

class UnpackedValueFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(UnpackedValueFormat, WritesFixedWidthTextAndReturnsItsEnd) {
  const auto& c = GetParam();
  char narrow[UnpackedValue::kTextBufferSize];
  wchar_t wide[UnpackedValue::kTextBufferSize];
  std::string got;
  size_t length = 0;
  // Each method returns a pointer to the end of its text, so subtracting the buffer start gives
  // the length. Reading `narrow` or `wide` as a string also needs the terminating zero to be
  // there.
  switch (c.form) {
    case Form::kDateA: length = c.value.FormatDateA(narrow, c.s1) - narrow; got = narrow; break;
    case Form::kTimeA: length = c.value.FormatTimeA(narrow, c.s1) - narrow; got = narrow; break;
    case Form::kDateTimeA: length = c.value.FormatDateTimeA(narrow, c.s1, c.s2, c.join) - narrow; got = narrow; break;
    case Form::kDate: length = c.value.FormatDate(wide, c.s1) - wide; break;
    case Form::kTime: length = c.value.FormatTime(wide, c.s1) - wide; break;
    case Form::kDateTime: length = c.value.FormatDateTime(wide, c.s1, c.s2, c.join) - wide; break;
    case Form::kCompact: length = c.value.FormatCompact(wide) - wide; break;
  }
  // An empty `got` marks a wide form. Casting each character to char loses nothing, because the
  // expected texts are pure ASCII.
  if (got.empty())
    for (const wchar_t* p = wide; *p; ++p) got.push_back(static_cast<char>(*p));
  EXPECT_EQ(got, c.text);
  EXPECT_EQ(length, c.text.size());
}

// All seven fields differ, so two swapped fields would show, and the single-digit ones need zero
// padding.
const UnpackedValue kSample = Date(2024, 3, 5, 7, 8, 9, 10);

// A time separator of 0 also drops the milliseconds: 07:08:09.010 becomes 070809. Field widths are
// minimum widths, so out-of-range values are written in full, as in 12345/65535/100, and
// kTextBufferSize has to leave room for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackedValueFormat,
    ::testing::Values(FormatCase{"date_time_a", Form::kDateTimeA, '/', ':', ' ', kSample, "2024/03/05 07:08:09.010"},
                      FormatCase{"date_time_wide", Form::kDateTime, '-', ':', 'T', kSample, "2024-03-05T07:08:09.010"},
                      FormatCase{"date_time_no_separators", Form::kDateTime, 0, 0, 0, kSample, "20240305070809"},
                      FormatCase{"date_a", Form::kDateA, '.', 0, 0, kSample, "2024.03.05"},
                      FormatCase{"date_no_separator", Form::kDate, 0, 0, 0, kSample, "20240305"},
                      FormatCase{"time_with_ms", Form::kTime, ':', 0, 0, kSample, "07:08:09.010"},
                      FormatCase{"time_separator_0_six_digits", Form::kTime, 0, 0, 0, kSample, "070809"},
                      FormatCase{"time_a", Form::kTimeA, '-', 0, 0, kSample, "07-08-09.010"},
                      FormatCase{"compact", Form::kCompact, 0, 0, 0, kSample, "20240305-070809"},
                      FormatCase{"zeros", Form::kDateTimeA, '/', ':', ' ', UnpackedValue{}, "0000/00/00 00:00:00.000"},
                      FormatCase{"wide_values_keep_all_digits", Form::kDateTimeA, '/', ':', ' ',
                                 Date(12345, 65535, 100, 99, 60, 61, 65535), "12345/65535/100 99:60:61.65535"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnpackedValue, FormsChain) {
  wchar_t buffer[2 * UnpackedValue::kTextBufferSize];
  // The returned end is the position of the terminator. The underscore overwrites it and
  // FormatTime carries on right behind.
  wchar_t* end = kSample.FormatDate(buffer, L'-');
  *end++ = L'_';
  kSample.FormatTime(end, 0);
  EXPECT_EQ(std::wstring(buffer), L"2024-03-05_070809");
}

enum class Parser { kCompact, kDate, kTime, kDateTime };

// s1 and s2 are the separators the parser must find; kCompact uses neither, and only kDateTime
// uses s2.
struct ParseCase {
  const char* name;
  Parser parser;
  const wchar_t* text;
  wchar_t s1, s2;
  bool ok;
  UnpackedValue expected;  // fields after the call (the start value when !ok)
};

// Every parse starts from this value, so a failure shows that nothing changed.
const UnpackedValue kStart = Date(1999, 9, 9, 9, 9, 9, 9);

// Works on its own copy and changes the date alone, which states that a date parse keeps the time
// fields it found.
UnpackedValue With(UnpackedValue v, uint16_t y, uint16_t m, uint16_t d) {
  v.year = y;
  v.month = m;
  v.day = d;
  return v;
}
// The counterpart for time parses: the date fields stay. Nested around With it describes a full
// date and time parse.
UnpackedValue WithTime(UnpackedValue v, uint16_t hh, uint16_t mm, uint16_t ss, uint16_t ms) {
  v.hour = hh;
  v.minute = mm;
  v.second = ss;
  v.milliseconds = ms;
  return v;
}

class UnpackedValueParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UnpackedValueParse, SetsFieldsOnlyOnSuccess) {
  const auto& c = GetParam();
  UnpackedValue v = kStart;
  bool ok = false;
  switch (c.parser) {
    case Parser::kCompact: ok = v.ParseCompact(c.text); break;
    case Parser::kDate: ok = v.ParseDate(c.text, c.s1); break;
    case Parser::kTime: ok = v.ParseTime(c.text, c.s1); break;
    case Parser::kDateTime: ok = v.ParseDateTime(c.text, c.s1, c.s2); break;
  }
  EXPECT_EQ(ok, c.ok);
  // The whole value is compared, so a parser that stored the year before stumbling over the day
  // would be caught.
  EXPECT_EQ(v, c.expected);
}

// Texts have fixed positions: leaving out the last millisecond digit or writing a comma for the
// point fails. Only ASCII digits count, so U+0665 is refused, but ranges aren't checked and month
// 13 passes. The compact form reads eight digits and ignores what follows, which lets it take the
// date from a name such as 20240305-070809.log.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackedValueParse,
    ::testing::Values(
        ParseCase{"compact", Parser::kCompact, L"20240305", 0, 0, true, With(kStart, 2024, 3, 5)},
        ParseCase{"compact_ignores_rest", Parser::kCompact, L"20240305-070809.log", 0, 0, true, With(kStart, 2024, 3, 5)},
        ParseCase{"compact_short", Parser::kCompact, L"2024030", 0, 0, false, kStart},
        ParseCase{"compact_letter", Parser::kCompact, L"2024O305", 0, 0, false, kStart},
        ParseCase{"compact_empty", Parser::kCompact, L"", 0, 0, false, kStart},
        ParseCase{"compact_null", Parser::kCompact, nullptr, 0, 0, false, kStart},
        ParseCase{"date", Parser::kDate, L"2024-03-05", L'-', 0, true, With(kStart, 2024, 3, 5)},
        ParseCase{"date_month_13_accepted", Parser::kDate, L"2024/13/01", L'/', 0, true, With(kStart, 2024, 13, 1)},
        ParseCase{"date_wrong_separator", Parser::kDate, L"2024-03-05", L'/', 0, false, kStart},
        ParseCase{"date_arabic_indic_digit", Parser::kDate, L"2024-03-0\u0665", L'-', 0, false, kStart},
        ParseCase{"time", Parser::kTime, L"12:34:56.789", L':', 0, true, WithTime(kStart, 12, 34, 56, 789)},
        ParseCase{"time_without_ms_rejected", Parser::kTime, L"12:34:56", L':', 0, false, kStart},
        ParseCase{"time_comma_rejected", Parser::kTime, L"12:34:56,789", L':', 0, false, kStart},
        ParseCase{"date_time", Parser::kDateTime, L"2024/03/05 07:08:09.010", L'/', L':', true,
                  WithTime(With(kStart, 2024, 3, 5), 7, 8, 9, 10)},
        ParseCase{"date_time_T_rejected", Parser::kDateTime, L"2024/03/05T07:08:09.010", L'/', L':', false, kStart},
        ParseCase{"date_time_cut_short", Parser::kDateTime, L"2024/03/05 07:08:09.01", L'/', L':', false, kStart}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnpackedValue, FormatThenParseRoundTrips) {
  wchar_t buffer[UnpackedValue::kTextBufferSize];
  // The join has to be a blank: the formatter would write any character there, but ParseDateTime
  // accepts no T.
  kSample.FormatDateTime(buffer, L'/', L':', L' ');
  UnpackedValue back;
  ASSERT_TRUE(back.ParseDateTime(buffer, L'/', L':'));
  EXPECT_EQ(back, kSample);
}

// Local-time tests run in UTC so that the expected text is fixed.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before setenv, which may invalidate the pointer from getenv. hadTz_
    // keeps an unset TZ apart from an empty one, so that TearDown can restore either.
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) oldTz_ = tz;
    setenv("TZ", "UTC", 1);
    // Makes the C library take over the changed TZ; TearDown needs the same call after restoring
    // it.
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

struct LocalCase {
  const char* name;
  int64_t t;
  bool withMs;
  const wchar_t* format;
  std::wstring text;
};

// LocalTime already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LocalTimeWrite : public LocalTime, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(LocalTimeWrite, Writes) {
  const auto& c = GetParam();
  std::wostringstream out;
  const auto value = c.withMs ? cmn::MakeLocalTimeMs(c.t, c.format) : cmn::MakeLocalTime(c.t, c.format);
  cmn::WriteLocalTime(out, value);
  EXPECT_EQ(out.str(), c.text);
}

constexpr int64_t k2023 = 1'700'000'000LL * 10'000'000;  // 2023-11-14 22:13:20 UTC

// Anything under one whole second, such as 9'999'999 units, counts as no time and writes nothing,
// even when milliseconds are asked for. 1'230'000 units are 123 ms, and 50'000 units are 5 ms,
// padded to .005.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalTimeWrite,
    ::testing::Values(LocalCase{"zero_is_empty", 0, true, L"%T", L""},
                      LocalCase{"below_one_second_is_empty", 9'999'999, true, L"%T", L""},
                      LocalCase{"one_second", 10'000'000, false, L"%Y-%m-%d %H:%M:%S", L"1970-01-01 00:00:01"},
                      LocalCase{"time_only", k2023 + 1'230'000, false, L"%T", L"22:13:20"},
                      LocalCase{"with_ms", k2023 + 1'230'000, true, L"%Y/%m/%d %H:%M:%S", L"2023/11/14 22:13:20.123"},
                      LocalCase{"ms_padded", k2023 + 50'000, true, L"%T", L"22:13:20.005"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalTime, StreamKeepsZeroFillAfterMilliseconds) {
  std::wostringstream out;
  out << cmn::MakeLocalTimeMs(k2023, L"%T");
  // setw holds for one item but the fill character stays with the stream. The zero fill left by
  // the milliseconds turns 7 into 0007, which follows .000 directly.
  out << std::setw(4) << 7;
  EXPECT_EQ(out.str(), L"22:13:20.0000007");
}

TEST(SystemTime, ReadingsAgree) {
  // The clock is read before and after the calls under test, and their results must lie between
  // the two readings, since no two readings need be equal.
  const int64_t before = os::GetSystemTime100ns();
  UnpackedValue utc;
  utc.SetUtcNow();
  uint64_t fileTime = 0;
  ASSERT_TRUE(os::GetSystemFileTime(&fileTime));
  const int64_t after = os::GetSystemTime100ns();

  // File time counts from an earlier starting point than 1970, so the offset is added before
  // comparing.
  EXPECT_GE(fileTime, uint64_t(before) + os::kFileTimeUnixEpochOffset);
  EXPECT_LE(fileTime, uint64_t(after) + os::kFileTimeUnixEpochOffset);
  const int64_t utcSeconds = int64_t(utc.GetSecondsAsInteger());
  // GetSecondsAsInteger drops the milliseconds, so both limits are cut to whole seconds too;
  // otherwise the lower one could lie above the reading.
  EXPECT_GE(utcSeconds, before / 10'000'000);
  EXPECT_LE(utcSeconds, after / 10'000'000);
  EXPECT_LT(utc.dayOfWeek, 7);
  EXPECT_LT(utc.milliseconds, 1000);
  // 1970-01-01 was a Thursday.
  EXPECT_EQ(utc.dayOfWeek, (utc.GetDateAsInteger() + 4) % 7);

  UnpackedValue local;
  local.SetLocalNow();
  // The zone isn't fixed in this test, so only loose limits can be checked for local time.
  EXPECT_GE(local.year, 2024);
  EXPECT_GE(local.month, 1);
  EXPECT_LE(local.month, 12);
}

}  // namespace
