#pragma once
// The database side of GET /system_logs: the newest lines of the table
// "system_log" within an interval, at most the configured row limit of
// them, handed back oldest first, with a TooManyRecords message when the
// limit was reached (older lines of the interval may then be missing).
//
// Order of calls, all on one request's thread: SystemLogsQuery on the
// request's session and the configured limit, the interval setters,
// FetchSystemLogRecords. A SOCI error (database down, statement refused, a
// negative limit) passes out unchanged; a row that does not fit ends the
// fetch with RowCastException.
//
// Thread affinity: one request's thread; nothing is shared.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "core/DateTime.h"
#include "vastrel_common/rest_api/SystemLogs.h"

namespace soci {
class session;
class row;
namespace details {
class prepare_temp_type;
}  // namespace details
}  // namespace soci

namespace DbService::Sql {

struct SystemLogsParameters {
  explicit SystemLogsParameters(soci::session& session) : Session(session) {}

  soci::session& Session;
  std::optional<std::tm> IntervalStart;  // start_time
  std::optional<std::tm> IntervalEnd;    // end_time
  std::optional<int32_t> RowsLimit;      // rows_limit
};

class SystemLogsQuery {
 public:
  // `rowsLimit` is the configured limit, read when the fetch runs.
  SystemLogsQuery(const int32_t& rowsLimit, soci::session& session) : rowsLimit_(rowsLimit), parameters_(session) {}

  void SetIntervalStart(const std::optional<UnpackedValue>& start);
  void SetIntervalEnd(const std::optional<UnpackedValue>& end);

  const int32_t& RowsLimit() const { return rowsLimit_; }
  SystemLogsParameters& Parameters() { return parameters_; }

 private:
  const int32_t& rowsLimit_;
  SystemLogsParameters parameters_;
};

// The query as a cursor to read its rows through (ForEachRow, SqlRows.h),
// prepared: empty start 1900-01-01 00:00:00, empty end the current UTC
// time, empty limit 100000.
soci::details::prepare_temp_type QuerySystemLogs(SystemLogsParameters& parameters);
SystemLogEvents::RestApi::SystemLogEvent ReadSystemLogsRow(const soci::row& row);
// Runs the query and calls `each` with every line, oldest first, as its row
// is read; returns the additional messages (TooManyRecords when the limit
// was reached).
std::vector<SystemLogEvents::RestApi::AdditionalMessageVariant> ForEachSystemLogRecord(
    SystemLogsQuery& query, const std::function<void(SystemLogEvents::RestApi::SystemLogEvent&&)>& each);
SystemLogEvents::RestApi::Logs FetchSystemLogRecords(SystemLogsQuery& query);

// The statement text with its named parameters (":start_time"...).
const char* SystemLogsSqlText();

}  // namespace DbService::Sql
