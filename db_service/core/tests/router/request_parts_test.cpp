/*
 * Checks how a time interval's bound is read from text, and how a request's data and its size are
 * written for the log. The first two tests run tables of rows through one loop each, with further
 * cases after it; the last compares single values. They share no state, so each can run alone. The
 * size in the note on cut data has the form that the last test pins down.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_service/core/RequestLog.h"
#include "db_service/core/RestinioRestRouter.h"

namespace {

using DbService::RestApi::ParseIntervalBound;
using Web::Restinio::ServiceException;

TEST(DbsvcIntervalBound, OnlyDatesOfTheCalendarAreRead) {
  struct Row {
    const wchar_t* text;
    bool read;  // false: 422 "Cannot parse interval bound"
  };
  // The leap year rows cover the century rule: 2000 divides by 400 and has a 29 February, 1900
  // does not. In the last two rows the added ".000" gives "10:00:00.5.000" and "10:00.000",
  // neither of which is the form.
  const Row rows[] = {
      {L"2025-03-01 10:00:00", true},
      {L"2025-03-01 10:00:00.250", true},
      {L"2024-02-29 23:59:59.999", true},
      {L"2000-02-29 00:00:00", true},
      {L"0001-01-01 00:00:00", true},
      {L"9999-12-31 23:59:59", true},
      {L"2025-02-30 00:00:00", false},
      {L"2025-02-29 00:00:00", false},
      {L"1900-02-29 00:00:00", false},
      {L"2025-04-31 00:00:00", false},
      {L"2025-13-45 99:99:99", false},
      {L"2025-00-10 00:00:00", false},
      {L"2025-01-00 00:00:00", false},
      {L"0000-01-01 00:00:00", false},
      {L"2025-01-01 24:00:00", false},
      {L"2025-01-01 23:60:00", false},
      {L"2025-01-01 23:59:60", false},
      {L"2025-03-01T10:00:00", false},
      // Only the first 23 characters are read; what follows them is ignored.
      {L"2025-03-01 10:00:00.123 junk after the bound", true},
      {L"2025-03-01 10:00:00.123456", true},
      {L"2025-03-01 10:00:00.000 ", true},
      {L"2025-03-01 10:00:0x.000123", false},
      {L"2025-02-30 10:00:00.000123", false},
      // A shorter text gets ".000", and must then be the form.
      {L"2025-03-01 10:00:00.5", false},
      {L"2025-03-01 10:00", false},
  };
  for (const Row& row : rows) {
    std::optional<UnpackedValue> bound;
    bool refused = false;
    try {
      bound = ParseIntervalBound(std::wstring(row.text), "IntervalStart");
    } catch (const ServiceException& e) {
      // Another exception type is not caught here: it fails the test and leaves the remaining rows
      // unchecked.
      refused = true;
      EXPECT_EQ(e.Status, 422);
      EXPECT_EQ(e.Title, L"Cannot parse interval bound");
    }
    EXPECT_EQ(!refused, row.read) << std::string(row.text, row.text + std::wcslen(row.text));
    // Checked apart from the exception: an empty result returned without a throw would pass the
    // line above.
    EXPECT_EQ(bound.has_value(), row.read);
  }
  // The microseconds of Python's str(datetime) leave the milliseconds as
  // they stand.
  const std::optional<UnpackedValue> micro = ParseIntervalBound(std::wstring(L"2025-03-01 10:00:01.250999"), "IntervalEnd");
  ASSERT_TRUE(micro.has_value());
  // ".250999" is cut, not rounded, which would give 251.
  EXPECT_EQ(micro->second, 1);
  EXPECT_EQ(micro->milliseconds, 250);
}

TEST(DbsvcRequestLog, DataIsCutToTheBound) {
  using Web::Restinio::RequestLog::AppendData;
  using Web::Restinio::RequestLog::kDataBound;
  // The rows hold views into this string and the next, so both must outlive the table.
  const std::string bound(kDataBound, 'a');
  // "é" is two bytes: placed across the bound, it is left out whole.
  const std::string across = std::string(kDataBound - 1, 'a') + "\xC3\xA9" + "b";
  struct Row {
    const char* what;
    std::vector<std::string_view> pieces;
    std::wstring expected;
  };
  const Row rows[] = {
      {"empty", {}, L""},
      {"short", {"abc"}, L"abc"},
      {"exactly the bound", {bound}, std::wstring(kDataBound, L'a')},
      {"one byte more", {bound, "b"}, std::wstring(kDataBound, L'a') + L"... (4097 bytes, first 4 KiB shown)"},
      {"pieces read as one", {"ab", "", "c\xC3\xA9"}, L"abc\u00e9"},
      {"a character across the bound", {across},
       std::wstring(kDataBound - 1, L'a') + L"... (4098 bytes, first 4 KiB shown)"},
  };
  for (const Row& row : rows) {
    // The line starts with text of its own, which must stay and must not count towards the bound.
    std::wstring line = L"DATA: ";
    AppendData(line, row.pieces);
    EXPECT_EQ(line, L"DATA: " + row.expected) << row.what;
  }
  // A large body in pieces.
  const std::string piece(1024 * 1024, 'x');
  // Thirty views of the same 1 MiB string: 31457280 bytes of data without allocating them.
  std::vector<std::string_view> large(30, piece);
  std::wstring line;
  AppendData(line, large);
  EXPECT_EQ(line, std::wstring(kDataBound, L'x') + L"... (30 MB, first 4 KiB shown)");
}

// A unit is used from ten of it upwards, and the rest is dropped: 10485759 bytes are one short of
// 10240 KiB and show as 10239 KiB.
TEST(DbsvcRequestLog, DataSizes) {
  using Web::Restinio::RequestLog::FormatDataSize;
  EXPECT_EQ(FormatDataSize(0), L"0 bytes");
  EXPECT_EQ(FormatDataSize(10239), L"10239 bytes");
  EXPECT_EQ(FormatDataSize(10240), L"10 KiB");
  EXPECT_EQ(FormatDataSize(10 * 1024 * 1024 - 1), L"10239 KiB");
  EXPECT_EQ(FormatDataSize(10 * 1024 * 1024), L"10 MB");
  EXPECT_EQ(FormatDataSize(30ull * 1024 * 1024 + 5), L"30 MB");
}

}  // namespace
