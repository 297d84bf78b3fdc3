// dbsvc end to end: the program runs as a child process on a free port of
// 127.0.0.1 against a database of the test's own, and curl asks it.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/HttpAsk.h"
#include "../support/PgBouncer.h"
#include "../support/PgCluster.h"
#include "../support/ServiceProcess.h"
#include "EventStoreDatabase.h"
#include "core/TextConv.h"
#include "db_service/core/ReplyDrain.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace {

using namespace std::chrono_literals;
using DbServiceTest::ServiceFolder;
using DbServiceTest::ServiceProcess;
using DbServiceTest::WaitFor;
using DbServiceTest::Answer;
using DbServiceTest::Ask;
using DbServiceTest::FreePort;
using DbServiceTest::RunShell;

class RestService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Ready()) << db_.Error();
    ASSERT_TRUE(db_.Exec(R"SQL(
      INSERT INTO system_log VALUES (1, '2025-03-01 10:00:00', 7, 'B', 'started', 3);
      INSERT INTO audit_events VALUES (1, '2025-03-01 09:00:00', 'u1', 'ws1', 'u1', 'login', NULL, true, NULL);
      INSERT INTO variable_change (event_id, device_tag, abonent_tag, connection_tag, variable, variable_value,
                                   variable_changed_at, author) VALUES
        (1, 'd1', 'a1', NULL, 'AbonentTitle', 'Alpha', '2025-01-01', 'op'),
        (2, 'd1', 'a1', NULL, 'AbonentEnabled', '1', '2025-03-01 10:00', 'op');
    )SQL")) << db_.Error();
    port_ = FreePort();
  }

  // Starts the service with its record; true once the listener opened.
  bool Start(bool secure, uint16_t databasePort = 0) {
    DbService::Config config = db_.MakeConfig();
    if (databasePort != 0) config.DatabaseParameters.Port = databasePort;
    return StartWith(config, secure);
  }

  // Starts the service with the record of `config` (its listener set to this
  // test's), changed by `patch` when given.
  bool StartWith(DbService::Config config, bool secure,
                 const std::function<void(JSON::Value& record)>& patch = nullptr, bool requestLog = true,
                 int logLevel = 4, const std::vector<std::string>& environment = {}) {
    config.RestServerAddresses = {L"127.0.0.1"};
    config.RestServerPort = port_;
    config.SecuredRestServer = secure;
    JSON::Value record;
    record.Item(L"type").SetString(L"Config");
    record.Item(L"key").SetString(L"Config");
    config.Write(record.Item(L"value"));
    if (patch) patch(record.Item(L"value"));
    DbServiceTest::WriteWholeFile(folder_.StoredRecordPath("Config", "Config"), cmn::WideToUtf8(record.ToText()));
    folder_.WriteLogSettings(logLevel,
                             requestLog ? std::vector<std::string>{"RestServer"} : std::vector<std::string>{});
    process_ = std::make_unique<ServiceProcess>(folder_, std::vector<std::string>{}, environment);
    const std::string opened =
        std::string("RestListener opened at ") + (secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
    return WaitFor([&] { return folder_.ReadLogs().find(opened) != std::string::npos; }, 60s);
  }

  void TearDown() override {
    if (process_) {
      process_->Signal(SIGTERM);
      EXPECT_EQ(process_->WaitExit(60s), 0) << process_->Stderr();
    }
  }

  std::string Url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Starts the service with a connect time-out long enough that no request
  // of the test ends on it.
  bool StartPatient(bool requestLog = true) {
    return StartWith(
        db_.MakeConfig(), false,
        [](JSON::Value& value) { value.Item(L"DatabaseParameters").Item(L"ConnectTimeoutSec").SetInt32(120); },
        requestLog);
  }

  // How often `text` occurs in the debug log.
  size_t CountInLogs(const std::string& text) const {
    const std::string logs = folder_.ReadLogs();
    size_t count = 0;
    for (size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1)) ++count;
    return count;
  }

  // `rows` more variable changes of about 700 bytes each in the unfiltered
  // /logs reply.
  bool AddLargeVariableChanges(int rows) {
    return db_.Exec("INSERT INTO variable_change (event_id, device_tag, abonent_tag, connection_tag, variable,"
                    " variable_value, variable_changed_at, author, description)"
                    " SELECT 100 + n, 'd1', 'a1', NULL, 'AbonentEnabled', '1',"
                    " TIMESTAMP '2025-03-01' + n * INTERVAL '1 second', 'op', repeat('d', 600)"
                    " FROM generate_series(1, " + std::to_string(rows) + ") AS n;");
  }

  DbServiceTest::EventStoreDatabase db_;
  ServiceFolder folder_;
  std::unique_ptr<ServiceProcess> process_;
  uint16_t port_ = 0;
};

constexpr char kJsonType[] = "text/json; charset=utf-8";

// Holds an exclusive lock on a table until Release or its end: every query
// that reads the table waits meanwhile, so the test decides when the
// requests that the service's workers run end.
class TableLock {
 public:
  TableLock(const DbServiceTest::EventStoreDatabase& db, const std::string& table) : session_(db.OpenSession()) {
    *session_ << "BEGIN";
    *session_ << "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE";
  }
  ~TableLock() { Release(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  void Release() {
    if (session_) *session_ << "COMMIT";
    session_.reset();
  }
  // The queries of this database that wait for a lock.
  long long Waiting() const {
    long long count = 0;
    // pg_locks, unlike pg_stat_activity, is read afresh within a
    // transaction.
    *session_ << "SELECT count(*) FROM pg_locks WHERE NOT granted"
                 " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())",
        soci::into(count);
    return count;
  }

 private:
  std::unique_ptr<soci::session> session_;
};

// The service's request workers, all of which a test keeps busy.
constexpr int kWorkers = 10;
// A /logs request that reads the variable changes and finds none.
const std::vector<std::string> kNothingSince = {"IntervalStart: 2099-01-01 00:00:00"};

std::vector<std::future<Answer>> AskMany(int count, const std::string& url, const std::vector<std::string>& headers,
                                         const std::string& extra = "") {
  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < count; ++i) {
    answers.push_back(std::async(std::launch::async, [=] { return Ask(url, headers, "GET", extra); }));
  }
  return answers;
}

std::string Error(int status, const std::string& title, const std::string& detail = "") {
  return "{\"Detail\":\"" + detail + "\",\"Status\":" + std::to_string(status) + ",\"Title\":\"" + title + "\"}";
}

TEST_F(RestService, RoutesRepliesAndErrors) {
  ASSERT_TRUE(Start(false)) << folder_.ReadLogs();
  struct Row {
    const char* what;
    std::string path;
    std::vector<std::string> headers;
    std::string method;
    int status;
    std::string body;  // empty: checked by `contains`
    std::string contains;
  };
  const Row rows[] = {
      {"version", "/api/version", {}, "GET", 200, "1.0.0.0", ""},
      {"system log", "/system_logs", {"IntervalStart: 2025-03-01 00:00:00"}, "GET", 200,
       R"({"Logs":[{"EventTimestamp":"2025\/03\/01 10:00:00.000","Level":3,"Message":"started","ServerRole":"B","ThreadId":7}]})",
       ""},
      {"audit log", "/audit_logs", {"actiontypespattern: [\"login\"]"}, "GET", 200, "", "\"ActionType\":\"Authorization\""},
      {"variable changes, capitals and a trailing slash", "/LOGS/", {"IntervalStart: 2025-03-01 00:00:00"}, "GET", 200,
       "", "\"VariableType\":\"AbonentEnabled\""},
      {"statistics", "/statistics", {}, "GET", 200, R"({"ConnectionStatistics":[]})", ""},
      {"query string is not read", "/system_logs?IntervalStart=2030-01-01", {}, "GET", 200, "", "\"started\""},
      {"slot pattern not JSON", "/logs", {"SlotPattern: x"}, "GET", 422, Error(422, "Cannot parse slot pattern"), ""},
      {"slot pattern empty object", "/logs", {"SlotPattern: [{}]"}, "GET", 422, Error(422, "Cannot parse slot pattern"),
       ""},
      {"unknown free channel", "/logs", {"SlotPattern: [{\"FreeChannelSlotType\":\"Nope\"}]"}, "GET", 422,
       Error(422, "Slot pattern: button without value"), ""},
      {"button without device type", "/logs", {"SlotPattern: [{\"Button\":{}}]"}, "GET", 422,
       Error(422, "Slot pattern: slot is configured for device without slots"), ""},
      {"button out of range", "/logs",
       {"SlotPattern: [{\"Button\":{\"DeviceType\":\"KV522\",\"Page\":0,\"ButtonNumber\":13}}]"}, "GET", 422,
       Error(422, "Slot pattern: device of type KV522 has 12 buttons, selected button: 13"), ""},
      {"variable types", "/logs", {"VariableTypes: [a"}, "GET", 422, Error(422, "Cannot parse variable types"), ""},
      {"internal events", "/logs", {"DoRequestInternalEvents: yes"}, "GET", 422, Error(422, "Cannot parse JSON value"),
       ""},
      {"internal events as text", "/logs", {"DoRequestInternalEvents: \"1\""}, "GET", 500,
       Error(500, "Unexpected exception during request processing", "access numeric value for object with another type"),
       ""},
      {"action types", "/audit_logs", {"ActionTypesPattern: {"}, "GET", 422, Error(422, "Cannot parse actions types"),
       ""},
      {"malformed interval bound", "/system_logs", {"IntervalEnd: 2025-03-01T10:00:00"}, "GET", 422, "",
       "\"Title\":\"Cannot parse interval bound\""},
      {"no 30th of February", "/system_logs", {"IntervalEnd: 2025-02-30 00:00:00"}, "GET", 422, "",
       "\"Title\":\"Cannot parse interval bound\""},
      {"month 13, hour 99", "/logs", {"IntervalStart: 2025-13-45 99:99:99"}, "GET", 422, "",
       "\"Title\":\"Cannot parse interval bound\""},
      {"year 0", "/audit_logs", {"IntervalStart: 0000-01-01 00:00:00"}, "GET", 422, "",
       "\"Title\":\"Cannot parse interval bound\""},
      {"29th of February of a year without it", "/statistics", {"StatisticsIntervalStart: 2025-02-29 00:00:00"}, "GET",
       422, "", "\"Title\":\"Cannot parse interval bound\""},
      {"29th of February of a leap year", "/system_logs", {"IntervalStart: 2024-02-29 23:59:59.999"}, "GET", 200, "",
       "\"started\""},
      {"other path", "/nothing", {}, "GET", 404, "", ""},
      {"longer path", "/logs/x", {}, "GET", 404, "", ""},
      {"other method", "/logs", {}, "POST", 404, "", ""},
  };
  for (const Row& row : rows) {
    const Answer answer = Ask(Url(row.path), row.headers, row.method);
    EXPECT_EQ(answer.status, row.status) << row.what << ": " << answer.body;
    if (!row.body.empty()) {
      EXPECT_EQ(answer.body, row.body) << row.what;
    }
    if (!row.contains.empty()) {
      EXPECT_NE(answer.body.find(row.contains), std::string::npos) << row.what << ": " << answer.body;
    }
    if (row.status == 404) {
      EXPECT_EQ(answer.body, "") << row.what;
    } else {
      EXPECT_EQ(answer.contentType, kJsonType) << row.what;
    }
  }
  // The request, reply and elapsed lines of the "RestServer" log.
  EXPECT_TRUE(WaitFor([&] { return folder_.ReadLogs().find("REPLY ") != std::string::npos; }, 10s));
  const std::string logs = folder_.ReadLogs();
  EXPECT_NE(logs.find("HEADERS: "), std::string::npos);
  EXPECT_NE(logs.find(" ms"), std::string::npos);
  EXPECT_NE(logs.find("ELAPSED "), std::string::npos);
}

TEST_F(RestService, ServerErrorKeepsTheSqlInTheDebugLog) {
  // A column the query reads is gone: the parameters are fine, the
  // database refuses the statement.
  ASSERT_TRUE(db_.Exec("ALTER TABLE variable_change RENAME COLUMN author TO author_gone;")) << db_.Error();
  ASSERT_TRUE(Start(false)) << folder_.ReadLogs();
  const Answer answer = Ask(Url("/logs"), {"IntervalStart: 2025-01-01 00:00:00"});
  EXPECT_EQ(answer.status, 500) << answer.body;
  EXPECT_NE(answer.body.find("\"Title\":\"Unexpected exception during request processing\""), std::string::npos)
      << answer.body;
  EXPECT_NE(answer.body.find("does not exist"), std::string::npos) << answer.body;
  // Neither the statement nor the list of bound values reaches the client.
  for (const char* hidden : {"WITH filters", "variable_change", "end_time", "abo_title", "LINE "}) {
    EXPECT_EQ(answer.body.find(hidden), std::string::npos) << hidden << " in " << answer.body;
  }
  EXPECT_LT(answer.body.size(), 400u) << answer.body;
  // The debug log keeps the whole text.
  EXPECT_TRUE(WaitFor([&] { return folder_.ReadLogs().find("variable_change") != std::string::npos; }, 10s))
      << folder_.ReadLogs();
}

TEST_F(RestService, InvalidUtf8InAParameterIsRefused) {
  ASSERT_TRUE(Start(false)) << folder_.ReadLogs();
  // A pattern that matches nothing gives an empty list; a broken form of it
  // must never widen the filter to everything.
  const std::string since = "IntervalStart: 2025-01-01 00:00:00";
  EXPECT_EQ(Ask(Url("/logs"), {since, "AbonentTitlePattern: nobody"}).body, R"({"Logs":[]})");
  struct Row {
    const char* what;
    std::string path;
    std::string header;
  };
  const Row rows[] = {
      {"over-long NUL", "/logs", "AbonentTitlePattern: \xC0\x80"},
      {"over-long NUL after text", "/logs", "DeviceIdPattern: d\xC0\x80"},
      {"over-long slash", "/statistics", "ConnectionTitlePattern: \xC0\xAF"},
      {"lone continuation byte", "/audit_logs", "AuthorNamePattern: a\x80"},
      {"encoded surrogate", "/logs", "ConnectionTitlePattern: \xED\xA0\x80"},
      {"above U+10FFFF", "/logs", "ConnectionIdPattern: \xF4\x90\x80\x80"},
      {"cut sequence", "/statistics", "UserCreatedPattern: \xC3"},
      {"escaped NUL in a list", "/logs", "VariableTypes: [\"\\u0000\"]"},
      {"escaped NUL in a list of actions", "/audit_logs", "ActionTypesPattern: [\"\\u0000x\"]"},
      {"lone high surrogate in a list", "/logs", "VariableTypes: [\"\\ud800\"]"},
      {"lone low surrogate in a list of actions", "/audit_logs", "ActionTypesPattern: [\"\\udfff\"]"},
      {"surrogates in the wrong order", "/logs", "VariableTypes: [\"a\", \"\\udc00\\ud800\"]"},
  };
  for (const Row& row : rows) {
    const Answer answer = Ask(Url(row.path), {since, row.header});
    EXPECT_EQ(answer.status, 422) << row.what << ": " << answer.body;
    EXPECT_NE(answer.body.find("\"Status\":422"), std::string::npos) << row.what << ": " << answer.body;
  }
  // Well-formed text outside ASCII is a pattern like any other.
  const Answer accented = Ask(Url("/logs"), {since, "AbonentTitlePattern: caf\xC3\xA9"});
  EXPECT_EQ(accented.status, 200) << accented.body;
  EXPECT_EQ(accented.body, R"({"Logs":[]})");
  // A surrogate pair escaped in JSON is one character.
  const Answer paired = Ask(Url("/logs"), {since, "VariableTypes: [\"\\ud83d\\ude00\"]"});
  EXPECT_EQ(paired.status, 200) << paired.body;
  EXPECT_EQ(paired.body, R"({"Logs":[]})");
}

// `count` header fields "X-Filler-<n>" of `size` bytes each.
std::vector<std::string> FieldsOf(int count, size_t size) {
  std::vector<std::string> fields;
  for (int i = 0; i < count; ++i) fields.push_back("X-Filler-" + std::to_string(i) + ": " + std::string(size, 'f'));
  return fields;
}

TEST_F(RestService, OversizedRequestsAreRefusedAndTheServiceGoesOn) {
  ASSERT_TRUE(Start(false)) << folder_.ReadLogs();
  std::vector<std::string> manyFields;
  for (int i = 0; i < 120; ++i) manyFields.push_back("X-Field-" + std::to_string(i) + ": v");
  struct Row {
    const char* what;
    std::string path;
    std::vector<std::string> headers;
    int status;  // 0: the connection is closed without a reply
  };
  const Row rows[] = {
      {"long URL", "/logs?" + std::string(9 * 1024, 'q'), {}, 414},
      {"long header value", "/logs", {"AbonentTitlePattern: " + std::string(20 * 1024, 'x')}, 431},
      {"too many header fields", "/logs", manyFields, 431},
      {"header fields over 80 KiB in all", "/logs", FieldsOf(6, 15 * 1024), 431},
      {"far too long a URL", "/logs?" + std::string(64 * 1024, 'q'), {}, 0},
      {"far too long a header value", "/logs", {"AbonentTitlePattern: " + std::string(64 * 1024, 'x')}, 0},
      {"header fields far over 80 KiB in all", "/logs", FieldsOf(12, 15 * 1024), 0},
  };
  for (const Row& row : rows) {
    const Answer answer = Ask(Url(row.path), row.headers, "GET", "-D /dev/stderr");
    EXPECT_EQ(answer.status, row.status) << row.what << ": " << answer.body.substr(0, 300);
    if (row.status != 0) {
      EXPECT_NE(answer.body.find("\"Status\":" + std::to_string(row.status)), std::string::npos)
          << row.what << ": " << answer.body.substr(0, 300);
      // The reply closes the connection.
      EXPECT_NE(answer.body.find("onnection: close"), std::string::npos) << row.what;
    }
    EXPECT_EQ(Ask(Url("/api/version")).status, 200) << row.what;
  }
}

TEST_F(RestService, DatabaseDown) {
  // A port nothing listens on.
  ASSERT_TRUE(Start(false, FreePort())) << folder_.ReadLogs();
  for (const char* path : {"/logs", "/audit_logs", "/statistics", "/system_logs"}) {
    const Answer answer = Ask(Url(path));
    EXPECT_EQ(answer.status, 503) << path << ": " << answer.body;
    EXPECT_EQ(answer.body,
              Error(503, "Cannot establish connection to the database: Connection refused"))
        << path;
  }
  // The database's address and port are in the debug log only.
  EXPECT_TRUE(WaitFor([&] { return folder_.ReadLogs().find("\"127.0.0.1\", port ") != std::string::npos; }, 10s))
      << folder_.ReadLogs();
  EXPECT_EQ(Ask(Url("/api/version")).body, "1.0.0.0");
  // The parameter checks come before the session.
  EXPECT_EQ(Ask(Url("/logs"), {"SlotPattern: x"}).status, 422);
}

// The database's postmaster stops answering (SIGSTOP) instead of refusing:
// a new connection hangs in its start-up. Data requests end with 503 once
// the connect time-out passes, the version route answers meanwhile, and the
// service works again once the database does.
TEST_F(RestService, FrozenDatabase) {
  DbServiceTest::PgCluster cluster(folder_.Path() + "/pg");
  ASSERT_TRUE(cluster.Started());
  DbServiceTest::EventStoreDatabase db(cluster.StateDir());
  ASSERT_TRUE(db.Ready()) << db.Error();
  ASSERT_TRUE(db.Exec("INSERT INTO system_log VALUES (1, '2025-03-01 10:00:00', 7, 'B', 'started', 3);")) << db.Error();
  constexpr int kConnectTimeoutSec = 10;
  ASSERT_TRUE(StartWith(db.MakeConfig(), false, [](JSON::Value& value) {
    value.Item(L"DatabaseParameters").Item(L"ConnectTimeoutSec").SetInt32(kConnectTimeoutSec);
  })) << folder_.ReadLogs();
  ASSERT_EQ(Ask(Url("/system_logs")).status, 200);

  ASSERT_TRUE(cluster.Freeze());
  // More data requests than the service has threads for them.
  constexpr int kRequests = 12;
  const auto frozenAt = std::chrono::steady_clock::now();
  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < kRequests; ++i) {
    answers.push_back(std::async(std::launch::async, [this] { return Ask(Url("/system_logs")); }));
  }
  // Once every one of them has reached the service, the version route
  // answers at once, not after the database's time-out.
  const auto requestLines = [&] {
    const std::string logs = folder_.ReadLogs();
    size_t count = 0;
    for (size_t at = logs.find("GET /system_logs"); at != std::string::npos; at = logs.find("GET /system_logs", at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_TRUE(WaitFor([&] { return requestLines() >= kRequests + 1; }, 30s)) << requestLines();
  const auto versionAt = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask(Url("/api/version")).body, "1.0.0.0");
  EXPECT_LT(std::chrono::steady_clock::now() - versionAt, std::chrono::seconds(kConnectTimeoutSec / 2));
  for (auto& answer : answers) {
    const Answer a = answer.get();
    EXPECT_EQ(a.status, 503) << a.body;
    EXPECT_NE(a.body.find("\"Status\":503"), std::string::npos) << a.body;
  }
  // At most two rounds of the time-out, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - frozenAt, std::chrono::seconds(2 * kConnectTimeoutSec + 20));

  cluster.Thaw();
  EXPECT_TRUE(WaitFor([&] { return Ask(Url("/system_logs")).status == 200; }, 60s));
}

// Every read of system_log sleeps `seconds` in the database first.
bool MakeSystemLogSlow(DbServiceTest::EventStoreDatabase& db, int seconds) {
  return db.Exec("ALTER TABLE system_log RENAME TO system_log_rows;"
                 "CREATE VIEW system_log AS SELECT r.* FROM system_log_rows r, (SELECT pg_sleep(" +
                 std::to_string(seconds) + ")) AS pause;");
}

// The queries of other sessions sleeping in the database.
int SleepingQueries(DbServiceTest::EventStoreDatabase& db) {
  return std::atoi(db.Value("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
                            "AND pid <> pg_backend_pid()")
                       .c_str());
}

// A running query is bounded by the connect time-out's setting (N = 1 s
// here): the database cancels it after 12 N (its statement time-out), and a
// database that hangs in mid-query is given up N later. Either way the
// request gets 503, not a reply after the database's own time.
TEST_F(RestService, RunningQueriesAreBounded) {
  DbServiceTest::PgCluster cluster(folder_.Path() + "/pg");
  ASSERT_TRUE(cluster.Started());
  DbServiceTest::EventStoreDatabase db(cluster.StateDir());
  ASSERT_TRUE(db.Ready()) << db.Error();
  ASSERT_TRUE(db.Exec("INSERT INTO system_log VALUES (1, '2025-03-01 10:00:00', 7, 'B', 'started', 3);")) << db.Error();
  ASSERT_TRUE(MakeSystemLogSlow(db, 60)) << db.Error();
  const DbServiceTest::ThawGuard thaw(cluster);
  ASSERT_TRUE(StartWith(db.MakeConfig(), false, [](JSON::Value& value) {
    value.Item(L"DatabaseParameters").Item(L"ConnectTimeoutSec").SetInt32(1);
  })) << folder_.ReadLogs();
  struct Row {
    const char* what;
    bool hangs;  // the database's processes stop once the query runs
  };
  for (const Row row : {Row{"database answers", false}, Row{"database hangs", true}}) {
    const auto sentAt = std::chrono::steady_clock::now();
    auto answer = std::async(std::launch::async, [this] { return Ask(Url("/system_logs")); });
    ASSERT_TRUE(WaitFor([&] { return SleepingQueries(db) == 1; }, 30s)) << row.what;
    if (row.hangs) {
      ASSERT_TRUE(cluster.FreezeAll()) << row.what;
    }
    const Answer a = answer.get();
    const auto took = std::chrono::steady_clock::now() - sentAt;
    cluster.Thaw();
    EXPECT_EQ(a.status, 503) << row.what << ": " << a.body;
    EXPECT_EQ(a.body, Error(503, "Database query timed out")) << row.what;
    EXPECT_GE(took, 11s) << row.what;
    EXPECT_LT(took, 30s) << row.what;
  }
  EXPECT_EQ(Ask(Url("/api/version")).body, "1.0.0.0");
}

// SIGTERM while data requests wait on their queries: the stop cancels them
// and the service ends within a few seconds, whether the database takes the
// cancel request (and ends its queries) or hangs.
TEST_F(RestService, StopCancelsRunningQueries) {
  struct Row {
    const char* what;
    bool hangs;
  };
  for (const Row row : {Row{"database answers", false}, Row{"database hangs", true}}) {
    SCOPED_TRACE(row.what);
    ServiceFolder folder;
    DbServiceTest::PgCluster cluster(folder.Path() + "/pg");
    ASSERT_TRUE(cluster.Started());
    DbServiceTest::EventStoreDatabase db(cluster.StateDir());
    ASSERT_TRUE(db.Ready()) << db.Error();
    ASSERT_TRUE(db.Exec("INSERT INTO system_log VALUES (1, '2025-03-01 10:00:00', 7, 'B', 'started', 3);"))
        << db.Error();
    ASSERT_TRUE(MakeSystemLogSlow(db, 300)) << db.Error();
    const DbServiceTest::ThawGuard thaw(cluster);
    // The default bounds (60 s and more) stay far away.
    DbService::Config config = db.MakeConfig();
    config.RestServerAddresses = {L"127.0.0.1"};
    config.RestServerPort = FreePort();
    JSON::Value record;
    record.Item(L"type").SetString(L"Config");
    record.Item(L"key").SetString(L"Config");
    config.Write(record.Item(L"value"));
    DbServiceTest::WriteWholeFile(folder.StoredRecordPath("Config", "Config"), cmn::WideToUtf8(record.ToText()));
    folder.WriteLogSettings(4);
    ServiceProcess process(folder, {});
    ASSERT_TRUE(WaitFor([&] { return folder.ReadLogs().find("RestListener opened at") != std::string::npos; }, 60s));
    const std::string url = "http://127.0.0.1:" + std::to_string(config.RestServerPort) + "/system_logs";
    constexpr int kRequests = 3;
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < kRequests; ++i) answers.push_back(std::async(std::launch::async, [url] { return Ask(url); }));
    ASSERT_TRUE(WaitFor([&] { return SleepingQueries(db) == kRequests; }, 30s)) << SleepingQueries(db);
    if (row.hangs) {
      ASSERT_TRUE(cluster.FreezeAll());
    }

    const auto stoppedAt = std::chrono::steady_clock::now();
    process.Signal(SIGTERM);
    EXPECT_EQ(process.WaitExit(20s), 0) << process.Stderr();
    // Far below the database's own bounds (60 s and the 300 s sleep), with
    // room for a loaded machine under the sanitizers.
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 15s);
    for (auto& answer : answers) {
      const Answer a = answer.get();
      EXPECT_EQ(a.body, Error(503, "Service is stopping"));
    }
    cluster.Thaw();
    if (!row.hangs) {
      // The database took the cancel requests: its sessions sleep no more.
      EXPECT_TRUE(WaitFor([&] { return SleepingQueries(db) == 0; }, 3s)) << SleepingQueries(db);
    }
    // One line for each cancelled query, without the database's error text
    // and the statement.
    const std::string logs = folder.ReadLogs();
    size_t cancelled = 0;
    for (size_t at = logs.find("Database query cancelled: the service is stopping"); at != std::string::npos;
         at = logs.find("Database query cancelled", at + 1)) {
      ++cancelled;
    }
    EXPECT_EQ(cancelled, static_cast<size_t>(kRequests)) << logs;
    EXPECT_EQ(logs.find("Database query failed"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("pg_sleep"), std::string::npos) << logs;
  }
}

// A client that resets its connection while a large reply is being written
// to it and the reply to its next pipelined request waits its turn: each is
// logged as cut in the service's own words, not RESTinio's.
TEST_F(RestService, RepliesWaitingOnAConnectionThatEndsAreCutInOurWords) {
  ASSERT_TRUE(AddLargeVariableChanges(30000)) << db_.Error();
  ASSERT_TRUE(StartWith(db_.MakeConfig(), false, nullptr, true, 4)) << folder_.ReadLogs();
  DbServiceTest::RawClient client(port_, 64 * 1024);
  ASSERT_TRUE(client.SendRaw("GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                             "GET /api/version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const std::string start = client.Read(64 * 1024, 120s);
  ASSERT_EQ(DbServiceTest::ParseRawReply(start).status, 200) << start.substr(0, 300);
  ASSERT_TRUE(WaitFor([&] { return CountInLogs("REPLY ") >= 2; }, 60s)) << folder_.ReadLogs();
  client.Reset();
  ASSERT_TRUE(WaitFor([&] { return CountInLogs(" cut after ") >= 2; }, 60s)) << folder_.ReadLogs();
  EXPECT_EQ(CountInLogs(" cut after "), 2u) << folder_.ReadLogs();
  EXPECT_EQ(CountInLogs("cut after 0 of 7 bytes: the connection ended before it was written whole"), 1u)
      << folder_.ReadLogs();
  EXPECT_EQ(CountInLogs("write operation was not"), 0u) << folder_.ReadLogs();
}

// The sockets that the service's process holds open.
size_t OpenSockets(pid_t pid) {
  size_t count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), linkError);
    if (!linkError && target.string().rfind("socket:", 0) == 0) ++count;
  }
  return count;
}

// A client that goes while the queries of its pipelined requests run: each
// query is cancelled at once (the database stops it, long before its own
// bound), no reply is built for any of them, each request is logged once as
// dropped, each cancelled query with one line, and the connection closes.
// Also when the client sends as many requests as the service reads ahead
// (it then reads nothing more from the connection until a reply is
// written, and sees the reset only on the socket's state); the requests
// beyond the running ones wait for a worker and are dropped unrun.
TEST_F(RestService, QueriesOfAGoneClientAreCancelled) {
  ASSERT_TRUE(MakeSystemLogSlow(db_, 300)) << db_.Error();
  const auto sleeping = [this] {
    return std::atoi(db_.Value("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'"
                               " AND datname = current_database() AND pid <> pg_backend_pid()")
                         .c_str());
  };
  ASSERT_TRUE(Start(false)) << folder_.ReadLogs();
  const size_t idleSockets = OpenSockets(process_->Pid());
  size_t requests = 0;
  size_t queries = 0;
  for (const int pipelined : {4, 16}) {
    SCOPED_TRACE(testing::Message() << pipelined << " requests");
    const int running = std::min(pipelined, kWorkers);
    DbServiceTest::RawClient gone(port_);
    std::string sent;
    for (int i = 0; i < pipelined; ++i) sent += "GET /system_logs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_TRUE(gone.SendRaw(sent));
    ASSERT_TRUE(WaitFor([&] { return sleeping() == running; }, 60s)) << sleeping();
    gone.Reset();
    const auto resetAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFor([&] { return sleeping() == 0; }, 20s)) << sleeping();
    // About a quarter of a second here; the bound leaves room for a loaded
    // machine under the sanitizers.
    EXPECT_LT(std::chrono::steady_clock::now() - resetAt, 5s);
    requests += static_cast<size_t>(pipelined);
    queries += static_cast<size_t>(running);
    EXPECT_TRUE(WaitFor([&] { return CountInLogs("dropped unanswered: the client has gone") >= requests; }, 30s))
        << folder_.ReadLogs();
    EXPECT_EQ(CountInLogs("dropped unanswered: the client has gone"), requests);
    EXPECT_EQ(CountInLogs("Database query cancelled: the client has gone"), queries);
    // Its connection goes with its last request.
    EXPECT_TRUE(WaitFor([&] { return OpenSockets(process_->Pid()) <= idleSockets; }, 30s))
        << OpenSockets(process_->Pid()) << " sockets, " << idleSockets << " before";
  }
  EXPECT_EQ(CountInLogs("REPLY "), 0u) << folder_.ReadLogs();
  EXPECT_EQ(CountInLogs(" cut after "), 0u) << folder_.ReadLogs();
  EXPECT_EQ(CountInLogs("Database query failed"), 0u) << folder_.ReadLogs();
  // The service goes on.
  EXPECT_EQ(Ask(Url("/api/version")).body, "1.0.0.0");
}

// With the request log on at level 4, a reply's data is cut to 4 KiB in its
// line, and so is a long header field's; the line says how large it was.
TEST_F(RestService, RequestLogCutsLargeData) {
  std::string rows;
  for (int i = 1; i <= 300; ++i) {
    rows += "INSERT INTO system_log VALUES (" + std::to_string(100 + i) + ", '2025-03-02 10:00:00', 7, 'B', 'row " +
            std::to_string(i) + " " + std::string(100, 'x') + (i == 300 ? " LAST-ROW" : "") + "', 3);";
  }
  ASSERT_TRUE(db_.Exec(rows)) << db_.Error();
  ASSERT_TRUE(Start(false)) << folder_.ReadLogs();
  const Answer answer =
      Ask(Url("/system_logs"), {"IntervalStart: 2025-03-02 00:00:00", "X-Note: " + std::string(6000, 'n') + "END"});
  ASSERT_EQ(answer.status, 200);
  ASSERT_GT(answer.body.size(), 30000u);
  ASSERT_NE(answer.body.find("LAST-ROW"), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return folder_.ReadLogs().find("ELAPSED ") != std::string::npos; }, 10s));
  const std::string logs = folder_.ReadLogs();
  const std::string shown = "... (" + std::to_string(answer.body.size() / 1024) + " KiB, first 4 KiB shown)";
  EXPECT_NE(logs.find("CODE 200, DATA: {\"Logs\":["), std::string::npos);
  EXPECT_NE(logs.find(shown), std::string::npos) << shown;
  EXPECT_EQ(logs.find("LAST-ROW"), std::string::npos);
  // The header field's text too.
  EXPECT_NE(logs.find("X-Note: nnnn"), std::string::npos);
  EXPECT_EQ(logs.find("nEND"), std::string::npos);
  EXPECT_LT(logs.size(), 30000u);
}

// An interval bound is read from its first 23 characters; what follows them
// is ignored (Python's str(datetime) writes microseconds there). Text whose
// first 23 characters are not the form is refused.
TEST_F(RestService, IntervalBoundsAreReadFromTheirFirst23Characters) {
  ASSERT_TRUE(Start(false)) << folder_.ReadLogs();
  struct Row {
    std::string path;
    std::string field;
    std::string longer;  // the same first 23 characters as `bound`
    std::string bound;
  };
  const Row rows[] = {
      {"/system_logs", "IntervalStart", "2025-03-01 09:59:59.123456", "2025-03-01 09:59:59.123"},
      {"/system_logs", "IntervalEnd", "2025-03-01 09:59:59.000001", "2025-03-01 09:59:59.000"},
      {"/logs", "IntervalStart", "2025-03-01 00:00:00.000+01:00", "2025-03-01 00:00:00.000"},
      {"/audit_logs", "IntervalEnd", "2025-03-01 09:30:00.500 and more", "2025-03-01 09:30:00.500"},
      {"/statistics", "StatisticsIntervalStart", "2025-03-01 00:00:00.000999", "2025-03-01 00:00:00.000"},
  };
  for (const Row& row : rows) {
    const Answer longer = Ask(Url(row.path), {row.field + ": " + row.longer});
    const Answer bound = Ask(Url(row.path), {row.field + ": " + row.bound});
    EXPECT_EQ(longer.status, 200) << row.longer << ": " << longer.body;
    EXPECT_EQ(longer.body, bound.body) << row.longer;
  }
  // The rows are filtered by the bound indeed.
  EXPECT_NE(Ask(Url("/system_logs"), {"IntervalStart: 2025-03-01 09:59:59.123456"}).body.find("\"started\""),
            std::string::npos);
  EXPECT_EQ(Ask(Url("/system_logs"), {"IntervalStart: 2025-03-01 10:00:01.123456"}).body, R"({"Logs":[]})");
  for (const char* refused : {"2025-03-01 10:00:0x.000", "2025-03-01 10:00:0x.000123", "2025-02-30 00:00:00.000123"}) {
    const Answer answer = Ask(Url("/system_logs"), {std::string("IntervalStart: ") + refused});
    EXPECT_EQ(answer.status, 422) << refused << ": " << answer.body;
    EXPECT_NE(answer.body.find("\"Title\":\"Cannot parse interval bound\""), std::string::npos) << answer.body;
  }
}

// Makes a self-signed certificate and DH parameters where an HTTPS service
// of the test looks for them.
void MakeTestCertificates(const std::string& programFolder) {
  const std::string certs = programFolder + "/certs/rest";
  std::filesystem::create_directories(certs);
  const std::string make =
      "cd " + certs +
      " && openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj /CN=127.0.0.1 -keyout key.pem -out cert.pem"
      " -passout pass:vastrel >/dev/null 2>&1"
      " && cat key.pem cert.pem > server.pem"
      " && openssl genpkey -genparam -algorithm DH -pkeyopt dh_param:ffdhe2048 -out dh4096.pem >/dev/null 2>&1"
      " && echo ok";
  ASSERT_EQ(RunShell(make), "ok\n");
}

// The requests of a pipeline: GET on each path, the last one asking to close
// the connection after its reply.
std::string Pipeline(const std::vector<std::string>& paths) {
  std::string requests;
  for (size_t i = 0; i < paths.size(); ++i) {
    requests += "GET " + paths[i] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nIntervalStart: 2025-03-01 00:00:00\r\n";
    if (i + 1 == paths.size()) requests += "Connection: close\r\n";
    requests += "\r\n";
  }
  return requests;
}

// What each path of the pipelines answers: its status and a part of its
// body.
struct PipelineReply {
  int status;
  const char* contains;
};
PipelineReply ExpectedReply(const std::string& path) {
  if (path == "/api/version") return {200, "1.0.0.0"};
  if (path == "/logs") return {200, "\"VariableType\":\"AbonentEnabled\""};
  if (path == "/system_logs") return {200, "\"started\""};
  if (path == "/audit_logs") return {200, "\"Authorization\""};
  return {404, ""};
}

const std::vector<std::vector<std::string>> kPipelines = {
    {"/api/version", "/logs", "/system_logs", "/api/version"},
    {"/nothing", "/logs", "/system_logs", "/api/version"},
    {"/api/version", "/api/version", "/api/version", "/audit_logs", "/logs"},
};

void ExpectPipelineAnswered(const std::vector<std::string>& paths, const std::string& data) {
  const std::vector<DbServiceTest::RawReply> replies = DbServiceTest::ParseRawReplies(data);
  ASSERT_EQ(replies.size(), paths.size()) << data.substr(0, 600);
  for (size_t i = 0; i < paths.size(); ++i) {
    const PipelineReply expected = ExpectedReply(paths[i]);
    EXPECT_EQ(replies[i].status, expected.status) << i << " " << paths[i];
    EXPECT_NE(replies[i].body.find(expected.contains), std::string::npos) << i << " " << paths[i] << ": "
                                                                          << replies[i].body.substr(0, 300);
  }
}

// Several requests sent in one go on one connection (HTTP/1.1 pipelining)
// are all answered, in order.
TEST_F(RestService, PipelinedRequestsAreAnsweredInOrder) {
  ASSERT_TRUE(Start(false)) << folder_.ReadLogs();
  for (const auto& paths : kPipelines) {
    SCOPED_TRACE(paths.front() + " first, " + std::to_string(paths.size()) + " requests");
    DbServiceTest::RawClient client(port_);
    ASSERT_TRUE(client.SendRaw(Pipeline(paths)));
    bool ended = false;
    const std::string data = client.Read(100 * 1024 * 1024, 60s, &ended);
    EXPECT_TRUE(ended);
    ExpectPipelineAnswered(paths, data);
  }
}

TEST_F(RestService, PipelinedRequestsAreAnsweredInOrderOverHttps) {
  MakeTestCertificates(folder_.Path());
  ASSERT_TRUE(Start(true)) << folder_.ReadLogs();
  for (size_t i = 0; i < kPipelines.size(); ++i) {
    const auto& paths = kPipelines[i];
    SCOPED_TRACE(paths.front() + " first, " + std::to_string(paths.size()) + " requests");
    const std::string requests = folder_.File("pipeline" + std::to_string(i));
    const std::string replies = folder_.File("replies" + std::to_string(i));
    DbServiceTest::WriteWholeFile(requests, Pipeline(paths));
    // s_client sends the file at once and prints what comes until the
    // service closes the connection after the last reply.
    RunShell("timeout 60 openssl s_client -quiet -ign_eof -tls1_3 -connect 127.0.0.1:" + std::to_string(port_) +
             " < " + requests + " > " + replies + " 2>/dev/null");
    ExpectPipelineAnswered(paths, DbServiceTest::ReadWholeFile(replies));
  }
}

// Behind PgBouncer in transaction mode, the statement bound of a request
// ends with it: the pooled database session that the next client gets has
// the database's own statement_timeout, not the service's.
TEST_F(RestService, StatementBoundEndsWithTheRequestBehindAPooler) {
  const DbService::Config direct = db_.MakeConfig();
  DbServiceTest::PgBouncer bouncer(folder_.Path() + "/pgbouncer", cmn::WideToUtf8(direct.DatabaseParameters.Address),
                                   std::to_string(direct.DatabaseParameters.Port), "transaction");
  if (!bouncer.Installed()) GTEST_SKIP() << "PgBouncer is not installed (scripts/install-deps.sh installs it)";
  ASSERT_TRUE(bouncer.Started());
  DbService::Config config = direct;
  config.DatabaseParameters.Address = cmn::Utf8ToWide(bouncer.Host());
  config.DatabaseParameters.Port = bouncer.Port();
  // A statement bound of 12 s.
  config.DatabaseParameters.ConnectTimeoutSec = 1;
  ASSERT_TRUE(StartWith(config, false)) << folder_.ReadLogs();
  const std::string psql = "psql -X -At -h " + bouncer.Host() + " -p " + std::to_string(bouncer.Port()) + " -U " +
                           cmn::WideToUtf8(direct.DatabaseParameters.Username) + " -d " +
                           cmn::WideToUtf8(direct.DatabaseParameters.DatabaseName) + " -c ";
  const std::string before = RunShell(psql + "'SHOW statement_timeout' 2>&1");
  ASSERT_EQ(before, "0\n");
  // The pooler's one server session serves the service's request, then the
  // next client.
  const Answer answer = Ask(Url("/system_logs"), {"IntervalStart: 2025-03-01 00:00:00"});
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_NE(answer.body.find("\"started\""), std::string::npos) << answer.body;
  EXPECT_EQ(RunShell(psql + "'SHOW statement_timeout' 2>&1"), before);
}

TEST_F(RestService, Https) {
  MakeTestCertificates(folder_.Path());
  ASSERT_TRUE(Start(true)) << folder_.ReadLogs();
  const Answer answer = Ask(Url("/api/version", "https"), {}, "GET", "-k --tlsv1.3");
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, "1.0.0.0");
  // TLS 1.2 is refused.
  EXPECT_NE(Ask(Url("/api/version", "https"), {}, "GET", "-k --tlsv1.2 --tls-max 1.2").status, 200);
  EXPECT_EQ(folder_.ReadLogs().find("vastrel"), std::string::npos);
}

}  // namespace

namespace {

// The data routes a client may ask, each with a filter that finds little.
struct DataRoute {
  const char* path;
  std::vector<std::string> headers;
};
const DataRoute kDataRoutes[] = {
    {"/logs", kNothingSince},
    {"/audit_logs", {"IntervalStart: 2025-03-01 00:00:00"}},
    {"/system_logs", {"IntervalStart: 2025-03-01 00:00:00"}},
    {"/statistics", {}},
};

// A whole reply of status 200 whose body is a JSON object.
::testing::AssertionResult IsWholeJsonReply(const std::string& data) {
  const DbServiceTest::RawReply reply = DbServiceTest::ParseRawReply(data);
  if (reply.status != 200) {
    return ::testing::AssertionFailure() << "status " << reply.status << ": " << data.substr(0, 300);
  }
  if (reply.contentLength != static_cast<long long>(reply.body.size())) {
    return ::testing::AssertionFailure() << reply.body.size() << " bytes of Content-Length " << reply.contentLength;
  }
  JSON::Value value;
  if (!JSON::ParseUtf8(reply.body, value) || !value.IsObject()) {
    return ::testing::AssertionFailure() << "not a JSON object: " << reply.body.substr(0, 300);
  }
  return ::testing::AssertionSuccess();
}

// A client that shuts its sending side right after its request (nc -N,
// socat at the end of its input, HTTP/1.0 scripts) still reads: every route
// answers it whole.
TEST_F(RestService, HalfClosedClientsAreAnswered) {
  ASSERT_TRUE(Start(false)) << folder_.ReadLogs();
  for (const char* version : {"HTTP/1.1", "HTTP/1.0"}) {
    for (const DataRoute& route : kDataRoutes) {
      SCOPED_TRACE(std::string(version) + " " + route.path);
      DbServiceTest::RawClient client(port_);
      ASSERT_TRUE(client.Connected());
      ASSERT_TRUE(client.SendGet(route.path, route.headers, version));
      client.ShutdownSending();
      bool ended = false;
      const std::string data = client.Read(100 * 1024 * 1024, 60s, &ended);
      EXPECT_TRUE(ended);
      EXPECT_TRUE(IsWholeJsonReply(data));
    }
  }
}

// Requests wait for a worker while every worker waits on a locked table. Of
// them, those whose clients reset their connections meanwhile are dropped
// unrun, each with its line; those whose clients only shut their sending
// side are answered once a worker is free, and so is an ordinary one.
TEST_F(RestService, QueuedRequestsOfGoneClientsAreDropped) {
  ASSERT_TRUE(AddLargeVariableChanges(20000)) << db_.Error();
  ASSERT_TRUE(StartPatient()) << folder_.ReadLogs();
  TableLock lock(db_, "variable_change");
  auto busy = AskMany(kWorkers, Url("/logs"), kNothingSince);
  ASSERT_TRUE(WaitFor([&] { return lock.Waiting() >= kWorkers; }, 30s)) << lock.Waiting();
  size_t requests = kWorkers;
  // Unfiltered, so each would take a while. Each client holds its
  // connection until its request has reached the service, then resets it.
  constexpr int kGone = 5;
  for (int i = 0; i < kGone; ++i) {
    DbServiceTest::RawClient gone(port_);
    ASSERT_TRUE(gone.SendGet("/logs"));
    ++requests;
    ASSERT_TRUE(WaitFor([&] { return CountInLogs("GET /logs") >= requests; }, 30s)) << CountInLogs("GET /logs");
    gone.Reset();
  }
  std::vector<std::unique_ptr<DbServiceTest::RawClient>> halfClosed;
  for (const DataRoute& route : kDataRoutes) {
    halfClosed.push_back(std::make_unique<DbServiceTest::RawClient>(port_));
    ASSERT_TRUE(halfClosed.back()->SendGet(route.path, route.headers));
    halfClosed.back()->ShutdownSending();
  }
  ASSERT_TRUE(WaitFor([&] { return CountInLogs("HEADERS: ") >= requests + halfClosed.size(); }, 30s));
  auto small = std::async(std::launch::async, [this] { return Ask(Url("/system_logs")); });
  ASSERT_TRUE(WaitFor([&] { return CountInLogs("HEADERS: ") >= requests + halfClosed.size() + 1; }, 30s));
  const size_t repliesBefore = CountInLogs("REPLY ");

  lock.Release();
  const Answer answer = small.get();
  EXPECT_EQ(answer.status, 200) << answer.body;
  for (auto& request : busy) EXPECT_EQ(request.get().status, 200);
  for (size_t i = 0; i < halfClosed.size(); ++i) {
    bool ended = false;
    const std::string data = halfClosed[i]->Read(100 * 1024 * 1024, 60s, &ended);
    EXPECT_TRUE(ended) << kDataRoutes[i].path;
    EXPECT_TRUE(IsWholeJsonReply(data)) << kDataRoutes[i].path;
  }
  // Every request has left the router; only the answered ones replied, and
  // each dropped one says so.
  const size_t all = kWorkers + kGone + halfClosed.size() + 1;
  EXPECT_TRUE(WaitFor([&] { return CountInLogs("ELAPSED ") >= all; }, 60s)) << CountInLogs("ELAPSED ");
  EXPECT_EQ(CountInLogs("REPLY "), repliesBefore + kWorkers + halfClosed.size() + 1);
  EXPECT_EQ(CountInLogs("dropped unanswered: the client has gone"), static_cast<size_t>(kGone)) << folder_.ReadLogs();
}

// The stall limit that the tests give the service: a reply none of whose
// writes completes for this long is cut.
constexpr int kStallLimitSec = 4;
const std::string kShortStallLimit = "DBSVC_REPLY_STALL_LIMIT_SEC=" + std::to_string(kStallLimitSec);

// A large reply reaches a client that reads slowly whole, however long that
// takes; a client that takes nothing more has its reply cut once none of its
// writes has completed for the stall limit, and the cut is logged at the
// default level with the bytes written and the total.
TEST_F(RestService, SlowReadersGetWholeRepliesStalledOnesAreCut) {
  // About 21 MB, more than the socket buffers of both ends hold.
  ASSERT_TRUE(AddLargeVariableChanges(30000)) << db_.Error();
  // At the default level, without the request log.
  ASSERT_TRUE(StartWith(db_.MakeConfig(), false, nullptr, false, 2, {kShortStallLimit})) << folder_.ReadLogs();
  // A steady reader that takes several times the stall limit for its reply.
  auto slow = std::async(std::launch::async, [&] {
    DbServiceTest::RawClient reader(port_);
    bool ended = false;
    if (!reader.SendGet("/logs", {"Connection: close"})) return std::string();
    return reader.ReadPaced(1500 * 1000, 100 * 1024 * 1024, 120s, &ended);
  });
  const auto askedAt = std::chrono::steady_clock::now();
  DbServiceTest::RawClient stalled(port_, 64 * 1024);
  ASSERT_TRUE(stalled.SendGet("/logs"));
  // It takes the start of the reply, then nothing more.
  const std::string start = stalled.Read(1024 * 1024, 120s);
  const DbServiceTest::RawReply head = DbServiceTest::ParseRawReply(start);
  ASSERT_EQ(head.status, 200) << start.substr(0, 300);
  ASSERT_GT(head.contentLength, 20 * 1000 * 1000);

  const std::string cut = "of " + std::to_string(head.contentLength) + " bytes: no write completed for " +
                          std::to_string(kStallLimitSec) + " s";
  ASSERT_TRUE(WaitFor([&] { return CountInLogs(cut) == 1; }, 120s)) << folder_.ReadLogs();
  EXPECT_GE(std::chrono::steady_clock::now() - askedAt, std::chrono::seconds(kStallLimitSec - 1));
  // The connection has ended short of the whole reply.
  bool ended = false;
  const std::string rest = stalled.Read(100 * 1024 * 1024, 60s, &ended);
  EXPECT_TRUE(ended);
  EXPECT_LT(static_cast<long long>(start.size() + rest.size()), head.contentLength);

  // The slow reader got its reply whole, and took longer than the limit.
  const std::string whole = slow.get();
  EXPECT_TRUE(IsWholeJsonReply(whole));
  EXPECT_GT(whole.size(), 20u * 1000 * 1000);
  EXPECT_GE(std::chrono::steady_clock::now() - askedAt, std::chrono::seconds(3 * kStallLimitSec));
  // Only the stalled reply was cut.
  EXPECT_EQ(CountInLogs(" cut after "), 1u) << folder_.ReadLogs();
}

// The outcomes of replies read whole after the fact: whole 200s, whole
// refusals for the budget, and replies that ended short.
struct Outcomes {
  size_t whole = 0;
  size_t refused = 0;
  size_t cut = 0;
  size_t other = 0;
};

const char kRefusal[] = "Too many replies being sent";

// Reads each client's reply to its end, all at once (a reply handed over
// is not left unread), and sorts it.
Outcomes ReadOutcomes(const std::vector<std::unique_ptr<DbServiceTest::RawClient>>& clients) {
  struct Read {
    std::string data;
    bool ended = false;
  };
  std::vector<std::future<Read>> reads;
  for (const auto& client : clients) {
    reads.push_back(std::async(std::launch::async, [&client] {
      Read read;
      read.data = client->Read(100 * 1024 * 1024, 120s, &read.ended);
      return read;
    }));
  }
  Outcomes outcomes;
  for (auto& future : reads) {
    const Read read = future.get();
    const std::string& data = read.data;
    const bool ended = read.ended;
    const DbServiceTest::RawReply reply = DbServiceTest::ParseRawReply(data);
    const bool complete = reply.contentLength > 0 && reply.body.size() == static_cast<size_t>(reply.contentLength);
    if (complete && reply.status == 503 && reply.body == Error(503, kRefusal)) {
      ++outcomes.refused;
    } else if (complete && IsWholeJsonReply(data)) {
      ++outcomes.whole;
    } else if (!complete && reply.status == 200 && ended) {
      ++outcomes.cut;
    } else {
      ADD_FAILURE() << "status " << reply.status << ", " << reply.body.size() << " of " << reply.contentLength
                    << " bytes: " << reply.body.substr(0, 200);
      ++outcomes.other;
    }
  }
  return outcomes;
}

// A reply counts against the budget while it is built, not only once it is
// handed over: a reply larger than the whole budget is refused whole (503
// before any byte) and a smaller one answered; of replies built at the same
// time, as many as fit are answered and the others refused whole. None is
// cut: their clients read.
TEST_F(RestService, RepliesBeingBuiltCountAgainstTheBudget) {
  // About 20 MiB a reply.
  ASSERT_TRUE(AddLargeVariableChanges(30000)) << db_.Error();
  const auto startWithBudget = [this](int mebibytes) {
    return StartWith(
        db_.MakeConfig(), false,
        [](JSON::Value& value) { value.Item(L"DatabaseParameters").Item(L"ConnectTimeoutSec").SetInt32(120); },
        false, 2, {"DBSVC_REPLY_BUDGET_MB=" + std::to_string(mebibytes)});
  };
  ASSERT_TRUE(startWithBudget(16)) << folder_.ReadLogs();
  const Answer large = Ask(Url("/logs"));
  EXPECT_EQ(large.status, 503) << large.body.substr(0, 300);
  EXPECT_EQ(large.body, Error(503, kRefusal));
  // Two hours of the changes, about 5 MB.
  const Answer part = Ask(Url("/logs"), {"IntervalEnd: 2025-03-01 02:00:00"});
  EXPECT_EQ(part.status, 200) << part.body.substr(0, 300);
  EXPECT_GT(part.body.size(), 4u * 1000 * 1000);
  process_->Signal(SIGTERM);
  ASSERT_EQ(process_->WaitExit(60s), 0) << process_->Stderr();
  process_.reset();
  // The next start's lines alone.
  std::filesystem::remove_all(folder_.LogFolder());

  // Room for two at a time; six start building together, once all wait on
  // the table.
  ASSERT_TRUE(startWithBudget(48)) << folder_.ReadLogs();
  constexpr int kClients = 6;
  std::vector<std::unique_ptr<DbServiceTest::RawClient>> clients;
  {
    TableLock lock(db_, "variable_change");
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<DbServiceTest::RawClient>(port_));
      ASSERT_TRUE(clients.back()->SendGet("/logs", {"Connection: close"}));
    }
    ASSERT_TRUE(WaitFor([&] { return lock.Waiting() >= kClients; }, 60s)) << lock.Waiting();
  }
  const Outcomes outcomes = ReadOutcomes(clients);
  EXPECT_GE(outcomes.whole, 1u);
  EXPECT_GE(outcomes.refused, 1u);
  EXPECT_EQ(outcomes.whole + outcomes.refused, static_cast<size_t>(kClients));
  EXPECT_EQ(CountInLogs(" cut after "), 0u) << folder_.ReadLogs();
}

// With a small budget, clients that ask for large replies and never read
// them cannot make the service hold more: while one reader reads its reply
// at 1 MB/s, twenty non-readers ask; what the budget does not hold is
// refused whole, and a reply that it holds is cut once its client has been
// idle, so that a second reader who asks later is served. Whatever the
// order the machine's load gives, every non-reader gets a whole reply, a
// whole refusal, or a reply cut in its own line, and both readers get
// their replies whole.
TEST_F(RestService, RepliesInFlightAreHeldToTheirBudget) {
  // About 20 MiB a reply; two and a half fit in the budget of 48 MiB.
  ASSERT_TRUE(AddLargeVariableChanges(30000)) << db_.Error();
  constexpr uint64_t kBudget = 48ull * 1024 * 1024;
  // With the request log, and a statement bound that no query of a loaded
  // machine reaches.
  ASSERT_TRUE(StartWith(
      db_.MakeConfig(), false,
      [](JSON::Value& value) { value.Item(L"DatabaseParameters").Item(L"ConnectTimeoutSec").SetInt32(120); }, true,
      4, {"DBSVC_REPLY_BUDGET_MB=" + std::to_string(kBudget / (1024 * 1024))}))
      << folder_.ReadLogs();
  DbServiceTest::RawClient reader(port_);
  ASSERT_TRUE(reader.SendGet("/logs", {"Connection: close"}));
  bool readerEnded = false;
  std::string read = reader.ReadPaced(1000 * 1000, 2 * 1024 * 1024, 120s, &readerEnded);
  ASSERT_GE(read.size(), 2u * 1024 * 1024) << read.substr(0, 300);
  const DbServiceTest::RawReply head = DbServiceTest::ParseRawReply(read);
  ASSERT_EQ(head.status, 200) << read.substr(0, 300);
  const uint64_t replySize = static_cast<uint64_t>(head.contentLength);
  ASSERT_GT(replySize, 20u * 1000 * 1000);

  constexpr int kNonReaders = 20;
  std::vector<std::unique_ptr<DbServiceTest::RawClient>> nonReaders;
  for (int i = 0; i < kNonReaders; ++i) {
    nonReaders.push_back(std::make_unique<DbServiceTest::RawClient>(port_, 64 * 1024));
    ASSERT_TRUE(nonReaders.back()->SendGet("/logs", {"Connection: close"}));
  }
  auto rest = std::async(std::launch::async, [&] { return reader.ReadPaced(1000 * 1000, replySize, 120s); });
  // Every non-reader has been answered: a reply handed over, or refused.
  ASSERT_TRUE(WaitFor([&] { return CountInLogs("REPLY ") >= kNonReaders + 1; }, 240s)) << CountInLogs("REPLY ");
  // Once the non-readers whose replies were handed over are idle, a second
  // reader asks.
  std::this_thread::sleep_for(Web::Restinio::ReplyDrain::kIdleAfter + 2s);
  DbServiceTest::RawClient second(port_);
  ASSERT_TRUE(second.SendGet("/logs", {"Connection: close"}));
  bool secondEnded = false;
  const std::string secondReply = second.Read(100 * 1024 * 1024, 120s, &secondEnded);
  EXPECT_TRUE(IsWholeJsonReply(secondReply)) << secondReply.size() << " bytes: " << secondReply.substr(0, 300);
  read += rest.get();
  EXPECT_TRUE(IsWholeJsonReply(read)) << read.size() << " of " << replySize;

  const Outcomes outcomes = ReadOutcomes(nonReaders);
  const std::string budgetCut = " bytes: the replies in flight hold more than their budget of " +
                                std::to_string(kBudget) + " bytes";
  EXPECT_EQ(outcomes.whole + outcomes.refused + outcomes.cut, static_cast<size_t>(kNonReaders));
  // At most two of them are held beside the readers' at the end.
  EXPECT_LE(outcomes.whole, 2u);
  EXPECT_EQ(outcomes.cut, CountInLogs(budgetCut)) << folder_.ReadLogs();
  EXPECT_EQ(CountInLogs(" cut after "), outcomes.cut) << folder_.ReadLogs();
  EXPECT_EQ(CountInLogs(kRefusal), outcomes.refused);
}

// Reads what the service sends on `client` at about `bytesPerSecond` from
// its first byte until `fast` is set, then as fast as it comes, until the connection ends (the
// requests ask for it to close after the reply) or `limit` bytes came.
std::string ReadAtThenFast(DbServiceTest::RawClient& client, size_t bytesPerSecond, const std::atomic<bool>& fast,
                           size_t limit) {
  bool ended = false;
  // The pace counts from the reply's first bytes.
  std::string data = client.Read(1, 240s, &ended);
  const auto start = std::chrono::steady_clock::now();
  const auto giveUp = start + 300s;
  while (!fast && !ended && data.size() < limit && std::chrono::steady_clock::now() < giveUp) {
    const auto due = start + std::chrono::microseconds(data.size() * 1000000 / bytesPerSecond);
    if (std::chrono::steady_clock::now() < due) {
      std::this_thread::sleep_until(std::min(due, std::chrono::steady_clock::now() + 100ms));
      continue;
    }
    data += client.Read(std::min<size_t>(8 * 1024, limit - data.size()), 200ms, &ended);
  }
  if (!ended && data.size() < limit) data += client.Read(limit - data.size(), 120s, &ended);
  return data;
}

// With a small budget, two clients that ask for large replies and read
// nothing fill it. While their replies are young, before their clients
// have had the time to take anything, a new request is refused whole (503
// before any byte). Once they are idle, clients that read at 100 KB/s and
// at 40 KB/s ask together: the non-readers' replies are cut to make room,
// the readers' never. With only the readers' replies in flight, judged by
// what they take now, a further request that does not fit is refused, and
// both readers get their replies whole.
TEST_F(RestService, TheBudgetCutsNonReadersNeitherYoungRepliesNorReaders) {
  // About 20 MiB a reply: two fit in the budget of 56 MiB, three do not.
  ASSERT_TRUE(AddLargeVariableChanges(30000)) << db_.Error();
  constexpr uint64_t kBudget = 56ull * 1024 * 1024;
  const std::string budgetCut = " bytes: the replies in flight hold more than their budget of " +
                                std::to_string(kBudget) + " bytes";
  ASSERT_TRUE(StartWith(db_.MakeConfig(), false, nullptr, true, 4,
                        {"DBSVC_REPLY_BUDGET_MB=" + std::to_string(kBudget / (1024 * 1024))}))
      << folder_.ReadLogs();
  // Their queries start together, once both wait on the table, so that
  // their replies are handed over within moments of each other.
  std::vector<std::unique_ptr<DbServiceTest::RawClient>> nonReaders;
  {
    TableLock lock(db_, "variable_change");
    for (int i = 0; i < 2; ++i) {
      nonReaders.push_back(std::make_unique<DbServiceTest::RawClient>(port_, 64 * 1024));
      ASSERT_TRUE(nonReaders.back()->SendGet("/logs", {"Connection: close"}));
    }
    ASSERT_TRUE(WaitFor([&] { return lock.Waiting() >= 2; }, 60s)) << lock.Waiting();
  }
  ASSERT_TRUE(WaitFor([&] { return CountInLogs("REPLY ") >= 2; }, 240s)) << CountInLogs("REPLY ");
  const auto filledAt = std::chrono::steady_clock::now();
  const Answer early = Ask(Url("/logs"));
  EXPECT_EQ(early.status, 503) << early.body.substr(0, 300);
  EXPECT_EQ(early.body, Error(503, kRefusal));
  EXPECT_EQ(CountInLogs(" cut after "), 0u) << folder_.ReadLogs();

  std::this_thread::sleep_until(filledAt + Web::Restinio::ReplyDrain::kIdleAfter + 2s);
  std::atomic<bool> fast{false};
  DbServiceTest::RawClient reader100(port_, 64 * 1024);
  DbServiceTest::RawClient reader40(port_, 64 * 1024);
  ASSERT_TRUE(reader100.SendGet("/logs", {"Connection: close"}));
  ASSERT_TRUE(reader40.SendGet("/logs", {"Connection: close"}));
  constexpr size_t kLimit = 100 * 1024 * 1024;
  auto read100 = std::async(std::launch::async, [&] { return ReadAtThenFast(reader100, 100 * 1000, fast, kLimit); });
  auto read40 = std::async(std::launch::async, [&] { return ReadAtThenFast(reader40, 40 * 1000, fast, kLimit); });
  // Both readers' replies handed over (and the refusal's line before them).
  ASSERT_TRUE(WaitFor([&] { return CountInLogs("REPLY ") >= 5; }, 240s)) << CountInLogs("REPLY ");
  // Both non-readers' replies were cut for them.
  EXPECT_TRUE(WaitFor([&] { return CountInLogs(budgetCut) >= 2; }, 30s)) << folder_.ReadLogs();
  // Once what the readers take now is known, while they read at their
  // pace: nothing may be cut, so a new request is refused.
  std::this_thread::sleep_for(Web::Restinio::ReplyDrain::kRateSpan + 1s);
  const Answer late = Ask(Url("/logs"));
  EXPECT_EQ(late.status, 503) << late.body.substr(0, 300);
  EXPECT_EQ(late.body, Error(503, kRefusal));
  fast = true;

  for (auto* read : {&read100, &read40}) {
    const std::string data = read->get();
    const DbServiceTest::RawReply reply = DbServiceTest::ParseRawReply(data);
    EXPECT_EQ(reply.status, 200) << data.substr(0, 300);
    EXPECT_GT(reply.contentLength, 20 * 1000 * 1000);
    EXPECT_TRUE(IsWholeJsonReply(data)) << data.size();
  }
  // The non-readers' replies end short.
  for (const auto& client : nonReaders) {
    bool ended = false;
    const std::string data = client->Read(kLimit, 60s, &ended);
    const DbServiceTest::RawReply reply = DbServiceTest::ParseRawReply(data);
    EXPECT_TRUE(ended);
    EXPECT_LT(reply.body.size(), static_cast<size_t>(std::max(0LL, reply.contentLength)));
  }
  EXPECT_EQ(CountInLogs(budgetCut), 2u) << folder_.ReadLogs();
  EXPECT_EQ(CountInLogs(" cut after "), 2u) << folder_.ReadLogs();
  EXPECT_EQ(CountInLogs(kRefusal), 2u);
}

// A reply still being written to a client that reads nothing when the
// service stops: the stop lets it be written for a bounded time, then cuts
// it, logs the cut, and ends in order (its connection goes too: the
// sanitizer build reports no leak).
TEST_F(RestService, StalledReplyIsCutAtStop) {
  ASSERT_TRUE(AddLargeVariableChanges(30000)) << db_.Error();
  ASSERT_TRUE(StartWith(db_.MakeConfig(), false, nullptr, false, 2)) << folder_.ReadLogs();
  DbServiceTest::RawClient stalled(port_, 64 * 1024);
  ASSERT_TRUE(stalled.SendGet("/logs"));
  const std::string start = stalled.Read(256 * 1024, 120s);
  const DbServiceTest::RawReply head = DbServiceTest::ParseRawReply(start);
  ASSERT_EQ(head.status, 200) << start.substr(0, 300);
  process_->Signal(SIGTERM);
  EXPECT_EQ(process_->WaitExit(60s), 0) << process_->Stderr();
  process_.reset();
  const std::string cut =
      "of " + std::to_string(head.contentLength) + " bytes: the connection ended before it was written whole";
  EXPECT_EQ(CountInLogs(cut), 1u) << folder_.ReadLogs();
}

// Behind PgBouncer in session mode (the mode in which a session is the
// client's until it closes) every data route answers, and the statement
// bound still holds: a query over it gets 503 "Database query timed out".
TEST_F(RestService, ThroughPgBouncerInSessionMode) {
  const DbService::Config direct = db_.MakeConfig();
  DbServiceTest::PgBouncer bouncer(folder_.Path() + "/pgbouncer", cmn::WideToUtf8(direct.DatabaseParameters.Address),
                                   std::to_string(direct.DatabaseParameters.Port), "session");
  if (!bouncer.Installed()) GTEST_SKIP() << "PgBouncer is not installed (scripts/install-deps.sh installs it)";
  ASSERT_TRUE(bouncer.Started());
  ASSERT_TRUE(MakeSystemLogSlow(db_, 60)) << db_.Error();
  DbService::Config config = direct;
  config.DatabaseParameters.Address = cmn::Utf8ToWide(bouncer.Host());
  config.DatabaseParameters.Port = bouncer.Port();
  // A statement bound of 12 s.
  config.DatabaseParameters.ConnectTimeoutSec = 1;
  ASSERT_TRUE(StartWith(config, false)) << folder_.ReadLogs();
  for (const DataRoute& route : kDataRoutes) {
    if (std::string(route.path) == "/system_logs") continue;
    const Answer answer = Ask(Url(route.path), route.headers);
    EXPECT_EQ(answer.status, 200) << route.path << ": " << answer.body;
    EXPECT_EQ(answer.contentType, kJsonType) << route.path;
  }
  const auto sentAt = std::chrono::steady_clock::now();
  const Answer slow = Ask(Url("/system_logs"));
  EXPECT_EQ(slow.status, 503) << slow.body;
  EXPECT_EQ(slow.body, Error(503, "Database query timed out"));
  EXPECT_GE(std::chrono::steady_clock::now() - sentAt, 11s);
  // The session after it answers again.
  ASSERT_TRUE(db_.Exec("DROP VIEW system_log; ALTER TABLE system_log_rows RENAME TO system_log;")) << db_.Error();
  const Answer again = Ask(Url("/system_logs"), {"IntervalStart: 2025-03-01 00:00:00"});
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_NE(again.body.find("\"started\""), std::string::npos) << again.body;
}

// At most a hundred requests wait for a worker; one more is answered 503 at
// once. At the stop the waiting ones are answered 503 too, while the
// running ones are still running.
TEST_F(RestService, RequestQueueIsBoundedAndAnsweredAtStop) {
  ASSERT_TRUE(StartPatient()) << folder_.ReadLogs();
  TableLock lock(db_, "variable_change");
  auto busy = AskMany(kWorkers, Url("/logs"), kNothingSince);
  ASSERT_TRUE(WaitFor([&] { return lock.Waiting() >= kWorkers; }, 30s)) << lock.Waiting();
  constexpr int kQueued = 100;
  auto queued = AskMany(kQueued, Url("/logs"), kNothingSince);
  ASSERT_TRUE(WaitFor([&] { return CountInLogs("GET /logs") >= kWorkers + kQueued; }, 60s))
      << CountInLogs("GET /logs");
  const Answer full = Ask(Url("/logs"), kNothingSince, "GET", "--max-time 10");
  EXPECT_EQ(full.status, 503) << full.body;
  EXPECT_EQ(full.body, Error(503, "Too many requests waiting"));
  EXPECT_EQ(Ask(Url("/api/version")).body, "1.0.0.0");

  process_->Signal(SIGTERM);
  for (auto& request : queued) {
    ASSERT_EQ(request.wait_for(30s), std::future_status::ready);
    const Answer answer = request.get();
    EXPECT_EQ(answer.status, 503) << answer.body;
    EXPECT_EQ(answer.body, Error(503, "Service is stopping"));
  }
  lock.Release();
  for (auto& request : busy) EXPECT_NE(request.get().status, 0);
  EXPECT_EQ(process_->WaitExit(60s), 0) << process_->Stderr();
  process_.reset();
}

// Replies still being written at SIGTERM are written whole before the
// service ends.
TEST_F(RestService, RepliesInFlightSurviveTheStop) {
  ASSERT_TRUE(AddLargeVariableChanges(45000)) << db_.Error();
  // Without the request log, which would copy each reply into a line.
  ASSERT_TRUE(StartPatient(false)) << folder_.ReadLogs();
  constexpr int kReplies = 4;
  std::vector<std::future<std::string>> curls;
  for (int i = 0; i < kReplies; ++i) {
    const std::string body = folder_.File("reply" + std::to_string(i));
    curls.push_back(std::async(std::launch::async, [this, body] {
      return RunShell("curl -s -S --limit-rate 10M -o " + body + " -w '%{http_code} ' " + Url("/logs") +
                      " 2>&1; echo $?");
    }));
  }
  const auto bytes = [&](int i) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(folder_.File("reply" + std::to_string(i)), ec);
    return ec ? 0 : size;
  };
  ASSERT_TRUE(WaitFor([&] {
    for (int i = 0; i < kReplies; ++i) {
      if (bytes(i) < 1024 * 1024) return false;
    }
    return true;
  }, 120s));
  const auto stoppedAt = std::chrono::steady_clock::now();
  process_->Signal(SIGTERM);
  for (int i = 0; i < kReplies; ++i) {
    // curl's exit code 0: the whole body of Content-Length arrived.
    EXPECT_EQ(curls[i].get(), "200 0\n") << i;
    const std::string body = DbServiceTest::ReadWholeFile(folder_.File("reply" + std::to_string(i)));
    EXPECT_GT(body.size(), 25u * 1000 * 1000) << i;
    EXPECT_EQ(body.substr(body.size() - 2), "]}") << i;
  }
  EXPECT_EQ(process_->WaitExit(60s), 0) << process_->Stderr();
  // The stop waits at most 10 s for replies; the rest is the sanitized
  // process ending on a machine that may be loaded (15.8 s was seen).
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 30s);
  process_.reset();
}

}  // namespace
