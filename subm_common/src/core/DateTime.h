#pragma once
// Calendar values: UnpackedValue, a broken-down date and time with
// fixed-width text forms and parsers and its day and second numbers since
// 1970; the local-time values that log lines and statistics print through
// wide streams; and the system (wall-clock) time readings.

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <optional>

// Eight fields in the order of the Windows SYSTEMTIME record. A new value is
// all zeros; no operation checks the ranges.
struct UnpackedValue {
  // Enough for every text form below, whatever the field values (a value
  // that does not fit its width is written with all its digits).
  static constexpr size_t kTextBufferSize = 48;

  uint16_t year = 0;
  uint16_t month = 0;      // 1-12
  uint16_t dayOfWeek = 0;  // 0 = Sunday; filled only by SetLocalNow / SetUtcNow
  uint16_t day = 0;        // 1-31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;

  void SetLocalNow();
  void SetUtcNow();

  // Text forms. Each writes into `buffer` (at least kTextBufferSize
  // characters), ends it with a NUL and returns a pointer to that NUL, so
  // forms can be chained. A separator of 0 means none.
  // YYYY sep MM sep DD
  wchar_t* FormatDate(wchar_t* buffer, wchar_t separator) const;
  char* FormatDateA(char* buffer, char separator) const;
  // HH sep MM sep SS, and ".mmm" when the separator is not 0
  wchar_t* FormatTime(wchar_t* buffer, wchar_t separator) const;
  char* FormatTimeA(char* buffer, char separator) const;
  // date form, joining character, time form
  wchar_t* FormatDateTime(wchar_t* buffer, wchar_t dateSeparator, wchar_t timeSeparator, wchar_t join) const;
  char* FormatDateTimeA(char* buffer, char dateSeparator, char timeSeparator, char join) const;
  // YYYYMMDD-HHMMSS
  wchar_t* FormatCompact(wchar_t* buffer) const;

  // Days since 1970-01-01 (Gregorian calendar). Throws std::invalid_argument
  // for a year before 1970.
  uint32_t GetDateAsInteger() const;
  // days * 86400 + hour * 3600 + minute * 60 + second; throws as above.
  uint64_t GetSecondsAsInteger() const;

  // Parsers of NUL-terminated wide text, read from its first character.
  // True on success; on failure nothing changes. Digits are 0-9 only, and
  // nothing after the parsed characters is looked at.
  bool ParseCompact(const wchar_t* text);                  // YYYYMMDD
  bool ParseDate(const wchar_t* text, wchar_t separator);  // YYYY sep MM sep DD
  bool ParseTime(const wchar_t* text, wchar_t separator);  // HH sep MM sep SS.mmm
  // date form, one blank, time form
  bool ParseDateTime(const wchar_t* text, wchar_t dateSeparator, wchar_t timeSeparator);

  bool operator==(const UnpackedValue&) const = default;
};

namespace cmn {

// A local calendar time ready for a wide stream. Empty when format is null.
struct LocalTimeValue {
  std::tm tm{};
  const wchar_t* format = nullptr;  // std::put_time format; not owned
  std::optional<int64_t> milliseconds;

  bool IsEmpty() const { return format == nullptr; }
};

// t: 100-ns units since 1970-01-01 00:00 UTC. A t below one second gives
// the empty value. `format` must outlive the value.
LocalTimeValue MakeLocalTime(int64_t t, const wchar_t* format);
// The same, with the milliseconds of t.
LocalTimeValue MakeLocalTimeMs(int64_t t, const wchar_t* format);
// Writes nothing for an empty value; otherwise the time by the format, then
// "." and three millisecond digits when present (the stream keeps '0' as
// its fill character afterwards).
std::wostream& WriteLocalTime(std::wostream& stream, const LocalTimeValue& value);
inline std::wostream& operator<<(std::wostream& stream, const LocalTimeValue& value) {
  return WriteLocalTime(stream, value);
}

}  // namespace cmn

namespace os {

// 100-ns units between 1601-01-01 (Windows file time) and 1970-01-01.
constexpr uint64_t kFileTimeUnixEpochOffset = 116444736000000000ULL;

// Current system time as a Windows file time (100-ns units since
// 1601-01-01 UTC). Always true.
bool GetSystemFileTime(uint64_t* fileTime);
// Current system time in 100-ns units since 1970-01-01 UTC.
int64_t GetSystemTime100ns();

}  // namespace os
