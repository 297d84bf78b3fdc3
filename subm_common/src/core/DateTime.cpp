/*
 * Turns calendar fields into fixed-width text and back, counts days and seconds since 1970, and
 * reads the wall clock. The writers are templates shared by the wide and narrow methods; each
 * helper returns the position after its last character, so longer forms are built by chaining. The
 * parsers read into local field groups first and store them only after the whole text has matched.
 * The stream functions work in two steps: one builds a local time from a 100-ns count, the other
 * prints it unless it is empty.
 */
#include "core/DateTime.h"

#include <time.h>

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <stdexcept>

namespace {

// Writes `value` with at least `width` digits, zero-padded; a value wider
// than `width` keeps all its digits.
template <typename Ch>
Ch* WriteNumber(Ch* out, unsigned value, int width) {
  // Ten digits hold the largest 32-bit value, 4294967295. They are collected lowest first and
  // copied out in reverse: 45 with width 4 stores 5, 4, then writes two zeros, 4, 5.
  Ch digits[10];
  int count = 0;
  // The test comes last so that 0 still yields one digit.
  do {
    digits[count++] = static_cast<Ch>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = count; i < width; ++i) *out++ = static_cast<Ch>('0');
  while (count > 0) *out++ = digits[--count];
  return out;
}

template <typename Ch>
Ch* WriteSeparator(Ch* out, Ch separator) {
  if (separator != 0) *out++ = separator;
  return out;
}

template <typename Ch>
Ch* FormatDateImpl(const UnpackedValue& v, Ch* out, Ch separator) {
  out = WriteNumber(out, v.year, 4);
  out = WriteSeparator(out, separator);
  out = WriteNumber(out, v.month, 2);
  out = WriteSeparator(out, separator);
  out = WriteNumber(out, v.day, 2);
  *out = 0;
  return out;
}

template <typename Ch>
Ch* FormatTimeImpl(const UnpackedValue& v, Ch* out, Ch separator) {
  out = WriteNumber(out, v.hour, 2);
  out = WriteSeparator(out, separator);
  out = WriteNumber(out, v.minute, 2);
  out = WriteSeparator(out, separator);
  out = WriteNumber(out, v.second, 2);
  // The separator also decides about the milliseconds: with ':' the result is like 14:07:09.050,
  // with 0 it is 140709.
  if (separator != 0) {
    *out++ = static_cast<Ch>('.');
    out = WriteNumber(out, v.milliseconds, 3);
  }
  *out = 0;
  return out;
}

template <typename Ch>
Ch* FormatDateTimeImpl(const UnpackedValue& v, Ch* out, Ch dateSeparator, Ch timeSeparator, Ch join) {
  // The NUL that ends the date is overwritten by the joining character or, when that is 0, by the
  // first hour digit.
  out = FormatDateImpl(v, out, dateSeparator);
  out = WriteSeparator(out, join);
  return FormatTimeImpl(v, out, timeSeparator);
}

// Reads exactly `count` digits 0-9 from `*text`; advances past them.
bool ReadDigits(const wchar_t*& text, int count, uint16_t* value) {
  // The callers ask for at most four digits, so the result stays within 9999 and fits uint16_t.
  unsigned result = 0;
  for (int i = 0; i < count; ++i) {
    const wchar_t c = text[i];
    // A NUL fails this test too, so reading stops at the end of a short text. `text` has not moved
    // at that point.
    if (c < L'0' || c > L'9') return false;
    result = result * 10 + static_cast<unsigned>(c - L'0');
  }
  text += count;
  *value = static_cast<uint16_t>(result);
  return true;
}

bool ReadSeparator(const wchar_t*& text, wchar_t separator) {
  if (separator == 0) return true;
  // At the end of the text the NUL differs from the separator, so the pointer never steps past it.
  if (*text != separator) return false;
  ++text;
  return true;
}

struct DateFields {
  uint16_t year, month, day;

  // Leaves dayOfWeek and the time fields as they were.
  void StoreIn(UnpackedValue* v) const {
    v->year = year;
    v->month = month;
    v->day = day;
  }
};
struct TimeFields {
  uint16_t hour, minute, second, milliseconds;

  void StoreIn(UnpackedValue* v) const {
    v->hour = hour;
    v->minute = minute;
    v->second = second;
    v->milliseconds = milliseconds;
  }
};

bool ReadDate(const wchar_t*& text, wchar_t separator, DateFields* date) {
  return ReadDigits(text, 4, &date->year) && ReadSeparator(text, separator) && ReadDigits(text, 2, &date->month) &&
         ReadSeparator(text, separator) && ReadDigits(text, 2, &date->day);
}

// The point and three millisecond digits are required whatever the separator is.
bool ReadTime(const wchar_t*& text, wchar_t separator, TimeFields* time) {
  return ReadDigits(text, 2, &time->hour) && ReadSeparator(text, separator) && ReadDigits(text, 2, &time->minute) &&
         ReadSeparator(text, separator) && ReadDigits(text, 2, &time->second) && ReadSeparator(text, L'.') &&
         ReadDigits(text, 3, &time->milliseconds);
}

// Days from 1970-01-01 to the given date in the proleptic Gregorian
// calendar. A month outside 1-12 counts on into the neighbouring years and a
// day outside the month counts on from its first day, so every field value
// gives a defined number.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  const int64_t monthIndex = m - 1;
  // Division rounds down for negative indexes as well: month 0 has index -1, giving year - 1 and
  // month 12; month 13 gives year + 1 and month 1.
  y += monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
  m = monthIndex - 12 * (monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12) + 1;
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day number within the March-based year: 1 March gives 0, 1 April (153 + 2) / 5 = 31, 1 January
  // 306.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days. For 1970-01-01 the era is 4 and doe 135080, so 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void FillFromTm(UnpackedValue* v, const std::tm& tm, long nanoseconds) {
  // std::tm counts years from 1900 and months from 0.
  v->year = static_cast<uint16_t>(tm.tm_year + 1900);
  v->month = static_cast<uint16_t>(tm.tm_mon + 1);
  v->dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  v->day = static_cast<uint16_t>(tm.tm_mday);
  v->hour = static_cast<uint16_t>(tm.tm_hour);
  v->minute = static_cast<uint16_t>(tm.tm_min);
  v->second = static_cast<uint16_t>(std::min(tm.tm_sec, 59));  // a leap second reads as :59
  v->milliseconds = static_cast<uint16_t>(nanoseconds / 1'000'000);
}

}  // namespace

void UnpackedValue::SetLocalNow() {
  timespec ts;
  // Seconds and milliseconds come from one reading, so they belong to the same instant.
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  FillFromTm(this, tm, ts.tv_nsec);
}

void UnpackedValue::SetUtcNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  gmtime_r(&ts.tv_sec, &tm);
  FillFromTm(this, tm, ts.tv_nsec);
}

wchar_t* UnpackedValue::FormatDate(wchar_t* buffer, wchar_t separator) const {
  return FormatDateImpl(*this, buffer, separator);
}
char* UnpackedValue::FormatDateA(char* buffer, char separator) const { return FormatDateImpl(*this, buffer, separator); }
wchar_t* UnpackedValue::FormatTime(wchar_t* buffer, wchar_t separator) const {
  return FormatTimeImpl(*this, buffer, separator);
}
char* UnpackedValue::FormatTimeA(char* buffer, char separator) const { return FormatTimeImpl(*this, buffer, separator); }
wchar_t* UnpackedValue::FormatDateTime(wchar_t* buffer, wchar_t dateSeparator, wchar_t timeSeparator,
                                       wchar_t join) const {
  return FormatDateTimeImpl(*this, buffer, dateSeparator, timeSeparator, join);
}
char* UnpackedValue::FormatDateTimeA(char* buffer, char dateSeparator, char timeSeparator, char join) const {
  return FormatDateTimeImpl(*this, buffer, dateSeparator, timeSeparator, join);
}

wchar_t* UnpackedValue::FormatCompact(wchar_t* buffer) const {
  // Zero separators drop the milliseconds as well, giving for example 20240305-140709.
  wchar_t* out = FormatDateImpl(*this, buffer, L'\0');
  *out++ = L'-';
  return FormatTimeImpl(*this, out, L'\0');
}

uint32_t UnpackedValue::GetDateAsInteger() const {
  if (year < 1970) throw std::invalid_argument("UnpackedValue::GetDateAsInteger() : year must not be less 1970");
  const int64_t days = DaysFromCivil(year, month, day);
  // Year 1970 with month 0 or day 0 lands before the epoch; such negative counts become 0 instead
  // of wrapping to a huge unsigned number.
  return days < 0 ? 0 : static_cast<uint32_t>(days);
}

uint64_t UnpackedValue::GetSecondsAsInteger() const {
  // The factors are widened to 64 bits before multiplying. 1970-01-02 01:01:01 gives 86400 + 3600
  // + 60 + 1 = 90061.
  return static_cast<uint64_t>(GetDateAsInteger()) * 86400 + static_cast<uint64_t>(hour) * 3600 +
         static_cast<uint64_t>(minute) * 60 + second;
}

// Reads the date half of FormatCompact's output; the rest is ignored and the time fields keep
// their values.
bool UnpackedValue::ParseCompact(const wchar_t* text) { return ParseDate(text, L'\0'); }

bool UnpackedValue::ParseDate(const wchar_t* text, wchar_t separator) {
  DateFields date{};
  if (text == nullptr || !ReadDate(text, separator, &date)) return false;
  date.StoreIn(this);
  return true;
}

bool UnpackedValue::ParseTime(const wchar_t* text, wchar_t separator) {
  TimeFields time{};
  if (text == nullptr || !ReadTime(text, separator, &time)) return false;
  time.StoreIn(this);
  return true;
}

bool UnpackedValue::ParseDateTime(const wchar_t* text, wchar_t dateSeparator, wchar_t timeSeparator) {
  DateFields date{};
  TimeFields time{};
  // Each reader advances `text` for the next one. Nothing is stored until both halves have
  // matched, so a bad time leaves the date unchanged too.
  if (text == nullptr || !ReadDate(text, dateSeparator, &date) || !ReadSeparator(text, L' ') ||
      !ReadTime(text, timeSeparator, &time))
    return false;
  date.StoreIn(this);
  time.StoreIn(this);
  return true;
}

namespace cmn {

LocalTimeValue MakeLocalTime(int64_t t, const wchar_t* format) {
  LocalTimeValue value;
  const int64_t s = t / 10'000'000;
  // The format is still null here, which is what marks the value as empty.
  if (s == 0) return value;
  const time_t seconds = static_cast<time_t>(s);
  if (localtime_r(&seconds, &value.tm) == nullptr) return LocalTimeValue();
  value.format = format;
  return value;
}

LocalTimeValue MakeLocalTimeMs(int64_t t, const wchar_t* format) {
  LocalTimeValue value = MakeLocalTime(t, format);
  if (!value.IsEmpty()) {
    const int64_t s = t / 10'000'000;
    // Whole milliseconds less those of the full seconds: t = 12345678900 gives 1234567 - 1234000 =
    // 567.
    value.milliseconds = t / 10'000 - s * 1000;
  }
  return value;
}

std::wostream& WriteLocalTime(std::wostream& stream, const LocalTimeValue& value) {
  if (value.IsEmpty()) return stream;
  stream << std::put_time(&value.tm, value.format);
  // Tests presence, not the number, so 0 prints as .000. The width applies to this one output
  // only.
  if (value.milliseconds) stream << L'.' << std::setw(3) << std::setfill(L'0') << *value.milliseconds;
  return stream;
}

}  // namespace cmn

namespace os {

int64_t GetSystemTime100ns() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The cast makes the multiplication 64-bit; nanoseconds below a full 100 are cut off.
  return static_cast<int64_t>(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100;
}

bool GetSystemFileTime(uint64_t* fileTime) {
  // A null pointer skips the write, and the result is still true.
  if (fileTime != nullptr) *fileTime = static_cast<uint64_t>(GetSystemTime100ns()) + kFileTimeUnixEpochOffset;
  return true;
}

}  // namespace os
