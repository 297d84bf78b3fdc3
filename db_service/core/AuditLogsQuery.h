#pragma once
// The database side of GET /audit_logs: the audit events of the table
// "audit_events" within an interval (both ends excluded), narrowed by
// patterns on the author's and the concerned user's current names and on
// the workstation, and by a list of store action names; oldest first.
// A user's current name is the "Login" of its latest "user_creation" or
// the "NewName" of its latest "user_name_change" event, whenever it was.
//
// Order of calls, on one request's thread: AuditLogsParameters on the
// request's session, the setters, FetchAuditLogRecords. SOCI errors pass
// out unchanged; a row that does not fit raises RowCastException.
//
// Thread affinity: one request's thread; nothing is shared.

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "vastrel_common/rest_api/AuditEvents.h"

namespace soci {
class session;
class row;
namespace details {
class prepare_temp_type;
}  // namespace details
}  // namespace soci

namespace DbService::Sql {

struct AuditLogsParameters {
  explicit AuditLogsParameters(soci::session& session) : Session(session) {}

  void SetIntervalStart(const std::optional<UnpackedValue>& start);
  void SetIntervalEnd(const std::optional<UnpackedValue>& end);
  // A given, non-empty text becomes "%" + text + "%"; otherwise no filter.
  void SetAuthorNamePattern(const std::optional<std::wstring>& pattern);
  void SetWorkstationPattern(const std::optional<std::wstring>& pattern);
  void SetTaggedUserPattern(const std::optional<std::wstring>& pattern);
  // Store names ("login", "user_creation"...) joined by single blanks; an
  // absent or empty list selects every action.
  void SetActionTypes(const std::optional<std::vector<std::wstring>>& actions);

  soci::session& Session;
  std::optional<std::tm> IntervalStart;       // start_time
  std::optional<std::tm> IntervalEnd;         // end_time
  std::optional<std::string> AuthorName;      // author_id
  std::optional<std::string> Workstation;     // workstation_id
  std::optional<std::string> TaggedUserName;  // tagged_user_id
  std::optional<std::string> ActionTypes;     // action_types
};

// The query as a cursor to read its rows through (ForEachRow, SqlRows.h),
// prepared. Empty fields bind 1900-01-01 00:00:00, the current UTC time,
// "%%" and the empty text.
soci::details::prepare_temp_type QueryAuditLogs(AuditLogsParameters& parameters);
SystemLogEvents::RestApi::AuditEvent ReadAuditLogsRow(const soci::row& row);
// Runs the query and calls `each` with every event, in order, as its row is
// read: no list of all of them is kept.
void ForEachAuditLogRecord(AuditLogsParameters& parameters,
                           const std::function<void(SystemLogEvents::RestApi::AuditEvent&&)>& each);
std::vector<SystemLogEvents::RestApi::AuditEvent> FetchAuditLogRecords(AuditLogsParameters& parameters);

// The statement text with its named parameters (":start_time"...).
const char* AuditLogsSqlText();

}  // namespace DbService::Sql
