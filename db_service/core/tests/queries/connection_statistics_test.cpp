// The connection statistics against a real PostgreSQL: each filter, the
// three times clipped to the interval (a negative one counted as 0),
// members and replication masters with titles that hold commas, deletion,
// and the row checks.

#include <gtest/gtest.h>

#include <algorithm>

#include "QueryTestUtil.h"
#include "db_service/core/ConnectionStatisticsExtractor.h"
#include "db_service/core/SqlRows.h"

namespace {

using DbServiceTest::At;
using DbServiceTest::JsonText;
namespace RestApi = SystemLogEvents::RestApi;
using VastrelCommon::IntercomCommutationType;

class ConnectionStatisticsTest : public DbServiceTest::QueryTest {
 protected:
  // Each row of variable_change is a period in which a variable had a value, from
  // variable_changed_at to variable_changed_again_at; a NULL end means that it still holds. A
  // deletion is a ConnectionLifetime of 0, and the author of that row is the one who deleted.
  void SetUp() override {
    QueryTest::SetUp();
    // Interval of the tests: 2025-03-01, the whole day.
    // c1 exists since 2025-02-28 (alice, Intercom), active 06:00-08:00 and
    // from 22:00 on, blocked from 12:00, members a1 (d1, replication
    // master, a title with a comma) and a2 (d2).
    // c2 lives 10:00-16:00 (bob creates, carol deletes), Admin, no members.
    // c3 lived in January only.
    Load(R"SQL(
      INSERT INTO variable_change (event_id, device_tag, abonent_tag, connection_tag, variable, variable_value,
                                   variable_changed_at, variable_changed_again_at, author) VALUES
        (1, 'd1', 'a1', NULL, 'AbonentTitle', 'Alpha, the first', '2025-01-01', NULL, 'op'),
        (2, 'd2', 'a2', NULL, 'AbonentTitle', 'Beta', '2025-01-01', NULL, 'op'),
        (10, 'srv', NULL, 'c1', 'ConnectionTitle', 'Conf one', '2025-02-28', NULL, 'alice'),
        (11, 'srv', NULL, 'c1', 'ConnectionLifetime', '1', '2025-02-28', NULL, 'alice'),
        (12, 'srv', NULL, 'c1', 'ConnectionAuthor', 'alice', '2025-02-28', NULL, 'alice'),
        (13, 'srv', NULL, 'c1', 'ConnectionCommutationType', 'Intercom', '2025-02-28', NULL, 'alice'),
        (14, 'srv', NULL, 'c1', 'ConnectionActivityState', '1', '2025-03-01 06:00', '2025-03-01 08:00', 'alice'),
        (15, 'srv', NULL, 'c1', 'ConnectionActivityState', '0', '2025-03-01 08:00', '2025-03-01 22:00', 'alice'),
        (16, 'srv', NULL, 'c1', 'ConnectionActivityState', '1', '2025-03-01 22:00', NULL, 'alice'),
        (17, 'srv', NULL, 'c1', 'ConnectionBlockState', '1', '2025-03-01 12:00', NULL, 'alice'),
        (18, 'd1', 'a1', 'c1', 'InConnectionAbonentLifetime', '1', '2025-02-28', NULL, 'alice'),
        (19, 'd2', 'a2', 'c1', 'InConnectionAbonentLifetime', '1', '2025-02-28', NULL, 'alice'),
        (20, 'd1', 'a1', 'c1', 'InConnectionAbonentRole', 'ReplicationMaster', '2025-02-28', NULL, 'alice'),
        (30, 'srv', NULL, 'c2', 'ConnectionTitle', 'Private', '2025-03-01 10:00', NULL, 'bob'),
        (31, 'srv', NULL, 'c2', 'ConnectionLifetime', '1', '2025-03-01 10:00', '2025-03-01 16:00', 'bob'),
        (32, 'srv', NULL, 'c2', 'ConnectionLifetime', '0', '2025-03-01 16:00', NULL, 'carol'),
        (33, 'srv', NULL, 'c2', 'ConnectionAuthor', 'bob', '2025-03-01 10:00', NULL, 'bob'),
        (34, 'srv', NULL, 'c2', 'ConnectionCommutationType', 'Admin', '2025-03-01 10:00', NULL, 'bob'),
        (40, 'srv', NULL, 'c3', 'ConnectionTitle', 'Old', '2025-01-01', NULL, 'bob'),
        (41, 'srv', NULL, 'c3', 'ConnectionLifetime', '1', '2025-01-01', '2025-01-02', 'bob'),
        (42, 'srv', NULL, 'c3', 'ConnectionLifetime', '0', '2025-01-02', NULL, 'bob'),
        (43, 'srv', NULL, 'c3', 'ConnectionAuthor', 'bob', '2025-01-01', NULL, 'bob'),
        (44, 'srv', NULL, 'c3', 'ConnectionCommutationType', 'Admin', '2025-01-01', NULL, 'bob');
    )SQL");
  }

  struct Filters {
    // The table rows fill these by position, so the order is part of the tests: a new or moved
    // field would silently shift the patterns to other filters.
    std::optional<std::wstring> connectionTitle, abonentTitle, deviceId, userCreated, userDeleted;
    std::optional<IntercomCommutationType> commutation;
  };

  // Makes a new extractor for each call, so that no filter stays set from the call before.
  std::vector<RestApi::ConnectionStatistics> Extract(const Filters& filters, std::optional<UnpackedValue> start,
                                                     std::optional<UnpackedValue> end) {
    DbService::SqlBasedConnectionsStatisticsExtractor extractor(*session_);
    extractor.SetIntervalStart(start);
    extractor.SetIntervalEnd(end);
    extractor.SetConnectionTitlePattern(filters.connectionTitle);
    extractor.SetAbonentTitlePattern(filters.abonentTitle);
    extractor.SetDeviceIdPattern(filters.deviceId);
    extractor.SetUserCreatedPattern(filters.userCreated);
    extractor.SetUserDeletedPattern(filters.userDeleted);
    extractor.SetCommutationType(filters.commutation);
    auto result = extractor.Extract();
    // Sorted by id so that the tests do not depend on the order of the database's rows; they use
    // list[0] as c1 and list[1] as c2.
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.ConnectionId < b.ConnectionId; });
    return result;
  }

  // Midnight to midnight. Both c1 and c2 exist within this day, while c3 ended on 2025-01-02 and
  // must not show up.
  std::vector<RestApi::ConnectionStatistics> ExtractDay(const Filters& filters = {}) {
    return Extract(filters, At(2025, 3, 1), At(2025, 3, 2));
  }

  static std::string Ids(const std::vector<RestApi::ConnectionStatistics>& list) {
    std::string ids;
    for (const auto& statistics : list) ids += cmn::WideToUtf8(statistics.ConnectionId) + " ";
    return ids;
  }
};

TEST_F(ConnectionStatisticsTest, EveryFilter) {
  struct Row {
    const char* what;
    Filters filters;
    const char* ids;
  };
  // "a, the" lies in the middle of "Alpha, the first", so a pattern may match anywhere in a title
  // and a comma does not split it. Title and device of a single member are enough to select the
  // connection: "Bet" and "d2" both find c1 through a2. "bo" also fits the creator of c3, which
  // the interval keeps out.
  const Row rows[] = {
      {"no filter", {}, "c1 c2 "},
      {"empty texts filter nothing", {L"", L"", L"", L"", L"", std::nullopt}, "c1 c2 "},
      {"connection title", {L"Priv", {}, {}, {}, {}, {}}, "c2 "},
      {"abonent title", {{}, L"Bet", {}, {}, {}, {}}, "c1 "},
      {"abonent title with a comma", {{}, L"a, the", {}, {}, {}, {}}, "c1 "},
      {"device id", {{}, {}, L"d2", {}, {}, {}}, "c1 "},
      {"creation author", {{}, {}, {}, L"bo", {}, {}}, "c2 "},
      {"deletion author", {{}, {}, {}, {}, L"car", {}}, "c2 "},
      {"commutation type Intercom", {{}, {}, {}, {}, {}, IntercomCommutationType::Intercom}, "c1 "},
      {"commutation type Admin", {{}, {}, {}, {}, {}, IntercomCommutationType::Admin}, "c2 "},
  };
  for (const Row& row : rows) EXPECT_EQ(Ids(ExtractDay(row.filters)), row.ids) << row.what;
  // An open interval reaches back to 1900 and up to now: c3 too.
  EXPECT_EQ(Ids(Extract({}, std::nullopt, std::nullopt)), "c1 c2 c3 ");
}

TEST_F(ConnectionStatisticsTest, TimesMembersAndDeletion) {
  const auto list = ExtractDay();
  ASSERT_EQ(list.size(), 2u);
  const RestApi::ConnectionStatistics& c1 = list[0];
  // 2 h + 2 h = 14400 s. The second period has no end in the database and is cut off at the end of
  // the interval.
  EXPECT_EQ(c1.ActiveTimeS, 4u * 3600u);  // 06:00-08:00 and 22:00-24:00
  EXPECT_EQ(c1.IntervalExistenceTimeS, 86400u);
  EXPECT_GT(c1.ExistenceTimeS, 86400u * 2);  // since 2025-02-28, up to the database's now
  // The block began at 12:00 and was not lifted, so a block that covers a part of the interval is
  // enough.
  EXPECT_TRUE(c1.IsBlocked);
  EXPECT_FALSE(c1.DeletionTime);
  EXPECT_FALSE(c1.DeletionAuthor);
  // a1 comes with its full title: the comma inside it must not be taken for a border between two
  // members, which would leave more titles than ids.
  const RestApi::IdTitleList members = {{L"a1", L"Alpha, the first"}, {L"a2", L"Beta"}};
  EXPECT_EQ(c1.Abonents, members);
  const RestApi::IdTitleList masters = {{L"a1", L"Alpha, the first"}};
  EXPECT_EQ(c1.ReplicationMasters, masters);

  // c2 lived from 10:00 to 16:00, 6 * 3600 = 21600 s, all of it within the day, so both existence
  // times agree. A connection without members writes empty arrays and does not leave them out, and
  // one that was never active reports 0.
  EXPECT_EQ(JsonText([&](JSON::Utf8Writer& writer) { RestApi::WriteConnectionStatistics({list[1]}, writer); }),
            R"({"ConnectionStatistics":[{"Abonents":[],"ActiveTimeS":0,"CommutationType":"Admin",)"
            R"("ConnectionId":"c2","CreationAuthor":"bob","CreationTimestamp":"2025\/03\/01 10:00:00.000",)"
            R"("DeletionAuthor":"carol","DeletionTimestamp":"2025\/03\/01 16:00:00.000","ExistenceTimeS":21600,)"
            R"("IntervalExistenceTimeS":21600,"IsBlocked":false,"ReplicationMasters":[]}]})");
  // Clipped at both ends: 12:00 to 14:00 of c2's life.
  const auto clipped = Extract({L"Priv", {}, {}, {}, {}, {}}, At(2025, 3, 1, 12), At(2025, 3, 1, 14));
  ASSERT_EQ(clipped.size(), 1u);
  // 12:00 to 14:00 is 2 * 3600 = 7200 s. The whole life below stays at 21600 s, as the interval
  // does not touch it.
  EXPECT_EQ(clipped[0].IntervalExistenceTimeS, 7200u);
  EXPECT_EQ(clipped[0].ExistenceTimeS, 21600u);
}

TEST_F(ConnectionStatisticsTest, RowsThatDoNotFit) {
  struct Row {
    const char* sql;
    const char* messageStart;
  };
  // The first row takes away the author of c2's deletion but leaves its time, hence "Author: 0,
  // timestamp: 1". The last one deletes the title of a2 while a2 is still a member of c1, so two
  // ids meet one title. In each case a single bad connection fails the whole extraction.
  const Row rows[] = {
      {"UPDATE variable_change SET author = NULL WHERE event_id = 32",
       "Deletion author and datetime should either presented both or miss at all. Author: 0, timestamp: 1"},
      {"UPDATE variable_change SET variable_value = 'Bogus' WHERE event_id = 34", "Unrecognized commutation type: Bogus"},
      {"DELETE FROM variable_change WHERE event_id = 2",
       "Count of ids doesnt equal to count of titles upon parsing abonent info. Ids: "},
  };
  for (const Row& row : rows) {
    // The change is made in a transaction on the same session that the extractor uses, so it is
    // seen without being committed. The ROLLBACK at the end gives the next row the original data
    // back, so each row tests its own fault alone.
    SCOPED_TRACE(row.sql);
    *session_ << "BEGIN";
    *session_ << row.sql;
    try {
      ExtractDay();
      ADD_FAILURE() << "the rows were read";
    } catch (const DbService::RowCastException& e) {
      // rfind from position 0 gives 0 just when the message begins with the expected text. What
      // follows, such as the list of ids, is left open.
      EXPECT_EQ(std::string(e.what()).rfind(row.messageStart, 0), 0u) << e.what();
    }
    *session_ << "ROLLBACK";
  }
}

TEST_F(ConnectionStatisticsTest, NegativeDurationsCountAsZero) {
  // Open periods end at the database's now. An interval a year ahead makes
  // c1's running activity and its life within the interval negative; a
  // creation dated after now makes its whole life negative too.
  *session_ << "UPDATE variable_change SET variable_changed_at = (now() AT TIME ZONE 'utc') + INTERVAL '1 day' "
               "WHERE event_id = 11";
  UnpackedValue nextYear;
  // Taken from the clock because the database's now ends the open periods: with fixed dates the
  // interval would one day no longer lie in the future.
  nextYear.SetUtcNow();
  nextYear.year = static_cast<uint16_t>(nextYear.year + 1);
  UnpackedValue yearAfter = nextYear;
  yearAfter.year = static_cast<uint16_t>(yearAfter.year + 1);
  // The title pattern leaves c1 alone in the result. Its life has no end, so it is still found for
  // an interval that begins a year from now.
  const auto list = Extract({L"Conf", {}, {}, {}, {}, {}}, nextYear, yearAfter);
  ASSERT_EQ(list.size(), 1u);
  // The activity running since 22:00 ends at now, about a year before the interval begins, so the
  // difference is negative. It has to be raised to 0, not reported as a huge number of seconds.
  EXPECT_EQ(list[0].ActiveTimeS, 0u);
  EXPECT_EQ(list[0].IntervalExistenceTimeS, 0u);
  // Created one day after now and ending at now, the whole life comes to about -86400 s before it
  // is raised to 0.
  EXPECT_EQ(list[0].ExistenceTimeS, 0u);
}

}  // namespace
