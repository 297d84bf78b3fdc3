/*
 * Fetches system log lines of an interval and reports when the row limit was reached.
 * FetchSystemLogRecords collects what ForEachSystemLogRecord passes on; that one copies the limit
 * into the query's parameter set, lets QuerySystemLogs fill open bounds and prepare the cursor,
 * and converts each row with ReadSystemLogsRow. Both interval bounds are exclusive.
 */
#include "db_service/core/SystemLogsQuery.h"

#include <soci/soci.h>

#include "db_service/core/SqlRows.h"
#include "vastrel_common/json/Redundancy.h"

namespace DbService::Sql {
namespace {

// Used only when QuerySystemLogs gets a set without a limit; ForEachSystemLogRecord puts one in
// first.
constexpr int32_t kDefaultRowsLimit = 100000;

// The newest lines before the end, cut at the limit, handed back oldest
// first. Lines of one timestamp keep the order of their ids.
constexpr char kSystemLogsSql[] = R"SQL(
SELECT system_log_id, system_log_timestamp, thread_id, source, message, log_level
FROM (
  SELECT system_log_id, system_log_timestamp, thread_id, source, message, log_level
  FROM system_log
  WHERE system_log_timestamp < CAST(:end_time AS timestamp without time zone)
    AND system_log_timestamp > CAST(:start_time AS timestamp without time zone)
  ORDER BY system_log_timestamp DESC, system_log_id DESC
  LIMIT CAST(:rows_limit AS bigint)
) AS newest
ORDER BY system_log_timestamp ASC, system_log_id ASC
)SQL";

}  // namespace

// An absent time leaves an earlier setting as it is.
void SystemLogsQuery::SetIntervalStart(const std::optional<UnpackedValue>& start) {
  if (start) parameters_.IntervalStart = ToTm(*start);
}

void SystemLogsQuery::SetIntervalEnd(const std::optional<UnpackedValue>& end) {
  if (end) parameters_.IntervalEnd = ToTm(*end);
}

soci::details::prepare_temp_type QuerySystemLogs(SystemLogsParameters& parameters) {
  // The statement binds the parameter set's own fields, which outlive the
  // rows' reading.
  if (!parameters.IntervalStart) parameters.IntervalStart = DefaultIntervalStart();
  // The default is stored in the set, so a second query with the same set keeps this end time.
  if (!parameters.IntervalEnd) parameters.IntervalEnd = DefaultIntervalEnd();
  if (!parameters.RowsLimit) parameters.RowsLimit = kDefaultRowsLimit;
  return parameters.Session.prepare << DeclareRowsCursor(kSystemLogsSql), soci::use(*parameters.IntervalStart, "start_time"),
         soci::use(*parameters.IntervalEnd, "end_time"), soci::use(*parameters.RowsLimit, "rows_limit");
}

SystemLogEvents::RestApi::SystemLogEvent ReadSystemLogsRow(const soci::row& row) {
  return GuardRowRead([&row] {
    SystemLogEvents::RestApi::SystemLogEvent event;
    event.Id = row.get<int>(0);
    event.Time = Time(row, 1);
    // A NULL thread id or level reads as 0 and a NULL message as empty, while a NULL id, time or
    // source raises RowCastException.
    event.ThreadId = OptionalInt(row, 2).value_or(0);
    event.Server = Redundancy::StrToServerId(Text(row, 3));
    event.Message = OptionalText(row, 4).value_or(std::wstring());
    event.Level = OptionalInt(row, 5).value_or(0);
    return event;
  });
}

std::vector<SystemLogEvents::RestApi::AdditionalMessageVariant> ForEachSystemLogRecord(
    SystemLogsQuery& query, const std::function<void(SystemLogEvents::RestApi::SystemLogEvent&&)>& each) {
  // Copied once, because the query object holds a reference: the statement and the check after the
  // loop then use the same number.
  const int32_t rowsLimit = query.RowsLimit();
  SystemLogsParameters& parameters = query.Parameters();
  parameters.RowsLimit = rowsLimit;
  size_t count = 0;
  UnpackedValue first;
  UnpackedValue last;
  ForEachRow(parameters.Session, QuerySystemLogs(parameters), [&](const soci::row& row) {
    SystemLogEvents::RestApi::SystemLogEvent event = ReadSystemLogsRow(row);
    // The times are taken before the event is moved away; rows come oldest first, so these are the
    // two ends of the range.
    if (count++ == 0) first = event.Time;
    last = event.Time;
    each(std::move(event));
  });
  std::vector<SystemLogEvents::RestApi::AdditionalMessageVariant> messages;
  // With a limit of 100, 100 rows give the message even if no more exist, and 99 give none. A
  // limit of 0 gives none either, as first and last were never set.
  if (count > 0 && count == static_cast<size_t>(rowsLimit)) {
    messages.emplace_back(SystemLogEvents::RestApi::AdditionalMessage::TooManyRecords(first, last, rowsLimit));
  }
  return messages;
}

SystemLogEvents::RestApi::Logs FetchSystemLogRecords(SystemLogsQuery& query) {
  SystemLogEvents::RestApi::Logs logs;
  logs.Messages = ForEachSystemLogRecord(query, [&logs](SystemLogEvents::RestApi::SystemLogEvent&& event) {
    logs.Events.push_back(std::move(event));
  });
  return logs;
}

const char* SystemLogsSqlText() { return kSystemLogsSql; }

}  // namespace DbService::Sql
