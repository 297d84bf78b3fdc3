#pragma once
// What the four queries of the event log service share: the exception by
// which every row reader reports a database row that does not fit its
// record (DbService::RowCastException), the conversions between the
// database's calendar time (std::tm) and UnpackedValue, the default
// interval bounds, and the forms in which request texts become bound
// parameters (LIKE patterns, lists of blank-separated words).
//
// Request texts reach the database only as bound parameters: the SQL texts
// of the service are constants.
//
// A query's rows are read through a cursor, kCursorBatchRows at a time
// (ForEachRow): libpq holds a whole result in memory at once, so a query
// read in one go would hold all its rows beside the reply made of them.
//
// Thread affinity: none; every function works on its arguments only.

#include <soci/soci.h>

#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/DateTime.h"
#include "core/TextConv.h"

namespace DbService {

class RowCastException : public std::exception {
 public:
  explicit RowCastException(const std::wstring& message);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// "%" + the UTF-8 text + "%": a case-sensitive substring match in which "%"
// and "_" of the text keep their LIKE meaning.
std::string ToLikePattern(const std::wstring& text);

namespace Sql {

// Year - 1900, month - 1, day of week copied, milliseconds dropped.
std::tm ToTm(const UnpackedValue& value);
// Milliseconds 0.
UnpackedValue FromTm(const std::tm& tm);

// 1900-01-01 00:00:00: the start of an interval that a request leaves open.
std::tm DefaultIntervalStart();
// The current time in UTC, whole seconds: the end of an interval that a
// request leaves open, on the same time base as the database's
// "now() at time zone 'utc'" that the queries measure open periods with.
std::tm DefaultIntervalEnd();

// The given time in its std::tm form, or nothing.
std::optional<std::tm> ToOptionalTm(const std::optional<UnpackedValue>& value);

// A given, non-empty text as a LIKE pattern (ToLikePattern); nothing for an
// absent or empty one, which the queries bind as "%%" (no filter).
std::optional<std::string> ToOptionalLikePattern(const std::optional<std::wstring>& text);

// The UTF-8 words joined by single blanks; nothing for an absent or empty
// list, which the queries bind as the empty text (no filter).
std::optional<std::string> JoinWords(const std::optional<std::vector<std::wstring>>& words);

// The rows a query's cursor gives at a time: at most these are in memory
// while its reply is made of them.
inline constexpr size_t kCursorBatchRows = 500;

// "DECLARE <cursor> NO SCROLL CURSOR FOR " + `sql`: the text to prepare, with
// the query's parameters bound, for ForEachRow.
std::string DeclareRowsCursor(const char* sql);

// Opens the cursor that `declare` (a prepared DeclareRowsCursor text, its
// parameters bound) declares and calls `each` with every row of it in
// order, fetching kCursorBatchRows at a time. A cursor lives in a
// transaction: it runs in the session's own when one is open (and closes
// the cursor at the end), else in a read-only one of its own. SOCI errors
// and whatever `each` throws pass out unchanged.
void ForEachRow(soci::session& session, const soci::details::prepare_temp_type& declare,
                const std::function<void(const soci::row&)>& each);

// Runs a row reader and turns what the row access raises into
// RowCastException: a SOCI error (a NULL in a required column) with "Data
// type mismatch between row struct and database result: " and the SOCI
// message, a column of another type (bad cast) with "Date type mismatch
// between row struct and database result: " and its message. Checks of the
// reader that throw RowCastException themselves pass unchanged.
template <class Reader>
auto GuardRowRead(Reader&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const soci::soci_error& e) {
    throw RowCastException(L"Data type mismatch between row struct and database result: " +
                           cmn::Utf8ToWide(e.get_error_message()));
  } catch (const std::bad_cast& e) {
    throw RowCastException(L"Date type mismatch between row struct and database result: " + cmn::Utf8ToWide(e.what()));
  }
}

// Column `index` as text converted to wide text, or nothing when it is NULL.
std::optional<std::wstring> OptionalText(const soci::row& row, size_t index);
// Column `index` as a whole number, or nothing when it is NULL.
std::optional<int32_t> OptionalInt(const soci::row& row, size_t index);
// Column `index` as text converted to wide text; NULL raises the SOCI error.
std::wstring Text(const soci::row& row, size_t index);
// Column `index` as a timestamp converted to UnpackedValue.
UnpackedValue Time(const soci::row& row, size_t index);

}  // namespace Sql
}  // namespace DbService
