/*
 * Builds, runs and reads one query over variable_change and turns its rows into LogEvent records.
 * The setters bring request values into the form the SQL expects, an empty field meaning no
 * filter, and QueryLogs fills empty fields before binding them. ForEachLogRecord passes each row
 * through ReadLogsRow and hands on one event at a time; FetchLogRecords gathers these in a list.
 * The SQL finds matching connections and abonents first, then their events, then the titles, slot
 * and partner name shown with them. Column order, blank-separated words and the "%%" test tie the
 * SQL to the C++ code, so both must change together.
 */
#include "db_service/core/LogsQuery.h"

#include <soci/soci.h>

#include "core/TextConv.h"
#include "db_service/core/SqlRows.h"
#include "vastrel_common/rest_api/IntercomSlotText.h"

namespace DbService::RestApi {

// ToSlotText multiplies the page by this count, so a changed number shifts the slot words of every
// page but page 0. A panel type that falls to the default has factor 0: if it counts as a KV5xx
// type, button 3 gets slot 3 on whichever page it is.
uint32_t ButtonCount(Vastrel::Core::DeviceType type) {
  using D = Vastrel::Core::DeviceType;
  switch (type) {
    case D::Desktop: return 20;
    case D::KV511:
    case D::KV512:
    case D::KV515: return 2;
    case D::KV513QR:
    case D::KV516N:
    case D::KV516N2: return 4;
    case D::KV518: return 8;
    case D::KV522: return 12;
    case D::KV526:
    case D::KV526Z: return 14;
    case D::KV530: return 18;
    case D::KV534: return 26;
    case D::KV550:
    case D::KV550W: return 38;
    case D::KV542: return 40;
    default: return 0;
  }
}

// The word has to keep the form that wanted_slots takes apart in the SQL: the part before the
// first "/" is compared with the stored slot word, the part after it with the device type.
std::wstring SlotPattern::ToSlotText(const SlotPattern& pattern) {
  // A free channel type wins when both fields are set. Its word names no device type, so the query
  // accepts it on any device.
  if (pattern.FreeChannelSlotType) {
    return VastrelCommon::FreeChannelSlotTypeToStr(*pattern.FreeChannelSlotType);
  }
  if (!pattern.Button) return {};
  const SlotButton& button = *pattern.Button;
  // Stays 0 for a device type outside the KV5xx family; page and button then have no influence on
  // the word.
  int64_t slot = 0;
  if (Vastrel::Core::IsKv5xxDeviceType(button.DeviceType)) {
    // The cast makes the whole sum signed 64-bit. Without it the uint32_t count would turn the
    // int32_t page unsigned, and a large product would wrap. Page 2, button 1 on a KV516N gives 4
    // * 2 + 1 = 9.
    slot = static_cast<int64_t>(ButtonCount(button.DeviceType)) * button.Page + button.ButtonNumber;
  }
  return std::to_wstring(slot) + L"/" + Vastrel::Core::DeviceTypeToStr(button.DeviceType);
}

}  // namespace DbService::RestApi

namespace DbService::Sql {
namespace {

// Matches any non-null text under LIKE. The SQL also compares connection_id and connection_title
// with this exact literal: when both equal it, abonents without a matching connection stay in the
// result. A different spelling here, such as a single "%", would silently drop them.
constexpr char kNoFilter[] = "%%";

// A change is valid from variable_changed_at until variable_changed_again_at
// (no end while NULL) and overlaps [start, end) when it began before the
// end and ended after the start. Every parameter appears once, in
// "filters"; the rest reads its columns.
constexpr char kLogsSql[] = R"SQL(
WITH filters AS (
  SELECT CAST(:start_time AS timestamp without time zone) AS start_ts,
         CAST(:end_time AS timestamp without time zone) AS end_ts,
         CAST(:abo_title AS text) AS abo_title,
         CAST(:device_id AS text) AS device_id,
         CAST(:connection_id AS text) AS connection_id,
         CAST(:connection_title AS text) AS connection_title,
         string_to_array(CAST(:var_types AS text), ' ') AS var_types,
         string_to_array(CAST(:slots AS text), ' ') AS slots,
         CAST(:do_request AS text) AS do_request
),
wanted_slots AS (
  SELECT split_part(word, '/', 1) AS slot_part,
         CASE WHEN strpos(word, '/') > 0 THEN substr(word, strpos(word, '/') + 1) END AS device_type_part
  FROM filters f, unnest(f.slots) AS word
),
interesting_connections AS (
  SELECT DISTINCT vc.connection_tag
  FROM variable_change vc, filters f
  WHERE vc.variable = 'ConnectionTitle'
    AND vc.connection_tag LIKE f.connection_id
    AND vc.variable_value LIKE f.connection_title
    AND vc.variable_changed_at < f.end_ts
    AND f.start_ts < coalesce(vc.variable_changed_again_at, 'infinity')
),
connection_titles AS (
  SELECT DISTINCT ON (vc.connection_tag) vc.connection_tag, vc.variable_value AS connection_title
  FROM variable_change vc, filters f
  WHERE vc.variable = 'ConnectionTitle' AND vc.variable_changed_at <= f.end_ts
  ORDER BY vc.connection_tag, coalesce(vc.variable_changed_again_at, 'infinity') DESC, vc.event_id DESC
),
interesting_abonents AS (
  SELECT vc.device_tag, vc.abonent_tag
  FROM variable_change vc, filters f
  WHERE vc.variable = 'AbonentTitle' AND vc.variable_value LIKE f.abo_title
    AND vc.variable_changed_at < f.end_ts
    AND f.start_ts < coalesce(vc.variable_changed_again_at, 'infinity')
  INTERSECT
  SELECT vc.device_tag, vc.abonent_tag
  FROM variable_change vc, filters f
  WHERE vc.device_tag LIKE f.device_id AND vc.abonent_tag IS NOT NULL
  INTERSECT
  SELECT vc.device_tag, vc.abonent_tag
  FROM variable_change vc, filters f
  WHERE vc.abonent_tag IS NOT NULL
    AND (vc.connection_tag IN (SELECT connection_tag FROM interesting_connections)
         OR (f.connection_id = '%%' AND f.connection_title = '%%'))
),
abonent_titles AS (
  SELECT DISTINCT ON (vc.device_tag, vc.abonent_tag) vc.device_tag, vc.abonent_tag, vc.variable_value AS abonent_title
  FROM variable_change vc
  JOIN interesting_abonents ia ON ia.device_tag = vc.device_tag AND ia.abonent_tag = vc.abonent_tag
  CROSS JOIN filters f
  WHERE vc.variable = 'AbonentTitle' AND vc.variable_changed_at <= f.end_ts
  ORDER BY vc.device_tag, vc.abonent_tag, coalesce(vc.variable_changed_again_at, 'infinity') DESC, vc.event_id DESC
),
device_types AS (
  SELECT DISTINCT ON (vc.device_tag) vc.device_tag, vc.variable_value AS device_type
  FROM variable_change vc, filters f
  WHERE vc.variable = 'DeviceType' AND vc.variable_changed_at <= f.end_ts
    AND f.end_ts <= coalesce(vc.variable_changed_again_at, 'infinity')
  ORDER BY vc.device_tag, coalesce(vc.variable_changed_again_at, 'infinity') DESC, vc.event_id DESC
),
slot_words AS (
  SELECT vc.device_tag, vc.abonent_tag, vc.connection_tag, dt.device_type, word,
         vc.variable_changed_at AS valid_from,
         coalesce(vc.variable_changed_again_at, 'infinity') AS valid_until
  FROM variable_change vc
  JOIN interesting_abonents ia ON ia.device_tag = vc.device_tag AND ia.abonent_tag = vc.abonent_tag
  JOIN interesting_connections ic ON ic.connection_tag = vc.connection_tag
  LEFT JOIN device_types dt ON dt.device_tag = vc.device_tag
  CROSS JOIN filters f
  CROSS JOIN LATERAL unnest(string_to_array(vc.variable_value, ' ')) AS word
  WHERE vc.variable = 'InConnectionAbonentSlot'
    AND vc.variable_changed_at < f.end_ts
    AND f.start_ts < coalesce(vc.variable_changed_again_at, 'infinity')
),
requested AS (
  SELECT vc.event_id, vc.device_tag, vc.abonent_tag, vc.connection_tag, vc.variable, vc.variable_value,
         vc.variable_changed_at, vc.author, vc.description
  FROM variable_change vc, filters f
  WHERE vc.device_tag IS NOT NULL
    AND vc.device_tag IN (SELECT device_tag FROM interesting_abonents)
    AND (vc.abonent_tag IS NULL
         OR EXISTS (SELECT 1 FROM interesting_abonents ia
                    WHERE ia.device_tag = vc.device_tag AND ia.abonent_tag = vc.abonent_tag))
    AND (vc.connection_tag IS NULL OR vc.connection_tag IN (SELECT connection_tag FROM interesting_connections))
    AND (cardinality(f.var_types) = 0 OR vc.variable LIKE ANY (f.var_types))
    AND (cardinality(f.slots) = 0
         OR EXISTS (SELECT 1 FROM slot_words sw, wanted_slots ws
                    WHERE sw.device_tag = vc.device_tag AND sw.abonent_tag = vc.abonent_tag
                      AND sw.connection_tag = vc.connection_tag
                      AND sw.valid_from <= vc.variable_changed_at AND vc.variable_changed_at < sw.valid_until
                      AND ARRAY[sw.word, sw.device_type] = ARRAY[ws.slot_part, coalesce(ws.device_type_part, sw.device_type)]))
    AND f.start_ts <= vc.variable_changed_at AND vc.variable_changed_at < f.end_ts
    AND (f.do_request = 't' OR (vc.internal_event = false AND vc.author <> 'System'))
),
all_events AS (
  SELECT r.* FROM requested r WHERE r.abonent_tag IS NOT NULL
  UNION ALL
  SELECT r.event_id, r.device_tag, ia.abonent_tag, r.connection_tag, r.variable, r.variable_value,
         r.variable_changed_at, r.author, r.description
  FROM requested r
  JOIN interesting_abonents ia ON ia.device_tag = r.device_tag
  WHERE r.abonent_tag IS NULL
)
SELECT DISTINCT e.event_id, e.variable_changed_at, e.abonent_tag, e.connection_tag, e.variable, e.variable_value,
       e.author, e.description, t.abonent_title, dt.device_type,
       CASE WHEN e.connection_tag IS NOT NULL THEN (
         SELECT s.variable_value FROM variable_change s
         WHERE s.variable = 'InConnectionAbonentSlot' AND s.device_tag = e.device_tag
           AND s.abonent_tag = e.abonent_tag AND s.connection_tag = e.connection_tag
           AND s.variable_changed_at <= e.variable_changed_at
           AND e.variable_changed_at < coalesce(s.variable_changed_again_at, 'infinity')
         ORDER BY s.variable_changed_at DESC, s.event_id DESC LIMIT 1) END AS current_connection_slot,
       CASE WHEN e.connection_tag IS NOT NULL THEN ct.connection_title END AS connection_title,
       (SELECT p.variable_value FROM variable_change p
        WHERE p.variable = 'InConnectionAbonentPartnerName' AND p.device_tag = e.device_tag
          AND p.abonent_tag = e.abonent_tag AND p.connection_tag = e.connection_tag
          AND p.variable_changed_at <= e.variable_changed_at
          AND e.variable_changed_at < coalesce(p.variable_changed_again_at, 'infinity')
        ORDER BY p.variable_changed_at DESC, p.event_id DESC LIMIT 1) AS partner_name
FROM all_events e
LEFT JOIN abonent_titles t ON t.device_tag = e.device_tag AND t.abonent_tag = e.abonent_tag
LEFT JOIN device_types dt ON dt.device_tag = e.device_tag
LEFT JOIN connection_titles ct ON ct.connection_tag = e.connection_tag
ORDER BY e.variable_changed_at DESC, e.event_id DESC, e.abonent_tag ASC
)SQL";

}  // namespace

// An absent start clears the field, and QueryLogs then puts in the default. std::tm counts whole
// seconds, so a finer part of the bound cannot reach the query.
void LogsParameters::SetIntervalStart(const std::optional<UnpackedValue>& start) {
  IntervalStart = ToOptionalTm(start);
}
// The end does more than limit the events: abonent titles, connection titles and device types are
// looked up as of this moment, not as of each event. An old event can therefore carry a title
// given later.
void LogsParameters::SetIntervalEnd(const std::optional<UnpackedValue>& end) { IntervalEnd = ToOptionalTm(end); }
// The pattern is tried on each title that was valid at some time in the interval. An abonent
// renamed from "Desk A" to "Desk B" within it is found by either text, and its rows show "Desk B".
void LogsParameters::SetAbonentTitlePattern(const std::optional<std::wstring>& pattern) {
  AbonentTitle = ToOptionalLikePattern(pattern);
}
// Matches part of the id, so "12" also finds device "112". The filter works through the abonents:
// a device without an interesting abonent contributes no events, not even its own device changes.
void LogsParameters::SetDeviceIdPattern(const std::optional<std::wstring>& pattern) {
  DeviceId = ToOptionalLikePattern(pattern);
}
// Id and title pattern must match on the same ConnectionTitle change, one whose validity overlaps
// the interval. Even with no connection filter, an event that carries a connection is listed only
// if its connection has such a change.
void LogsParameters::SetConnectionIdPattern(const std::optional<std::wstring>& pattern) {
  ConnectionId = ToOptionalLikePattern(pattern);
}
// With a connection filter set, an abonent qualifies through any change tagged with a matching
// connection, whenever it happened. Its events without a connection are then listed too.
void LogsParameters::SetConnectionTitlePattern(const std::optional<std::wstring>& pattern) {
  ConnectionTitle = ToOptionalLikePattern(pattern);
}
// The query splits this text at blanks again, so a blank inside a word would make two words of it.
// "21/KV530" asks for slot 21 on that type, while a word without "/" fits every device type. Once
// slots are given, events without an abonent or a connection drop out, because they have no slot
// to compare.
void LogsParameters::SetSlots(const std::optional<std::vector<std::wstring>>& slots) { Slots = JoinWords(slots); }

// The SQL applies each word with LIKE ANY, which is why a prefix can be asked for by adding "%".
// An absent list is cleared here and becomes the empty text in QueryLogs.
void LogsParameters::SetVariableTypes(const std::optional<std::vector<std::wstring>>& types) {
  if (!types) {
    VariableTypes.reset();
    return;
  }
  const std::wstring gpi = SystemLogEvents::DeviceVariableTypeToStr(SystemLogEvents::DeviceVariableType::GPI);
  const std::wstring gpo = SystemLogEvents::DeviceVariableTypeToStr(SystemLogEvents::DeviceVariableType::GPO);
  std::vector<std::wstring> words;
  words.reserve(types->size());
  // Only the two exact names are widened: "GPI" becomes "GPI%" and so finds "GPI1", while a
  // request for "GPI1" stays as it is. The list GPI, ConnectionTitle ends up as "GPI%
  // ConnectionTitle".
  for (const std::wstring& type : *types) words.push_back(type == gpi || type == gpo ? type + L"%" : type);
  VariableTypes = JoinWords(words);
}

// The SQL tests for 't'. Any other value hides changes marked internal and also those whose author
// is 'System'.
void LogsParameters::SetInternalEvents(const std::optional<bool>& wanted) {
  if (wanted) {
    InternalEvents = *wanted ? 't' : 'f';
  } else {
    InternalEvents.reset();
  }
}

// Writes the defaults into the caller's parameter set, since the binding needs a value in every
// field. They stay there: a second query with the same object keeps the end time of the first
// unless SetIntervalEnd is called again.
soci::details::prepare_temp_type QueryLogs(LogsParameters& parameters) {
  // The statement binds the parameter set's own fields, which outlive the
  // rows' reading.
  if (!parameters.IntervalStart) parameters.IntervalStart = DefaultIntervalStart();
  if (!parameters.IntervalEnd) parameters.IntervalEnd = DefaultIntervalEnd();
  if (!parameters.AbonentTitle) parameters.AbonentTitle = kNoFilter;
  if (!parameters.DeviceId) parameters.DeviceId = kNoFilter;
  if (!parameters.ConnectionId) parameters.ConnectionId = kNoFilter;
  if (!parameters.ConnectionTitle) parameters.ConnectionTitle = kNoFilter;
  // string_to_array makes an empty array of the empty text, and the SQL takes cardinality 0 as no
  // filter. The same holds for Slots below.
  if (!parameters.VariableTypes) parameters.VariableTypes = std::string();
  if (!parameters.Slots) parameters.Slots = std::string();
  if (!parameters.InternalEvents) parameters.InternalEvents = 'f';
  // Each dereference relies on the defaults filled in above. The names must equal those in the SQL
  // text, as they tie each value to its place there.
  return parameters.Session.prepare << DeclareRowsCursor(kLogsSql), soci::use(*parameters.IntervalStart, "start_time"),
         soci::use(*parameters.IntervalEnd, "end_time"), soci::use(*parameters.AbonentTitle, "abo_title"),
         soci::use(*parameters.DeviceId, "device_id"), soci::use(*parameters.ConnectionId, "connection_id"),
         soci::use(*parameters.ConnectionTitle, "connection_title"),
         soci::use(*parameters.VariableTypes, "var_types"), soci::use(*parameters.Slots, "slots"),
         soci::use(*parameters.InternalEvents, "do_request");
}

// The numbers are positions in the final SELECT list of kLogsSql, from event_id at 0 to
// partner_name at 12. A column added or moved there must be followed here.
LogsRow ReadLogsRow(const soci::row& row) {
  return GuardRowRead([&row] {
    LogsRow record;
    record.EventId = row.get<int>(0);
    record.Time = Time(row, 1);
    record.AbonentId = Text(row, 2);
    record.ConnectionId = OptionalText(row, 3);
    record.Variable = Text(row, 4);
    record.Value = Text(row, 5);
    record.Author = Text(row, 6);
    record.Description = OptionalText(row, 7).value_or(std::wstring());
    // An interesting abonent has an AbonentTitle change that began before the interval's end, so
    // the left join on abonent_titles finds a row for it.
    record.AbonentTitle = Text(row, 8);
    // NULL when no DeviceType change of the device is valid at the interval's end; the field then
    // stays empty.
    if (const std::optional<std::wstring> type = OptionalText(row, 9)) {
      record.DeviceType = Vastrel::Core::StrToDeviceType(*type);
    }
    // This is the slot valid at the event's own time. It is NULL for an event without a
    // connection, or when no slot change covers that time.
    if (const std::optional<std::wstring> slot = OptionalText(row, 10)) {
      try {
        record.Slot = VastrelCommon::ParseIntercomSlot(*slot);
      } catch (const VastrelCommon::IntercomSlotDeserializationException& e) {
        // Translated so that callers meet one exception type for a row that does not fit,
        // whichever column caused it.
        throw RowCastException(L"Cannot deserialize slot value: " + e.Message());
      }
    }
    record.ConnectionTitle = OptionalText(row, 11).value_or(std::wstring());
    record.PartnerName = OptionalText(row, 12);
    return record;
  });
}

// The parameter set must live until this returns, because the statement reads its bound fields.
// The record is local to each row, so its texts can be moved into the event instead of copied.
void ForEachLogRecord(LogsParameters& parameters, const std::function<void(SystemLogEvents::RestApi::LogEvent&&)>& each) {
  ForEachRow(parameters.Session, QueryLogs(parameters), [&each](const soci::row& row) {
    LogsRow record = ReadLogsRow(row);
    SystemLogEvents::RestApi::LogEvent event;
    event.EventId = record.EventId;
    event.Time = record.Time;
    event.Abonent = {std::move(record.AbonentId), std::move(record.AbonentTitle)};
    // The id decides whether there is a connection at all; one without a known title is still
    // reported, with an empty title.
    if (record.ConnectionId) event.Connection.emplace(std::move(*record.ConnectionId), std::move(record.ConnectionTitle));
    event.Slot = std::move(record.Slot);
    event.VariableType = std::move(record.Variable);
    event.Value = std::move(record.Value);
    event.Author = std::move(record.Author);
    event.Description = std::move(record.Description);
    event.DeviceType = record.DeviceType;
    event.PartnerName = std::move(record.PartnerName);
    each(std::move(event));
  });
}

// Keeps the query's order, newest first, and holds the whole result in memory. For long intervals
// ForEachLogRecord avoids that.
std::vector<SystemLogEvents::RestApi::LogEvent> FetchLogRecords(LogsParameters& parameters) {
  std::vector<SystemLogEvents::RestApi::LogEvent> events;
  ForEachLogRecord(parameters,
                   [&events](SystemLogEvents::RestApi::LogEvent&& event) { events.push_back(std::move(event)); });
  return events;
}

// Points to a constant with static lifetime, so the caller must not free it. It is the plain
// query, before QueryLogs passes it through DeclareRowsCursor.
const char* LogsSqlText() { return kLogsSql; }

}  // namespace DbService::Sql
