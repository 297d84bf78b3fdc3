/*
 * Builds the statement behind the statistics report: one SQL text, and a function that fills in
 * missing filters and binds them. The text first collects connection tags for each filter and
 * intersects them in total_conn_pool, so a connection has to pass all six. Further steps work out
 * titles, members, block state, activity and lifetimes; the final SELECT adds them with LEFT
 * JOINs, so a missing detail gives NULL or a fallback and does not lose the connection. Activity,
 * block state and membership are judged on records that overlap the interval, while creation,
 * deletion and the whole lifetime come from all records.
 */
#include "db_service/core/ConnectionStatisticsQuery.h"

#include <soci/soci.h>

#include "db_service/core/SqlRows.h"

namespace DbService::Sql {
namespace {

// Stands for a filter that is not set, and equals what an empty search text is turned into. The
// SQL does more than match with it: the steps for abonents, devices and deletion authors compare
// their pattern with the literal '%%' to switch the filter off. A connection that never had an
// abonent has no abonent record to match and is kept only by that comparison, and one never
// deleted has no record with value '0' and is kept the same way. Changing this constant to '%'
// alone would drop both kinds, so it and the literals in the SQL must change together.
constexpr char kNoFilter[] = "%%";

// S and E are the interval's start and end, NOW the database's current UTC
// time. A record is valid from variable_changed_at ("from") until
// variable_changed_again_at ("until", +infinity while NULL); it overlaps the
// interval when until >= S and E > from. The latest record of a group has
// the greatest until, then the greatest event_id. Every parameter appears
// once, in "params"; the rest reads its columns.
//
// "params", "records" and "overlapping" are NOT MATERIALIZED: each use reads
// the table itself, with the parameters' values in place. Materialised, the
// planner knows neither the values nor the columns' statistics, takes every
// step's result for one row and joins the connections by nested loops: the
// time grew with the square of the table (23 s at 44,000 rows instead of
// under half a second).
constexpr char kConnectionStatisticsSql[] = R"SQL(
WITH params AS NOT MATERIALIZED (
  SELECT CAST(:start_dt AS timestamp without time zone) AS s,
         CAST(:end_dt AS timestamp without time zone) AS e,
         CAST(:conn_pattern AS text) AS conn_pattern,
         CAST(:abo_pattern AS text) AS abo_pattern,
         CAST(:dev_id_pattern AS text) AS dev_id_pattern,
         CAST(:user_created_pattern AS text) AS user_created_pattern,
         CAST(:user_deleted_pattern AS text) AS user_deleted_pattern,
         CAST(:commutation AS text) AS commutation,
         CAST(now() AT TIME ZONE 'utc' AS timestamp without time zone) AS now_ts
),
records AS NOT MATERIALIZED (
  SELECT event_id, device_tag, abonent_tag, connection_tag, variable, variable_value, author,
         variable_changed_at AS valid_from,
         coalesce(variable_changed_again_at, 'infinity') AS valid_until,
         variable_changed_again_at
  FROM variable_change
),
overlapping AS NOT MATERIALIZED (
  SELECT r.* FROM records r, params p WHERE r.valid_until >= p.s AND p.e > r.valid_from
),
conn_by_connection AS (
  SELECT DISTINCT o.connection_tag FROM overlapping o, params p
  WHERE o.variable = 'ConnectionTitle' AND o.variable_value LIKE p.conn_pattern
),
conn_by_abonent_if_pattern AS (
  SELECT DISTINCT m.connection_tag FROM overlapping m, params p
  WHERE m.variable = 'InConnectionAbonentLifetime' AND m.variable_value = '1'
    AND EXISTS (SELECT 1 FROM records t
                WHERE t.variable = 'AbonentTitle' AND t.variable_value LIKE p.abo_pattern
                  AND t.abonent_tag = m.abonent_tag
                  AND m.valid_until > t.valid_from AND t.valid_until > m.valid_from)
),
conn_by_abonent_if_no_pattern AS (
  SELECT DISTINCT r.connection_tag FROM records r, params p WHERE p.abo_pattern = '%%'
),
conn_by_abonent AS (
  SELECT connection_tag FROM conn_by_abonent_if_pattern
  UNION
  SELECT connection_tag FROM conn_by_abonent_if_no_pattern
),
conn_by_dev_id AS (
  SELECT DISTINCT r.connection_tag FROM records r, params p
  WHERE (p.dev_id_pattern = '%%' AND r.variable = 'ConnectionLifetime' AND r.variable_value = '1'
         AND r.valid_from < p.e AND r.valid_until > p.s)
     OR (r.variable = 'InConnectionAbonentLifetime' AND r.variable_value = '1'
         AND r.device_tag LIKE p.dev_id_pattern AND r.valid_until >= p.s AND p.e > r.valid_from)
),
conn_by_user_created AS (
  SELECT DISTINCT r.connection_tag FROM records r, params p
  WHERE r.variable = 'ConnectionAuthor' AND r.variable_value LIKE p.user_created_pattern
),
authors_deletions AS (
  SELECT DISTINCT r.connection_tag FROM records r, params p
  WHERE r.variable = 'ConnectionLifetime'
    AND ((r.variable_value = '0' AND r.author LIKE p.user_deleted_pattern) OR p.user_deleted_pattern = '%%')
),
conn_by_user_deleted AS (
  SELECT DISTINCT r.connection_tag FROM records r
  WHERE r.variable = 'ConnectionLifetime' AND r.variable_value = '1'
    AND r.connection_tag IN (SELECT connection_tag FROM authors_deletions)
),
conn_by_commutation AS (
  SELECT DISTINCT r.connection_tag, r.variable_value FROM records r, params p
  WHERE r.variable = 'ConnectionCommutationType' AND r.variable_value LIKE p.commutation
    AND NOT (r.valid_until < p.s OR p.e < r.valid_from)
),
total_conn_pool AS (
  SELECT connection_tag FROM conn_by_connection
  INTERSECT SELECT connection_tag FROM conn_by_abonent
  INTERSECT SELECT connection_tag FROM conn_by_dev_id
  INTERSECT SELECT connection_tag FROM conn_by_user_created
  INTERSECT SELECT connection_tag FROM conn_by_user_deleted
  INTERSECT SELECT connection_tag FROM conn_by_commutation
),
abo_interval_title AS (
  SELECT DISTINCT ON (o.device_tag, o.abonent_tag) o.device_tag, o.abonent_tag, o.variable_value AS title
  FROM overlapping o WHERE o.variable = 'AbonentTitle'
  ORDER BY o.device_tag, o.abonent_tag, o.valid_until DESC, o.event_id DESC
),
activity_time AS (
  SELECT o.connection_tag,
         sum(extract(epoch FROM (least(coalesce(o.variable_changed_again_at, p.now_ts), p.e)
                                 - greatest(o.valid_from, p.s)))) AS date_diff_seconds
  FROM overlapping o, params p
  WHERE o.variable = 'ConnectionActivityState' AND o.variable_value = '1'
    AND o.connection_tag IN (SELECT connection_tag FROM total_conn_pool)
  GROUP BY o.connection_tag
),
block_state AS (
  SELECT DISTINCT ON (o.connection_tag) o.connection_tag, o.variable_value AS is_blocked
  FROM overlapping o WHERE o.variable = 'ConnectionBlockState'
  ORDER BY o.connection_tag, o.valid_until DESC, o.event_id DESC
),
abonent_last_presence AS (
  SELECT DISTINCT ON (o.device_tag, o.abonent_tag, o.connection_tag)
         o.device_tag, o.abonent_tag, o.connection_tag, o.variable_value
  FROM overlapping o WHERE o.variable = 'InConnectionAbonentLifetime'
  ORDER BY o.device_tag, o.abonent_tag, o.connection_tag, o.valid_until DESC, o.event_id DESC
),
connection_abonents AS (
  SELECT a.connection_tag,
         json_agg(a.abonent_tag ORDER BY a.abonent_tag, a.device_tag) AS conn_abos,
         json_agg(t.title ORDER BY a.abonent_tag, a.device_tag) FILTER (WHERE t.title IS NOT NULL) AS conn_abos_titles
  FROM abonent_last_presence a
  LEFT JOIN abo_interval_title t ON t.device_tag = a.device_tag AND t.abonent_tag = a.abonent_tag
  WHERE a.variable_value = '1'
  GROUP BY a.connection_tag
),
lattest_abo_conn_role AS (
  SELECT DISTINCT ON (o.device_tag, o.abonent_tag, o.connection_tag)
         o.device_tag, o.abonent_tag, o.connection_tag, o.variable_value
  FROM overlapping o WHERE o.variable = 'InConnectionAbonentRole'
  ORDER BY o.device_tag, o.abonent_tag, o.connection_tag, o.valid_until DESC, o.event_id DESC
),
conn_repl_masters AS (
  SELECT a.connection_tag,
         json_agg(a.abonent_tag ORDER BY a.abonent_tag, a.device_tag) AS replication_masters,
         json_agg(t.title ORDER BY a.abonent_tag, a.device_tag) FILTER (WHERE t.title IS NOT NULL)
           AS replication_masters_titles
  FROM lattest_abo_conn_role a
  LEFT JOIN abo_interval_title t ON t.device_tag = a.device_tag AND t.abonent_tag = a.abonent_tag
  WHERE a.variable_value = 'ReplicationMaster'
  GROUP BY a.connection_tag
),
connection_title AS (
  SELECT DISTINCT ON (r.connection_tag) r.connection_tag, r.variable_value AS conn_title
  FROM records r, params p
  WHERE r.variable = 'ConnectionTitle' AND r.connection_tag IS NOT NULL AND r.valid_from <= p.e
  ORDER BY r.connection_tag, r.valid_from DESC, r.event_id DESC
),
conns_lifetime_start AS (
  SELECT r.connection_tag, min(r.valid_from) AS lifetime_begin FROM records r
  WHERE r.variable = 'ConnectionLifetime' AND r.variable_value = '1'
  GROUP BY r.connection_tag
),
conns_creation_author AS (
  SELECT DISTINCT r.connection_tag, r.variable_value AS author FROM records r
  WHERE r.variable = 'ConnectionAuthor'
),
conns_lifetime_end AS (
  SELECT r.connection_tag, max(r.valid_from) AS lifetime_end FROM records r
  WHERE r.variable = 'ConnectionLifetime' AND r.variable_value = '0'
  GROUP BY r.connection_tag
),
authored_conns_lifetime_end AS (
  SELECT DISTINCT le.connection_tag, le.lifetime_end, r.author
  FROM conns_lifetime_end le
  JOIN records r ON r.connection_tag = le.connection_tag AND r.variable = 'ConnectionLifetime'
                AND r.variable_value = '0' AND r.valid_from = le.lifetime_end
),
conns_lifetime AS (
  SELECT ls.connection_tag, ls.lifetime_begin AS lbegin, ae.author AS deletion_author,
         coalesce(ae.lifetime_end, p.now_ts) AS lend, ae.lifetime_end IS NULL AS still_exists
  FROM conns_lifetime_start ls
  CROSS JOIN params p
  LEFT JOIN authored_conns_lifetime_end ae ON ae.connection_tag = ls.connection_tag
),
conns_lifetime_s AS (
  SELECT cl.connection_tag, cl.lbegin AS creation_datetime, cl.deletion_author,
         CASE WHEN cl.still_exists THEN NULL ELSE cl.lend END AS deletion_datetime,
         extract(epoch FROM (cl.lend - cl.lbegin)) AS lifetime_s
  FROM conns_lifetime cl
),
conns_interval_lifetime AS (
  SELECT ls.connection_tag, greatest(ls.lifetime_begin, p.s) AS lbegin,
         CASE WHEN le.lifetime_end IS NULL OR le.lifetime_end > p.e
                   OR le.lifetime_end < greatest(ls.lifetime_begin, p.s)
              THEN least(p.e, p.now_ts)
              ELSE le.lifetime_end END AS lend
  FROM conns_lifetime_start ls
  CROSS JOIN params p
  LEFT JOIN conns_lifetime_end le ON le.connection_tag = ls.connection_tag
),
conns_interval_lifetime_s AS (
  SELECT connection_tag, extract(epoch FROM (lend - lbegin)) AS interval_lifetime_s FROM conns_interval_lifetime
)
SELECT c.connection_tag AS conn,
       ct.conn_title,
       CAST(coalesce(at.date_diff_seconds, 0) AS double precision) AS activity_time_seconds,
       CAST(ca.conn_abos AS text) AS abonents,
       coalesce(bs.is_blocked = '1', false) AS is_blocked,
       cc.variable_value AS commutation_type,
       au.author,
       ls.creation_datetime,
       ls.deletion_author,
       ls.deletion_datetime,
       CAST(ls.lifetime_s AS double precision) AS lifetime_s,
       CAST(ils.interval_lifetime_s AS double precision) AS interval_lifetime_s,
       CAST(ca.conn_abos_titles AS text) AS abonent_titles,
       CAST(rm.replication_masters AS text) AS replication_masters,
       CAST(rm.replication_masters_titles AS text) AS replication_masters_titles
FROM total_conn_pool c
LEFT JOIN connection_abonents ca ON ca.connection_tag = c.connection_tag
LEFT JOIN conn_by_commutation cc ON cc.connection_tag = c.connection_tag
LEFT JOIN conns_lifetime_s ls ON ls.connection_tag = c.connection_tag
LEFT JOIN conns_interval_lifetime_s ils ON ils.connection_tag = c.connection_tag
LEFT JOIN conns_creation_author au ON au.connection_tag = c.connection_tag
LEFT JOIN conn_repl_masters rm ON rm.connection_tag = c.connection_tag
LEFT JOIN block_state bs ON bs.connection_tag = c.connection_tag
LEFT JOIN connection_title ct ON ct.connection_tag = c.connection_tag
LEFT JOIN activity_time at ON at.connection_tag = c.connection_tag
)SQL";

}  // namespace

// Fills unset filters in the caller's set, hence the non-const reference: the defaults stay there
// after the call, and a second call with the same set reuses them. Nothing runs yet. SOCI prepares
// the statement when one is built from the returned object and reads the bound fields when it
// executes, so changing the set in between changes the query, and destroying it leaves dangling
// references.
soci::details::prepare_temp_type QueryConnectionStatistics(ConnectionStatisticsParameters& parameters) {
  // The statement binds the parameter set's own fields, which outlive the
  // rows' reading.
  ConnectionStatisticsParameters& p = parameters;
  // Both ends need a value, since the bindings below dereference them. The SQL compares them with
  // now_ts, which is in UTC, so they have to be in UTC as well. In the "overlapping" step the
  // start is inclusive and the end exclusive: a record valid from 10:00 until 11:00 counts for an
  // interval starting at 11:00, but not for one ending at 10:00.
  if (!p.start_) p.start_ = DefaultIntervalStart();
  // The end may lie in the future, because open periods are cut at now or at the end, whichever is
  // earlier. Take a connection begun at 08:00 and not deleted, active since 11:30, with start
  // 09:00, end 18:00 and now 12:00. Its whole lifetime is 08:00 to 12:00, 14400 s; its lifetime in
  // the interval is 09:00 to 12:00, 10800 s; its active time is 11:30 to 12:00, 1800 s. The whole
  // lifetime ignores both ends of the interval, so it can be longer than the interval itself.
  if (!p.end_) p.end_ = DefaultIntervalEnd();
  // The list has to name every text filter bound below, because a field left out here and not set
  // by the caller would be dereferenced while empty. It holds pointers so that the defaults land
  // in the set itself, which is what the bindings refer to.
  for (std::optional<std::string>* pattern :
       {&p.connectionTitle_, &p.abonentTitle_, &p.deviceId_, &p.userCreated_, &p.userDeleted_, &p.commutation_}) {
    // A NULL pattern would match nothing, and one empty set empties the intersection and with it
    // the whole report. Even with "%%" some filters still ask for a record: a connection with no
    // title record overlapping the interval, or with no ConnectionAuthor record at all, is not
    // reported. ReadConnectionStatisticsRow relies on this when it refuses NULL in those columns.
    if (!*pattern) *pattern = kNoFilter;
  }
  // Values are bound by name, so each name has to equal its placeholder in "params", and the order
  // here does not matter. A further text filter needs a field in the set, an entry in the loop
  // above, a placeholder with its CAST in "params", and a binding here. Values travel apart from
  // the SQL text, so a quote in a search text needs no escaping.
  return p.session_.prepare << DeclareRowsCursor(kConnectionStatisticsSql), soci::use(*p.start_, "start_dt"),
         soci::use(*p.end_, "end_dt"), soci::use(*p.connectionTitle_, "conn_pattern"),
         soci::use(*p.abonentTitle_, "abo_pattern"), soci::use(*p.deviceId_, "dev_id_pattern"),
         soci::use(*p.userCreated_, "user_created_pattern"), soci::use(*p.userDeleted_, "user_deleted_pattern"),
         soci::use(*p.commutation_, "commutation");
}

// Gives the text as written, with its placeholders still in it and before DeclareRowsCursor is
// applied; it has static storage, so the pointer stays valid for the whole run.
// ReadConnectionStatisticsRow reads the columns by position, so the order of the final SELECT list
// matters: a column inserted in the middle shifts all those after it, and the column constants
// have to follow.
const char* ConnectionStatisticsSqlText() { return kConnectionStatisticsSql; }

}  // namespace DbService::Sql
