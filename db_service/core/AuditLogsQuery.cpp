/*
 * Turns one request's filters into a prepared PostgreSQL statement and its rows into audit events.
 * The setters only fill optional fields; QueryAuditLogs gives the ones still empty a default and
 * binds all six by name. ForEachAuditLogRecord passes that statement to ForEachRow and converts
 * each row as it arrives, and FetchAuditLogRecords gathers the same stream in a vector. The
 * parameter object must stay alive and unchanged until the last row is read, because the statement
 * refers to its fields.
 */
#include "db_service/core/AuditLogsQuery.h"

#include <soci/soci.h>

#include "db_service/core/SqlRows.h"

namespace DbService::Sql {
namespace {

// The same literal stands in the SQL, which tests for it by equality, so both must change
// together. LIKE '%%' accepts any text but yields NULL for a NULL name, and WHERE drops such a
// row; the equality test beside it keeps events without a name. With "%bob%" that test fails, so
// nameless events are left out.
constexpr char kNoFilter[] = "%%";

// Every parameter appears once, in "filters"; the rest reads its columns.
constexpr char kAuditLogsSql[] = R"SQL(
WITH filters AS (
  SELECT CAST(:start_time AS timestamp without time zone) AS start_ts,
         CAST(:end_time AS timestamp without time zone) AS end_ts,
         CAST(:author_id AS text) AS author_pattern,
         CAST(:workstation_id AS text) AS workstation_pattern,
         CAST(:tagged_user_id AS text) AS tagged_user_pattern,
         string_to_array(CAST(:action_types AS text), ' ') AS action_types
),
latest_naming AS (
  SELECT tagged_user, max(event_timestamp) AS named_at
  FROM public.audit_events
  WHERE action IN ('user_creation', 'user_name_change')
  GROUP BY tagged_user
),
naming_event AS (
  SELECT DISTINCT ON (e.tagged_user) e.tagged_user, e.action, e.value
  FROM public.audit_events e
  JOIN latest_naming l ON l.tagged_user = e.tagged_user AND l.named_at = e.event_timestamp
  WHERE e.action IN ('user_creation', 'user_name_change')
  ORDER BY e.tagged_user, e.event_id DESC
),
current_name AS (
  SELECT tagged_user AS user_tag,
         CASE WHEN action = 'user_name_change' THEN value ->> 'NewName' ELSE value ->> 'Login' END AS user_name
  FROM naming_event
)
SELECT a.event_id, a.event_timestamp, a.author_tag, author.user_name, a.workstation_tag, a.tagged_user,
       tagged.user_name, a.action, CAST(a.value AS text), a.succeeded, a.reason
FROM public.audit_events a
CROSS JOIN filters f
LEFT JOIN current_name author ON author.user_tag = a.author_tag
LEFT JOIN current_name tagged ON tagged.user_tag = a.tagged_user
WHERE a.event_timestamp < f.end_ts
  AND a.event_timestamp > f.start_ts
  AND ((f.author_pattern = '%%' AND author.user_name IS NULL) OR author.user_name LIKE f.author_pattern)
  AND ((f.workstation_pattern = '%%' AND a.workstation_tag IS NULL) OR a.workstation_tag LIKE f.workstation_pattern)
  AND ((f.tagged_user_pattern = '%%' AND tagged.user_name IS NULL) OR tagged.user_name LIKE f.tagged_user_pattern)
  AND (cardinality(f.action_types) = 0 OR a.action = ANY (f.action_types))
ORDER BY a.event_timestamp ASC
)SQL";

}  // namespace

void AuditLogsParameters::SetIntervalStart(const std::optional<UnpackedValue>& start) {
  IntervalStart = ToOptionalTm(start);
}
void AuditLogsParameters::SetIntervalEnd(const std::optional<UnpackedValue>& end) { IntervalEnd = ToOptionalTm(end); }
void AuditLogsParameters::SetAuthorNamePattern(const std::optional<std::wstring>& pattern) {
  AuthorName = ToOptionalLikePattern(pattern);
}
void AuditLogsParameters::SetWorkstationPattern(const std::optional<std::wstring>& pattern) {
  Workstation = ToOptionalLikePattern(pattern);
}
void AuditLogsParameters::SetTaggedUserPattern(const std::optional<std::wstring>& pattern) {
  TaggedUserName = ToOptionalLikePattern(pattern);
}
void AuditLogsParameters::SetActionTypes(const std::optional<std::vector<std::wstring>>& actions) {
  // The blank is the separator the SQL splits on: "login user_creation" becomes two names to
  // compare with the action, and a name with a blank inside would fall apart into two.
  ActionTypes = JoinWords(actions);
}

// Writes the defaults into the caller's object, so each optional dereferenced below holds a value
// and the bound references stay valid after the return. The default end also stays there: a second
// query with the same object keeps the first one's end time.
soci::details::prepare_temp_type QueryAuditLogs(AuditLogsParameters& parameters) {
  // The statement binds the parameter set's own fields, which outlive the
  // rows' reading.
  if (!parameters.IntervalStart) parameters.IntervalStart = DefaultIntervalStart();
  if (!parameters.IntervalEnd) parameters.IntervalEnd = DefaultIntervalEnd();
  if (!parameters.AuthorName) parameters.AuthorName = kNoFilter;
  if (!parameters.Workstation) parameters.Workstation = kNoFilter;
  if (!parameters.TaggedUserName) parameters.TaggedUserName = kNoFilter;
  if (!parameters.ActionTypes) parameters.ActionTypes = std::string();
  // The names must match the placeholders in the SQL, not the fields: author_id carries a pattern
  // for the author's name, not an identifier.
  return parameters.Session.prepare << DeclareRowsCursor(kAuditLogsSql), soci::use(*parameters.IntervalStart, "start_time"),
         soci::use(*parameters.IntervalEnd, "end_time"), soci::use(*parameters.AuthorName, "author_id"),
         soci::use(*parameters.Workstation, "workstation_id"),
         soci::use(*parameters.TaggedUserName, "tagged_user_id"),
         soci::use(*parameters.ActionTypes, "action_types");
}

// Reads by position, so the indexes must follow the SELECT list: a column inserted there shifts
// every index behind it.
SystemLogEvents::RestApi::AuditEvent ReadAuditLogsRow(const soci::row& row) {
  return GuardRowRead([&row] {
    SystemLogEvents::RestApi::AuditEvent event;
    event.EventId = row.get<int>(0);
    event.Time = Time(row, 1);
    event.AuthorId = OptionalText(row, 2);
    // The name comes from a LEFT JOIN and is NULL for a user without a naming event. DISTINCT ON,
    // with the highest event_id first, leaves one name per user, so two naming events at the same
    // time cannot double the audit event.
    event.AuthorUserName = OptionalText(row, 3);
    event.WorkstationId = OptionalText(row, 4);
    event.TaggedUserId = OptionalText(row, 5);
    event.TaggedUserName = OptionalText(row, 6);
    event.ActionType = SystemLogEvents::AuditActionFromStoreName(Text(row, 7));
    event.Value = OptionalText(row, 8);
    event.Succeeded = row.get<int>(9) != 0;
    event.Reason = OptionalText(row, 10);
    return event;
  });
}

void ForEachAuditLogRecord(AuditLogsParameters& parameters,
                           const std::function<void(SystemLogEvents::RestApi::AuditEvent&&)>& each) {
  ForEachRow(parameters.Session, QueryAuditLogs(parameters), [&each](const soci::row& row) { each(ReadAuditLogsRow(row)); });
}

std::vector<SystemLogEvents::RestApi::AuditEvent> FetchAuditLogRecords(AuditLogsParameters& parameters) {
  std::vector<SystemLogEvents::RestApi::AuditEvent> events;
  ForEachAuditLogRecord(parameters, [&events](SystemLogEvents::RestApi::AuditEvent&& event) {
    events.push_back(std::move(event));
  });
  return events;
}

const char* AuditLogsSqlText() { return kAuditLogsSql; }

}  // namespace DbService::Sql
