/*
 * Reads query results in batches through a database cursor and converts values between requests,
 * SOCI and records. A query's SQL goes through DeclareRowsCursor, is prepared with its parameters
 * bound and is handed to ForEachRow, whose callback turns columns into wide text, numbers and
 * UnpackedValue with the readers at the end.
 */
#include "db_service/core/SqlRows.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>

#include "core/TextConv.h"

namespace DbService {

RowCastException::RowCastException(const std::wstring& message) : message_(cmn::WideToUtf8(message)) {}

std::string ToLikePattern(const std::wstring& text) {
  // Appended in place: g++ 12 misreads `"%" + std::string&&` as an
  // overlapping copy (-Wrestrict) in optimised builds.
  std::string pattern = cmn::WideToUtf8(text);
  pattern.insert(pattern.begin(), '%');
  pattern.push_back('%');
  return pattern;
}

namespace Sql {
namespace {

// The name is fixed, so a callback of ForEachRow must not start another ForEachRow on the same
// session: this cursor is still open.
constexpr char kRowsCursor[] = "dbsvc_rows";

// Whatever is not idle counts as a transaction, a failed one too; a backend other than
// PostgreSQL's counts as none.
bool InTransaction(soci::session& session) {
  auto* backend = dynamic_cast<soci::postgresql_session_backend*>(session.get_backend());
  return backend != nullptr && backend->conn_ != nullptr && PQtransactionStatus(backend->conn_) != PQTRANS_IDLE;
}

}  // namespace

std::string DeclareRowsCursor(const char* sql) {
  return std::string("DECLARE ") + kRowsCursor + " NO SCROLL CURSOR FOR " + sql;
}

void ForEachRow(soci::session& session, const soci::details::prepare_temp_type& declare,
                const std::function<void(const soci::row&)>& each) {
  // The statement first: SOCI keeps the text of a prepared query in its
  // session until a statement takes it, and the next query replaces it.
  soci::statement opened(declare);
  const bool ownTransaction = !InTransaction(session);
  if (ownTransaction) session << "BEGIN READ ONLY";
  try {
    opened.execute(true);
    const std::string fetch = "FETCH " + std::to_string(kCursorBatchRows) + " FROM " + kRowsCursor;
    // A batch that is not full ends the loop: 1200 rows come as 500, 500 and 200, while 1000 rows
    // need a third, empty fetch.
    for (size_t count = kCursorBatchRows; count == kCursorBatchRows;) {
      count = 0;
      soci::rowset<soci::row> rows = (session.prepare << fetch);
      for (const soci::row& row : rows) {
        ++count;
        each(row);
      }
    }
    // COMMIT closes the cursor with its transaction; in the caller's transaction it must be closed
    // by name, or the next DECLARE there would fail.
    session << (ownTransaction ? std::string("COMMIT") : std::string("CLOSE ") + kRowsCursor);
  } catch (...) {
    // A transaction of the caller is left for the caller to roll back.
    if (ownTransaction) {
      try {
        session << "ROLLBACK";
      } catch (...) {
        // The connection is gone with the transaction.
      }
    }
    throw;
  }
}

std::tm ToTm(const UnpackedValue& value) {
  std::tm tm{};
  tm.tm_sec = value.second;
  tm.tm_min = value.minute;
  tm.tm_hour = value.hour;
  tm.tm_mday = value.day;
  // December 2025 becomes month 11 and year 125.
  tm.tm_mon = static_cast<int>(value.month) - 1;
  tm.tm_year = static_cast<int>(value.year) - 1900;
  tm.tm_wday = value.dayOfWeek;
  return tm;
}

UnpackedValue FromTm(const std::tm& tm) {
  UnpackedValue value;
  value.year = static_cast<uint16_t>(tm.tm_year + 1900);
  value.month = static_cast<uint16_t>(tm.tm_mon + 1);
  value.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  value.day = static_cast<uint16_t>(tm.tm_mday);
  value.hour = static_cast<uint16_t>(tm.tm_hour);
  value.minute = static_cast<uint16_t>(tm.tm_min);
  value.second = static_cast<uint16_t>(tm.tm_sec);
  value.milliseconds = 0;
  return value;
}

std::tm DefaultIntervalStart() {
  std::tm tm{};
  // Days count from 1, unlike the zeroed month and year, so a zero here would not be a date.
  tm.tm_mday = 1;
  return tm;
}

std::tm DefaultIntervalEnd() {
  UnpackedValue now;
  now.SetUtcNow();
  return ToTm(now);
}

std::optional<std::tm> ToOptionalTm(const std::optional<UnpackedValue>& value) {
  if (!value) return std::nullopt;
  return ToTm(*value);
}

std::optional<std::string> ToOptionalLikePattern(const std::optional<std::wstring>& text) {
  if (!text || text->empty()) return std::nullopt;
  return ToLikePattern(*text);
}

std::optional<std::string> JoinWords(const std::optional<std::vector<std::wstring>>& words) {
  if (!words || words->empty()) return std::nullopt;
  std::string joined;
  for (size_t i = 0; i < words->size(); ++i) {
    if (i > 0) joined += ' ';
    joined += cmn::WideToUtf8((*words)[i]);
  }
  return joined;
}

std::optional<std::wstring> OptionalText(const soci::row& row, size_t index) {
  // The indicator comes first because get() throws on NULL.
  if (row.get_indicator(index) == soci::i_null) return std::nullopt;
  return cmn::Utf8ToWide(row.get<std::string>(index));
}

std::optional<int32_t> OptionalInt(const soci::row& row, size_t index) {
  if (row.get_indicator(index) == soci::i_null) return std::nullopt;
  return row.get<int>(index);
}

std::wstring Text(const soci::row& row, size_t index) { return cmn::Utf8ToWide(row.get<std::string>(index)); }

UnpackedValue Time(const soci::row& row, size_t index) { return FromTm(row.get<std::tm>(index)); }

}  // namespace Sql
}  // namespace DbService
