#pragma once
// The database side of GET /logs: the changes of abonent, device and
// connection variables in the table "variable_change" within an interval
// (start included, end excluded), narrowed by patterns on the abonent
// title, device id, connection id and connection title, by slot words, by
// variable names and by whether internal events are wanted; newest first.
// A device change (no abonent) is listed once under each interesting
// abonent of its device.
//
// Also here: the slot pattern of a request (a free channel slot type, or a
// button of a panel type on a page) with its slot word ("Temporary",
// "21/KV530"), and the number of buttons per page of each panel type.
//
// Order of calls, on one request's thread: LogsParameters on the request's
// session, the setters, FetchLogRecords. SOCI errors pass out unchanged; a
// row that does not fit raises RowCastException.
//
// Thread affinity: one request's thread; nothing is shared.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "vastrel_common/rest_api/EventVocabularies.h"
#include "vastrel_common/rest_api/LogEvents.h"
#include "vastrel_core/json/CoreEnums.h"

namespace soci {
class session;
class row;
namespace details {
class prepare_temp_type;
}  // namespace details
}  // namespace soci

namespace DbService::RestApi {

struct SlotButton {
  Vastrel::Core::DeviceType DeviceType = Vastrel::Core::DeviceType::None;
  int32_t Page = 0;
  int32_t ButtonNumber = 0;
};

struct SlotPattern {
  std::optional<VastrelCommon::FreeChannelSlotType> FreeChannelSlotType;
  std::optional<SlotButton> Button;

  // The free channel slot type's name; or the slot number (buttons per page
  // x page + button on a panel with slots, else 0), "/" and the device
  // type's name; or the empty text for a pattern with neither.
  static std::wstring ToSlotText(const SlotPattern& pattern);
};

// Buttons per page of a panel type; 0 for every type without them.
uint32_t ButtonCount(Vastrel::Core::DeviceType type);

}  // namespace DbService::RestApi

namespace DbService::Sql {

struct LogsRow {
  int64_t EventId = 0;
  UnpackedValue Time;
  std::wstring AbonentId;
  std::optional<std::wstring> ConnectionId;
  std::wstring Variable;
  std::wstring Value;
  std::wstring Author;
  std::wstring Description;
  std::wstring AbonentTitle;
  std::optional<Vastrel::Core::DeviceType> DeviceType;
  std::optional<VastrelCommon::IntercomSlot> Slot;
  std::wstring ConnectionTitle;
  std::optional<std::wstring> PartnerName;
};

struct LogsParameters {
  explicit LogsParameters(soci::session& session) : Session(session) {}

  void SetIntervalStart(const std::optional<UnpackedValue>& start);
  void SetIntervalEnd(const std::optional<UnpackedValue>& end);
  // A given, non-empty text becomes "%" + text + "%"; otherwise no filter.
  void SetAbonentTitlePattern(const std::optional<std::wstring>& pattern);
  void SetDeviceIdPattern(const std::optional<std::wstring>& pattern);
  void SetConnectionIdPattern(const std::optional<std::wstring>& pattern);
  void SetConnectionTitlePattern(const std::optional<std::wstring>& pattern);
  // Slot words joined by single blanks; an absent or empty list: no filter.
  void SetSlots(const std::optional<std::vector<std::wstring>>& slots);
  // Variable names joined by single blanks, "GPI" and "GPO" as prefixes
  // ("GPI%"); an absent or empty list: no filter.
  void SetVariableTypes(const std::optional<std::vector<std::wstring>>& types);
  // "t" or "f"; absent binds "f" (no internal events).
  void SetInternalEvents(const std::optional<bool>& wanted);

  soci::session& Session;
  std::optional<std::tm> IntervalStart;          // start_time
  std::optional<std::tm> IntervalEnd;            // end_time
  std::optional<std::string> AbonentTitle;       // abo_title
  std::optional<std::string> DeviceId;           // device_id
  std::optional<std::string> ConnectionTitle;    // connection_title
  std::optional<std::string> ConnectionId;       // connection_id
  std::optional<std::string> Slots;              // slots
  std::optional<std::string> VariableTypes;      // var_types
  std::optional<char> InternalEvents;            // do_request
};

// The query as a cursor to read its rows through (ForEachRow, SqlRows.h),
// prepared. Empty fields bind 1900-01-01 00:00:00, the current UTC time,
// "%%", the empty text and "f".
soci::details::prepare_temp_type QueryLogs(LogsParameters& parameters);
LogsRow ReadLogsRow(const soci::row& row);
// Runs the query and calls `each` with every record, in order, as its row
// is read: no list of all of them is kept.
void ForEachLogRecord(LogsParameters& parameters, const std::function<void(SystemLogEvents::RestApi::LogEvent&&)>& each);
std::vector<SystemLogEvents::RestApi::LogEvent> FetchLogRecords(LogsParameters& parameters);

// The statement text with its named parameters (":start_time"...).
const char* LogsSqlText();

}  // namespace DbService::Sql
