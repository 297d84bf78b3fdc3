// The system-log query against a real PostgreSQL: the newest lines before
// the end up to the row limit, oldest first, the TooManyRecords message,
// open interval ends, NULL columns and the server slot of the source.

#include <gtest/gtest.h>

#include "QueryTestUtil.h"
#include "db_service/core/SqlRows.h"
#include "db_service/core/SystemLogsQuery.h"

namespace {

using DbServiceTest::At;
using DbServiceTest::JsonText;
namespace Sql = DbService::Sql;
namespace RestApi = SystemLogEvents::RestApi;

class SystemLogs : public DbServiceTest::QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // Ten lines a minute apart from 10:01 to 10:10, and one at each edge
    // of the interval [10:00, 10:11] that the tests ask for.
    Load(R"SQL(
      INSERT INTO system_log SELECT n, TIMESTAMP '2025-03-01 10:00:00' + n * INTERVAL '1 minute', n, 'A', 'line ' || n, 3
        FROM generate_series(0, 11) AS n;
    )SQL");
  }

  RestApi::Logs Fetch(int32_t limit, bool withInterval = true) {
    Sql::SystemLogsQuery query(limit, *session_);
    if (withInterval) {
      query.SetIntervalStart(At(2025, 3, 1, 10, 0));
      query.SetIntervalEnd(At(2025, 3, 1, 10, 11));
    }
    return Sql::FetchSystemLogRecords(query);
  }

  static std::string Ids(const RestApi::Logs& logs) {
    std::string ids;
    for (const auto& event : logs.Events) ids += std::to_string(event.Id) + " ";
    return ids;
  }
};

TEST_F(SystemLogs, NewestLinesUpToTheLimitOldestFirst) {
  struct Row {
    int32_t limit;
    const char* ids;
    bool tooMany;
  };
  const Row rows[] = {
      {100000, "1 2 3 4 5 6 7 8 9 10 ", false},  // the edges are excluded
      {3, "8 9 10 ", true},
      {10, "1 2 3 4 5 6 7 8 9 10 ", true},  // exactly the limit
      {0, "", false},
  };
  for (const Row& row : rows) {
    const RestApi::Logs logs = Fetch(row.limit);
    EXPECT_EQ(Ids(logs), row.ids) << row.limit;
    EXPECT_EQ(logs.Messages.size(), row.tooMany ? 1u : 0u) << row.limit;
  }
  const std::string json = JsonText([&](JSON::Utf8Writer& writer) { RestApi::Logs::Write(Fetch(3), writer); });
  EXPECT_EQ(json,
            R"({"Logs":[)"
            R"({"EventTimestamp":"2025\/03\/01 10:08:00.000","Level":3,"Message":"line 8","ServerRole":"A","ThreadId":8},)"
            R"({"EventTimestamp":"2025\/03\/01 10:09:00.000","Level":3,"Message":"line 9","ServerRole":"A","ThreadId":9},)"
            R"({"EventTimestamp":"2025\/03\/01 10:10:00.000","Level":3,"Message":"line 10","ServerRole":"A","ThreadId":10}],)"
            R"("Messages":[{"LoadedFromDateTime":"2025\/03\/01 10:08:00.000",)"
            R"("LoadedUntilDateTime":"2025\/03\/01 10:10:00.000","RowsLimit":3,"Type":0}]})");
  EXPECT_EQ(JsonText([&](JSON::Utf8Writer& writer) { RestApi::Logs::Write(Fetch(0), writer); }), R"({"Logs":[]})");
}

TEST_F(SystemLogs, OpenIntervalTakesEverythingUpToNow) {
  Load("INSERT INTO system_log VALUES (100, TIMESTAMP '1900-01-01 00:00:01', 1, 'A', 'old', 1),"
       " (101, (now() AT TIME ZONE 'utc') + INTERVAL '1 hour', 1, 'A', 'future', 1)");
  const RestApi::Logs logs = Fetch(100000, false);
  EXPECT_EQ(Ids(logs), "100 0 1 2 3 4 5 6 7 8 9 10 11 ");
}

TEST_F(SystemLogs, NullColumnsAndServerSlots) {
  Load("DELETE FROM system_log;"
       "INSERT INTO system_log VALUES (1, TIMESTAMP '2025-03-01 10:01:00', NULL, 'B', NULL, NULL),"
       " (2, TIMESTAMP '2025-03-01 10:02:00', -1, 'b', 'x', -1),"
       " (3, TIMESTAMP '2025-03-01 10:03:00', 7, '', 'y', 2)");
  const std::string json = JsonText([&](JSON::Utf8Writer& writer) { RestApi::Logs::Write(Fetch(100000), writer); });
  EXPECT_EQ(json,
            R"({"Logs":[)"
            R"({"EventTimestamp":"2025\/03\/01 10:01:00.000","Level":0,"Message":"","ServerRole":"B","ThreadId":0},)"
            R"({"EventTimestamp":"2025\/03\/01 10:02:00.000","Level":-1,"Message":"x","ServerRole":"A","ThreadId":4294967295},)"
            R"({"EventTimestamp":"2025\/03\/01 10:03:00.000","Level":2,"Message":"y","ServerRole":"A","ThreadId":7}]})");
}

TEST_F(SystemLogs, RowsThatDoNotFitAndRefusedStatements) {
  Load("INSERT INTO system_log VALUES (50, TIMESTAMP '2025-03-01 10:05:30', 1, NULL, 'no source', 1)");
  try {
    Fetch(100000);
    ADD_FAILURE() << "a NULL source was read";
  } catch (const DbService::RowCastException& e) {
    EXPECT_STREQ(e.what(), "Data type mismatch between row struct and database result: Null value not allowed for this type");
  }
  EXPECT_THROW(Fetch(-1), soci::soci_error);
}

}  // namespace

namespace {

// Rows are read through a cursor a batch at a time: every row comes once,
// in order, at and around the batch's size, whether the session has a
// transaction open (the query then closes its cursor, and the next query
// of the transaction declares it anew) or not (the query has its own).
TEST_F(SystemLogs, RowsAcrossTheCursorsBatches) {
  const int batch = static_cast<int>(Sql::kCursorBatchRows);
  Load("DELETE FROM system_log;");
  Load("INSERT INTO system_log SELECT n, TIMESTAMP '2025-03-01 00:00:00' + n * INTERVAL '1 second', n, 'A', 'l', 3"
       " FROM generate_series(1, " + std::to_string(2 * batch + 1) + ") AS n;");
  for (const int count : {batch - 1, batch, batch + 1, 2 * batch + 1}) {
    for (const bool inTransaction : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << " rows, " << (inTransaction ? "in" : "without") << " a transaction");
      if (inTransaction) *session_ << "BEGIN";
      for (int query = 0; query < 2; ++query) {
        Sql::SystemLogsQuery logs(count, *session_);
        const RestApi::Logs fetched = Sql::FetchSystemLogRecords(logs);
        ASSERT_EQ(fetched.Events.size(), static_cast<size_t>(count));
        const int first = 2 * batch + 1 - count + 1;
        for (int i = 0; i < count; ++i) ASSERT_EQ(fetched.Events[i].Id, first + i) << i;
      }
      if (inTransaction) *session_ << "COMMIT";
    }
  }
}

}  // namespace
