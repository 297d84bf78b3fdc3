// The variable-change query against a real PostgreSQL: each filter,
// interval edges, internal events, device events under each abonent of
// their device, slot words with and without a device type, newest first,
// the row checks and the JSON reply.

#include <gtest/gtest.h>

#include "QueryTestUtil.h"
#include "db_service/core/LogsQuery.h"
#include "db_service/core/SqlRows.h"

namespace {

using DbServiceTest::At;
using DbServiceTest::JsonText;
namespace Sql = DbService::Sql;
namespace RestApi = SystemLogEvents::RestApi;
using Words = std::vector<std::wstring>;

// Runs the variable-change query over a small set of stored rows and compares what comes back with
// short expected texts. The fixture loads titles, slots and partner names first, then changes
// inside and on the edges of one fixed hour. A table of filters goes through Fetch, which binds
// them to the query's parameters, and Events flattens the result into a string that shows ids,
// abonents and order at once. The other tests reuse the same rows for the JSON reply and for
// stored values that cannot be read.
struct Filter {
  const char* what;
  // An empty optional leaves a filter unset. An empty text or list is a different input, which
  // EveryFilter expects to give the same rows.
  std::optional<std::wstring> abonentTitle;
  std::optional<std::wstring> deviceId;
  std::optional<std::wstring> connectionId;
  std::optional<std::wstring> connectionTitle;
  std::optional<Words> slots;
  std::optional<Words> variableTypes;
  // Only true brings in 103, whose author is System, and 104, whose internal_event flag is set;
  // false and an empty optional give the same rows.
  std::optional<bool> internal;
  const char* events;  // event id/abonent, newest first
};

// SetUp loads the same rows before each test, so the expected texts can name fixed event ids.
// Events 1 to 10 lie before the hour asked for: they set the state in force during it and do not
// show up in a result themselves.
class VariableChangeLogs : public DbServiceTest::QueryTest {
 protected:
  void SetUp() override {
    // gtest calls only this override, so without this line the base's own preparation would not
    // happen before the Load below.
    QueryTest::SetUp();
    // Device d1 (a KV530) carries the abonents a1 and a2, device d2 (no
    // device type) the abonent a3; a1 and a2 sit in connection c1 on the
    // slots "21" and "Temporary", a3 in c2 on "5 7". The changes asked for
    // lie in [10:00, 11:00) of 2025-03-01; 100 and 106 sit on its edges.
    Load(R"SQL(
      INSERT INTO variable_change (event_id, device_tag, abonent_tag, connection_tag, variable, variable_value,
                                   variable_changed_at, variable_changed_again_at, author, description, internal_event) VALUES
        (1, 'd1', NULL, NULL, 'DeviceType', 'KV530', '2025-01-01', NULL, 'op', NULL, false),
        (2, 'd1', 'a1', NULL, 'AbonentTitle', 'Alpha', '2025-01-01', NULL, 'op', NULL, false),
        (3, 'd1', 'a2', NULL, 'AbonentTitle', 'Beta', '2025-01-01', NULL, 'op', NULL, false),
        (4, 'd2', 'a3', NULL, 'AbonentTitle', 'Gamma', '2025-01-01', NULL, 'op', NULL, false),
        (5, 'srv', NULL, 'c1', 'ConnectionTitle', 'Conf one', '2025-01-01', NULL, 'op', NULL, false),
        (6, 'srv', NULL, 'c2', 'ConnectionTitle', 'Private', '2025-01-01', NULL, 'op', NULL, false),
        (7, 'd1', 'a1', 'c1', 'InConnectionAbonentSlot', '21', '2025-03-01 09:00', NULL, 'op', NULL, false),
        (8, 'd1', 'a2', 'c1', 'InConnectionAbonentSlot', 'Temporary', '2025-03-01 09:00', NULL, 'op', NULL, false),
        (9, 'd2', 'a3', 'c2', 'InConnectionAbonentSlot', '5 7', '2025-03-01 09:00', NULL, 'op', NULL, false),
        (10, 'd1', 'a1', 'c1', 'InConnectionAbonentPartnerName', 'Bob', '2025-03-01 09:00', NULL, 'op', NULL, false),
        (100, 'd1', 'a1', 'c1', 'InConnectionChannelMicGain', '5', '2025-03-01 10:00', NULL, 'op', 'gain', false),
        (101, 'd1', 'a2', 'c1', 'InConnectionAbonentOperationMode', 'Listen', '2025-03-01 10:10', NULL, 'op', NULL, false),
        (102, 'd1', NULL, NULL, 'DeviceMicGain', '3', '2025-03-01 10:20', NULL, 'op', NULL, false),
        (103, 'd2', 'a3', 'c2', 'InConnectionAbonentRole', 'Master', '2025-03-01 10:30', NULL, 'System', NULL, false),
        (104, 'd2', 'a3', NULL, 'AbonentEnabled', '1', '2025-03-01 10:40', NULL, 'op', NULL, true),
        (105, 'd1', NULL, NULL, 'GPI12', '1', '2025-03-01 10:50', NULL, 'op', NULL, false),
        (106, 'd1', 'a1', 'c1', 'InConnectionChannelSpeakerGain', '1', '2025-03-01 11:00', NULL, 'op', NULL, false);
    )SQL");
  }

  // The parameters are built anew for each call, so nothing that one row of a table bound carries
  // over to the next.
  std::vector<RestApi::LogEvent> Fetch(const Filter& filter) {
    Sql::LogsParameters parameters(*session_);
    parameters.SetIntervalStart(At(2025, 3, 1, 10));
    parameters.SetIntervalEnd(At(2025, 3, 1, 11));
    parameters.SetAbonentTitlePattern(filter.abonentTitle);
    parameters.SetDeviceIdPattern(filter.deviceId);
    parameters.SetConnectionIdPattern(filter.connectionId);
    parameters.SetConnectionTitlePattern(filter.connectionTitle);
    parameters.SetSlots(filter.slots);
    parameters.SetVariableTypes(filter.variableTypes);
    parameters.SetInternalEvents(filter.internal);
    return Sql::FetchLogRecords(parameters);
  }

  // Each entry ends in a space, the last one too, so the expected texts must end in one as well. A
  // device event such as 105 has no abonent of its own and is listed once for each abonent of d1:
  // "105/a1 105/a2 ".
  static std::string Events(const std::vector<RestApi::LogEvent>& events) {
    std::string text;
    for (const auto& event : events) text += std::to_string(event.EventId) + "/" + cmn::WideToUtf8(event.Abonent.first) + " ";
    return text;
  }
};

// A connection filter looks at where the abonent sits and so keeps device events: c1 returns 105
// and 102 for both a1 and a2. A slot word keeps only changes stored with the connection: 21/KV530
// gives 100/a1 but not 102/a1, and 7 gives 103/a3 but not 104/a3. The word 7 matches one number
// out of "5 7" and has no type after it, because d2 has no DeviceType row.
TEST_F(VariableChangeLogs, EveryFilter) {
  const auto none = std::nullopt;
  // Texts match anywhere in the value and an underscore stands for any one character, so "lph"
  // finds Alpha and "B_ta" finds Beta. Words in a list are alternatives: Temporary together with
  // 21/KV530 returns both 101/a2 and 100/a1.
  const Filter rows[] = {
      {"no filter", none, none, none, none, none, none, none, "105/a1 105/a2 102/a1 102/a2 101/a2 100/a1 "},
      {"internal events wanted", none, none, none, none, none, none, true,
       "105/a1 105/a2 104/a3 103/a3 102/a1 102/a2 101/a2 100/a1 "},
      {"empty texts and lists filter nothing", L"", L"", L"", L"", Words{}, Words{}, false,
       "105/a1 105/a2 102/a1 102/a2 101/a2 100/a1 "},
      {"abonent title", L"lph", none, none, none, none, none, none, "105/a1 102/a1 100/a1 "},
      {"abonent title with a wildcard", L"B_ta", none, none, none, none, none, none, "105/a2 102/a2 101/a2 "},
      {"device id", none, L"d2", none, none, none, none, true, "104/a3 103/a3 "},
      {"connection id", none, none, L"c1", none, none, none, true, "105/a1 105/a2 102/a1 102/a2 101/a2 100/a1 "},
      {"connection title", none, none, none, L"Priv", none, none, true, "104/a3 103/a3 "},
      {"variable type prefix GPI", none, none, none, none, none, Words{L"GPI"}, none, "105/a1 105/a2 "},
      {"two variable types", none, none, none, none, none, Words{L"DeviceMicGain", L"InConnectionChannelMicGain"},
       none, "102/a1 102/a2 100/a1 "},
      {"free channel slot word", none, none, none, none, Words{L"Temporary"}, none, none, "101/a2 "},
      {"button slot word", none, none, none, none, Words{L"21/KV530"}, none, none, "100/a1 "},
      {"button slot word of another type", none, none, none, none, Words{L"21/KV522"}, none, none, ""},
      {"slot word of a device without a type", none, none, none, none, Words{L"7"}, none, true, "103/a3 "},
      {"two slot words", none, none, none, none, Words{L"Temporary", L"21/KV530"}, none, none, "101/a2 100/a1 "},
  };
  for (const Filter& row : rows) EXPECT_EQ(Events(Fetch(row)), row.events) << row.what;
}

// The three events picked show which members depend on the event. 102 belongs to the device and
// has no Connection, ConnectionSlot or PartnerName; 101 has a free-channel slot with an empty
// number list; 100 adds the partner name, which only a1 has. A NULL description is written as an
// empty text.
TEST_F(VariableChangeLogs, ReplyMembers) {
  Filter all{"", {}, {}, {}, {}, {}, {}, {}, ""};
  const std::vector<RestApi::LogEvent> events = Fetch(all);
  // An ASSERT, because the indexes below would run past the end of a shorter list.
  ASSERT_EQ(events.size(), 6u);
  // The order is 105/a1, 105/a2, 102/a1, 102/a2, 101/a2, 100/a1, so these are 102/a1, 101/a2 and
  // 100/a1.
  const std::vector<RestApi::LogEvent> picked = {events[2], events[4], events[5]};
  const std::string json = JsonText([&](JSON::Utf8Writer& writer) { RestApi::WriteLogEvents(picked, writer); });
  EXPECT_EQ(json,
            R"({"Logs":[)"
            R"({"Abonent":{"Id":"a1","Title":"Alpha"},"ActualAbonentDeviceType":"KV530",)"
            R"("EventAuthor":"op","EventDescription":"","EventTimestamp":"2025\/03\/01 10:20:00.000",)"
            R"("VariableType":"DeviceMicGain","VariableValue":"3"},)"
            R"({"Abonent":{"Id":"a2","Title":"Beta"},"ActualAbonentDeviceType":"KV530",)"
            R"("Connection":{"Id":"c1","Title":"Conf one"},"ConnectionSlot":{"SlotType":"Temporary","Slots":[]},)"
            R"("EventAuthor":"op","EventDescription":"","EventTimestamp":"2025\/03\/01 10:10:00.000",)"
            R"("VariableType":"InConnectionAbonentOperationMode","VariableValue":"Listen"},)"
            R"({"Abonent":{"Id":"a1","Title":"Alpha"},"ActualAbonentDeviceType":"KV530",)"
            R"("Connection":{"Id":"c1","Title":"Conf one"},"ConnectionSlot":{"SlotType":"Slot","Slots":[21]},)"
            R"("EventAuthor":"op","EventDescription":"gain","EventTimestamp":"2025\/03\/01 10:00:00.000",)"
            R"("PartnerName":"Bob","VariableType":"InConnectionChannelMicGain","VariableValue":"5"}]})");
  // a3's device has no device type in force.
  all.internal = true;
  // a3 appears only through 103 and 104, which need internal events; without the flag the loop
  // would meet no event of a3.
  for (const auto& event : Fetch(all)) {
    if (event.Abonent.first == L"a3") {
      EXPECT_FALSE(event.DeviceType) << event.EventId;
    }
  }
}

// Event 7 lies outside the hour, yet its slot text is attached to 100/a1, and reading it there is
// what fails.
TEST_F(VariableChangeLogs, RowsThatDoNotFit) {
  struct Row {
    const char* sql;
    const char* message;
  };
  // Each row spoils the fixture further; the first bad row of the result
  // decides the message.
  const Row rows[] = {
      {"UPDATE variable_change SET variable_value = '3  5' WHERE event_id = 7",
       "Cannot deserialize slot value: IntercomSlot: slot number deserialization: invalid argument: string ''"},
      {"UPDATE variable_change SET variable_value = 'Slot' WHERE event_id = 7",
       "Cannot deserialize slot value: IntercomSlot: cannot deserialize string: Slot"},
      {"UPDATE variable_change SET variable_changed_again_at = '2025-03-01 10:30' WHERE event_id = 2;"
       "INSERT INTO variable_change (event_id, device_tag, abonent_tag, variable, variable_value, variable_changed_at, author)"
       " VALUES (11, 'd1', 'a1', 'AbonentTitle', NULL, '2025-03-01 10:30', 'op')",
       "Data type mismatch between row struct and database result: Null value not allowed for this type"},
  };
  // Nothing restores the rows between rounds. In the third one event 7 still holds "Slot", but the
  // result is newest first: 105/a1 at 10:50 falls under the NULL title in force from 10:30 and
  // fails before 100/a1 is reached.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sql);
    Load(row.sql);
    try {
      // Only a RowCastException is caught here; an exception of another type leaves the test body
      // and fails it.
      Fetch({"", {}, {}, {}, {}, {}, {}, {}, ""});
      ADD_FAILURE() << "the row was read";
    } catch (const DbService::RowCastException& e) {
      EXPECT_STREQ(e.what(), row.message);
    }
  }
}

}  // namespace
