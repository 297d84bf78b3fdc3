// The audit-log query against a real PostgreSQL: interval edges, the
// current names of authors and concerned users, each pattern, the action
// list, NULL columns and the JSON reply.

#include <gtest/gtest.h>

#include "QueryTestUtil.h"
#include "db_service/core/AuditLogsQuery.h"
#include "db_service/core/SqlRows.h"

namespace {

using DbServiceTest::At;
using DbServiceTest::JsonText;
namespace Sql = DbService::Sql;
namespace RestApi = SystemLogEvents::RestApi;

// An absent filter and an empty one are different inputs, and the table checks that neither
// narrows the result. `ids` holds the expected event numbers in the order of the reply, each
// followed by a blank; calls that do not look at it pass an empty text.
struct Filter {
  const char* what;
  std::optional<UnpackedValue> start;
  std::optional<UnpackedValue> end;
  std::optional<std::wstring> author;
  std::optional<std::wstring> workstation;
  std::optional<std::wstring> taggedUser;
  std::optional<std::vector<std::wstring>> actions;
  const char* ids;
};

class AuditLogs : public DbServiceTest::QueryTest {
 protected:
  // The base class opens the database and the session, so it has to run before the first Load.
  // Events 3 to 5 are there for their NULL columns: no value, no workstation, and, with an action
  // name the service does not know, no concerned user.
  void SetUp() override {
    QueryTest::SetUp();
    // u1 is created as admin and renamed root after the interval; u2 is
    // created as operator; u3 is never named.
    Load(R"SQL(
      INSERT INTO audit_events VALUES
        (1, '2025-03-01 09:00:00', 'u1', 'ws1', 'u1', 'user_creation', '{"Login": "admin"}', true, NULL),
        (2, '2025-03-01 09:30:00', 'u1', 'ws1', 'u2', 'user_creation', '{"Login": "operator"}', true, NULL),
        (3, '2025-03-01 10:00:00', 'u2', 'ws2', 'u2', 'login', NULL, true, NULL),
        (4, '2025-03-01 10:30:00', 'u2', NULL, 'u2', 'logout', NULL, false, 'timeout'),
        (5, '2025-03-01 11:00:00', 'u3', NULL, NULL, 'bogus', NULL, true, NULL),
        (6, '2025-04-01 08:00:00', 'u1', 'ws1', 'u1', 'user_name_change', '{"NewName": "root"}', true, NULL);
    )SQL");
  }

  // Hands over each filter, the absent ones too, before the fetch, so the setters are also tested
  // with no value. The parameters work on the fixture's session.
  std::vector<RestApi::AuditEvent> Fetch(const Filter& filter) {
    Sql::AuditLogsParameters parameters(*session_);
    parameters.SetIntervalStart(filter.start);
    parameters.SetIntervalEnd(filter.end);
    parameters.SetAuthorNamePattern(filter.author);
    parameters.SetWorkstationPattern(filter.workstation);
    parameters.SetTaggedUserPattern(filter.taggedUser);
    parameters.SetActionTypes(filter.actions);
    return Sql::FetchAuditLogRecords(parameters);
  }
};

TEST_F(AuditLogs, EveryFilter) {
  const auto none = std::nullopt;
  // The interval row drops event 1 at exactly 09:00 and event 5 at exactly 11:00. "roo" finds 1, 2
  // and 6 because u1 is now called root, while the old name "admin" finds nothing, not even for
  // events that happened under it. The underscore in "op_r" stands for any one character and so
  // matches "operator". The NULL workstations of 4 and 5 match no pattern. Actions are selected by
  // the stored name, "login", and not by the name the reply gives it, "Authorization".
  const Filter rows[] = {
      {"no filter", none, none, none, none, none, none, "1 2 3 4 5 6 "},
      {"interval, both ends excluded", At(2025, 3, 1, 9), At(2025, 3, 1, 11), none, none, none, none, "2 3 4 "},
      {"empty texts and list filter nothing", none, none, L"", L"", L"", std::vector<std::wstring>{}, "1 2 3 4 5 6 "},
      {"author by current name", none, none, L"roo", none, none, none, "1 2 6 "},
      {"author by an old name", none, none, L"adm", none, none, none, ""},
      {"author pattern with a wildcard", none, none, L"op_r", none, none, none, "3 4 "},
      {"workstation", none, none, none, L"ws1", none, none, "1 2 6 "},
      {"workstation prefix", none, none, none, L"ws", none, none, "1 2 3 6 "},
      {"concerned user", none, none, none, none, L"oper", none, "2 3 4 "},
      {"store action names", none, none, none, none, none, std::vector<std::wstring>{L"login", L"logout"}, "3 4 "},
      {"reply action names select nothing", none, none, none, none, none,
       std::vector<std::wstring>{L"Authorization"}, ""},
  };
  for (const Filter& row : rows) {
    std::string ids;
    // The numbers are joined as they come, so a change in the order of the rows fails the test as
    // much as a missing row.
    for (const auto& event : Fetch(row)) ids += std::to_string(event.EventId) + " ";
    EXPECT_EQ(ids, row.ids) << row.what;
  }
}

TEST_F(AuditLogs, ReplyMembers) {
  // 09:10 to 12:00 leaves events 2 to 5, one for each action name checked below: user_creation
  // becomes CreateUser, login Authorization, logout Logout, and the unknown "bogus" NotAuditEvent.
  // A NULL column leaves its member out and is not written as null; for the same reason u3, who
  // was never given a name, has no AuthorUserName. The stored JSON of "Value" is passed on as a
  // text with its quotes escaped, not as an object.
  const std::vector<RestApi::AuditEvent> events =
      Fetch({"", At(2025, 3, 1, 9, 10), At(2025, 3, 1, 12), std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""});
  const std::string json = JsonText([&](JSON::Utf8Writer& writer) { RestApi::WriteAuditEvents(events, writer); });
  EXPECT_EQ(json,
            R"({"Logs":[)"
            R"({"ActionType":"CreateUser","AuthorUserId":"u1","AuthorUserName":"root","EventTimestamp":"2025\/03\/01 09:30:00.000",)"
            R"("Succeeded":true,"TaggedUserId":"u2","TaggedUserName":"operator","Value":"{\"Login\": \"operator\"}","WorkstationId":"ws1"},)"
            R"({"ActionType":"Authorization","AuthorUserId":"u2","AuthorUserName":"operator","EventTimestamp":"2025\/03\/01 10:00:00.000",)"
            R"("Succeeded":true,"TaggedUserId":"u2","TaggedUserName":"operator","WorkstationId":"ws2"},)"
            R"({"ActionType":"Logout","AuthorUserId":"u2","AuthorUserName":"operator","EventTimestamp":"2025\/03\/01 10:30:00.000",)"
            R"("Reason":"timeout","Succeeded":false,"TaggedUserId":"u2","TaggedUserName":"operator"},)"
            R"({"ActionType":"NotAuditEvent","AuthorUserId":"u3","EventTimestamp":"2025\/03\/01 11:00:00.000","Succeeded":true}]})");
}

TEST_F(AuditLogs, NullSucceededFailsTheFetch) {
  // `succeeded` has no absent state in the row struct, unlike the workstation or the reason, so a
  // NULL there is an error.
  Load("INSERT INTO audit_events VALUES (7, '2025-03-01 10:45:00', 'u2', NULL, NULL, 'login', NULL, NULL, NULL)");
  try {
    // No filter is set, so the new row is among those fetched. That one row fails the whole fetch,
    // and the other six are not returned.
    Fetch({"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""});
    // Reached when nothing was thrown, which would otherwise let the test pass.
    ADD_FAILURE() << "a NULL succeeded was read";
  } catch (const DbService::RowCastException& e) {
    EXPECT_STREQ(e.what(), "Data type mismatch between row struct and database result: Null value not allowed for this type");
  }
}

}  // namespace
