// The four fetches of dbsvc on 100,000 rows of each event-store table,
// each beside a bare libpq loop that runs the same SQL with the values in
// its text and reads every column of every row as text; and the connection
// statistics over realistic connection histories of 11,000, 22,000 and
// 44,000 variable changes, beside a bare read of the whole table at each
// size (the statistics' time should keep its ratio to it). Counters: rows
// returned, and the peak of heap bytes the fetch held, libpq's result
// buffers included (this program counts every malloc).
//
// Needs a PostgreSQL server: DBSVC_BENCH_PG holds "host port user" of a
// server the user may create databases on, for example the test cluster:
//   bash db_service/core/tests/support/pg_cluster.sh start /tmp/pg
//   DBSVC_BENCH_PG="$(cat /tmp/pg/conninfo)" build-rel/bench/bench_dbsvc_queries

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/TextConv.h"
#include "db_service/core/AuditLogsQuery.h"
#include "db_service/core/Config.h"
#include "db_service/core/ConnectionStatisticsExtractor.h"
#include "db_service/core/ConnectionStatisticsQuery.h"
#include "db_service/core/LogsQuery.h"
#include "db_service/core/SystemLogsQuery.h"

namespace {

std::atomic<int64_t> g_heapBytes{0};
std::atomic<int64_t> g_heapPeak{0};

}  // namespace

// The heap is counted at the C library's allocator, so that libpq's result
// buffers count as much as the C++ objects built from them. The program's
// own malloc family takes the place of the C library's for every library it
// loads and hands each call on to glibc's allocator. The sanitizers bring
// their own allocator: there nothing is counted.
#if !defined(VT_SANITIZER_ADDRESS) && !defined(VT_SANITIZER_THREAD)
#define DBSVC_BENCH_COUNTS_HEAP 1
namespace {

void CountAlloc(void* block) {
  if (block == nullptr) return;
  const auto bytes = static_cast<int64_t>(malloc_usable_size(block));
  const int64_t now = g_heapBytes.fetch_add(bytes) + bytes;
  int64_t peak = g_heapPeak.load();
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
}

void CountFree(void* block) {
  if (block != nullptr) g_heapBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)));
}

}  // namespace

extern "C" {
void* __libc_malloc(size_t bytes);
void* __libc_calloc(size_t count, size_t bytes);
void* __libc_realloc(void* block, size_t bytes);
void* __libc_memalign(size_t alignment, size_t bytes);
void __libc_free(void* block);

void* malloc(size_t bytes) noexcept {
  void* block = __libc_malloc(bytes);
  CountAlloc(block);
  return block;
}
void* calloc(size_t count, size_t bytes) noexcept {
  void* block = __libc_calloc(count, bytes);
  CountAlloc(block);
  return block;
}
void* realloc(void* block, size_t bytes) noexcept {
  const auto before = static_cast<int64_t>(block != nullptr ? malloc_usable_size(block) : 0);
  void* moved = __libc_realloc(block, bytes);
  if (moved == nullptr && bytes != 0) return nullptr;  // the old block stays
  g_heapBytes.fetch_sub(before);
  CountAlloc(moved);
  return moved;
}
void free(void* block) noexcept {
  CountFree(block);
  __libc_free(block);
}
void* memalign(size_t alignment, size_t bytes) noexcept {
  void* block = __libc_memalign(alignment, bytes);
  CountAlloc(block);
  return block;
}
void* aligned_alloc(size_t alignment, size_t bytes) noexcept { return memalign(alignment, bytes); }
int posix_memalign(void** result, size_t alignment, size_t bytes) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, bytes);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}
}
#endif

namespace {

// A database of this program's own on the server of DBSVC_BENCH_PG, made
// with the event store's schema and `fixture`, dropped at exit.
class BenchDatabase {
 public:
  BenchDatabase(const std::string& suffix, const std::string& fixture) {
    const char* server = std::getenv("DBSVC_BENCH_PG");
    std::istringstream fields(server != nullptr ? server : "");
    if (!(fields >> host_ >> port_ >> user_)) return;
    name_ = "vt_bench_" + std::to_string(::getpid()) + suffix;
    if (!Run("postgres", "CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0")) return;
    std::ifstream schema(DBSVC_SCHEMA_SQL);
    std::stringstream text;
    text << schema.rdbuf();
    ready_ = Run(name_, text.str()) && Run(name_, fixture);
  }
  ~BenchDatabase() {
    if (!name_.empty()) Run("postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }

  bool Ready() const { return ready_; }
  std::string ConnInfo() const { return "host=" + host_ + " port=" + port_ + " user=" + user_ + " dbname=" + name_; }

 private:
  bool Run(const std::string& database, const std::string& sql) {
    PGconn* connection = PQconnectdb(("host=" + host_ + " port=" + port_ + " user=" + user_ + " dbname=" + database).c_str());
    bool ok = PQstatus(connection) == CONNECTION_OK;
    if (ok) {
      PGresult* result = PQexec(connection, sql.c_str());
      ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
      if (!ok) std::fprintf(stderr, "bench database: %s\n", PQresultErrorMessage(result));
      PQclear(result);
    }
    PQfinish(connection);
    return ok;
  }

  std::string host_, port_, user_, name_;
  bool ready_ = false;
};

// 100,000 rows in each table within 2025-03-01: system-log lines, audit
// events of 100 named users, and the variable changes of 1,000 connections
// with 10 abonents on 100 devices each.
constexpr char kFixture[] = R"SQL(
  INSERT INTO system_log SELECT n, TIMESTAMP '2025-03-01' + n * INTERVAL '500 ms', n % 64,
    CASE WHEN n % 2 = 0 THEN 'A' ELSE 'B' END, 'system log line number ' || n, n % 6
    FROM generate_series(1, 100000) AS n;
  INSERT INTO audit_events SELECT n, TIMESTAMP '2025-03-01' + n * INTERVAL '500 ms', 'u' || (n % 100), 'ws' || (n % 7),
    'u' || (n % 100), CASE WHEN n <= 100 THEN 'user_creation' WHEN n % 2 = 0 THEN 'login' ELSE 'logout' END,
    CASE WHEN n <= 100 THEN jsonb_build_object('Login', 'user' || (n % 100)) END, true, NULL
    FROM generate_series(1, 100000) AS n;
  INSERT INTO variable_change (event_id, device_tag, abonent_tag, connection_tag, variable, variable_value,
                               variable_changed_at, variable_changed_again_at, author, description, internal_event)
    SELECT n, 'd' || (n % 100), 'a' || (n % 1000), 'c' || (n % 1000),
      (ARRAY['ConnectionTitle', 'AbonentTitle', 'InConnectionAbonentLifetime', 'ConnectionLifetime',
             'ConnectionAuthor', 'ConnectionCommutationType', 'ConnectionActivityState', 'InConnectionAbonentSlot',
             'InConnectionChannelMicGain', 'InConnectionAbonentRole'])[n / 1000 % 10 + 1],
      (ARRAY['title ' || n % 1000, 'abonent ' || n % 1000, '1', '1', 'author', 'Intercom', '1', '3 5', '7',
             'Default'])[n / 1000 % 10 + 1],
      TIMESTAMP '2025-03-01' + n * INTERVAL '500 ms', NULL, 'op', 'change ' || n, false
    FROM generate_series(1, 100000) AS n;
  ANALYZE;
)SQL";

BenchDatabase& Database() {
  static BenchDatabase database("", kFixture);
  return database;
}

// The life of CONNS connections as the server system records it, about 23
// variable changes each from 2025-03-01 on: title (a quarter renamed),
// creation and (every third) deletion with its author, creator,
// commutation type, three activity periods, block state, and four members
// (two of their own, two shared with other connections) with role and slot;
// each member abonent's title on its device (a third renamed, every
// eleventh empty; commas, quotes and Cyrillic in the others). Every member
// has a title: the reply's reader refuses a member list whose titles are
// fewer than its ids.
constexpr char kConnectionsFixture[] = R"SQL(
  INSERT INTO variable_change (event_id, device_tag, abonent_tag, connection_tag, variable, variable_value,
                               variable_changed_at, variable_changed_again_at, author)
  SELECT row_number() OVER (), d, a, c, v, val, f, u, au FROM (
    SELECT 'dev-' || (n % 50) AS d, 'ab-' || n AS a, NULL AS c, 'AbonentTitle' AS v,
           CASE WHEN n % 11 = 0 THEN '' ELSE 'Пост ' || n || ', "door"' END AS val,
           TIMESTAMP '2025-02-01' + n * INTERVAL '1 minute' AS f,
           CASE WHEN n % 3 = 0 THEN TIMESTAMP '2025-03-05' + n * INTERVAL '1 minute' END AS u, 'op' AS au
    FROM generate_series(1, 2 * CONNS) AS n
    UNION ALL
    SELECT 'dev-' || (n % 50), 'ab-' || n, NULL, 'AbonentTitle', 'Renamed ' || n,
           TIMESTAMP '2025-03-05' + n * INTERVAL '1 minute', NULL, 'op'
    FROM generate_series(1, 2 * CONNS) AS n WHERE n % 3 = 0
    UNION ALL
    SELECT 'srv', NULL, 'conn-' || c, x.v, x.val, t0 + x.df, CASE WHEN x.du IS NOT NULL THEN t0 + x.du END, x.au
    FROM (SELECT c, TIMESTAMP '2025-03-01' + c * INTERVAL '1 minute' AS t0, c % 3 = 0 AS deleted
          FROM generate_series(1, CONNS) AS c) cc
    CROSS JOIN LATERAL (VALUES
      ('ConnectionTitle', 'Conf, "' || c || '" №' || c, INTERVAL '0', CASE WHEN c % 4 = 0 THEN INTERVAL '10 min' END,
       'u' || c % 7),
      ('ConnectionTitle', 'Renamed ' || c, INTERVAL '10 min', NULL, 'u' || c % 7),
      ('ConnectionLifetime', '1', INTERVAL '0', CASE WHEN deleted THEN INTERVAL '1 hour' END, 'u' || c % 7),
      ('ConnectionLifetime', '0', INTERVAL '1 hour', NULL, 'del' || c % 5),
      ('ConnectionAuthor', 'u' || c % 7, INTERVAL '0', NULL, 'u' || c % 7),
      ('ConnectionCommutationType', CASE WHEN c % 2 = 0 THEN 'Intercom' ELSE 'Admin' END, INTERVAL '0', NULL,
       'u' || c % 7),
      ('ConnectionActivityState', '1', INTERVAL '1 min', INTERVAL '5 min', 'u' || c % 7),
      ('ConnectionActivityState', '0', INTERVAL '5 min', INTERVAL '15 min', 'u' || c % 7),
      ('ConnectionActivityState', '1', INTERVAL '15 min', CASE WHEN deleted THEN INTERVAL '1 hour' END, 'u' || c % 7),
      ('ConnectionBlockState', CASE WHEN c % 5 = 0 THEN '1' ELSE '0' END, INTERVAL '0', NULL, 'u' || c % 7)
    ) AS x(v, val, df, du, au)
    WHERE (x.v <> 'ConnectionTitle' OR x.val NOT LIKE 'Renamed%' OR c % 4 = 0)
      AND (x.v <> 'ConnectionLifetime' OR x.val = '1' OR deleted)
    UNION ALL
    SELECT 'dev-' || (ab % 50), 'ab-' || ab, 'conn-' || c, x.v, x.val, t0 + x.df, NULL, 'u' || c % 7
    FROM (SELECT c, TIMESTAMP '2025-03-01' + c * INTERVAL '1 minute' AS t0 FROM generate_series(1, CONNS) AS c) cc
    CROSS JOIN LATERAL (VALUES (2 * c - 1), (2 * c), ((c * 7) % (2 * CONNS) + 1), ((c * 13) % (2 * CONNS) + 1)) AS m(ab)
    CROSS JOIN LATERAL (VALUES
      ('InConnectionAbonentLifetime', '1', INTERVAL '0'),
      ('InConnectionAbonentRole', CASE WHEN ab = 2 * c - 1 THEN 'ReplicationMaster' ELSE 'Default' END, INTERVAL '0'),
      ('InConnectionAbonentSlot', '3 5', INTERVAL '0')
    ) AS x(v, val, df)
  ) rows;
  ANALYZE;
)SQL";

// The connections' database of about `rows` variable changes, made once.
BenchDatabase& ConnectionsDatabase(int64_t rows) {
  static std::map<int64_t, std::unique_ptr<BenchDatabase>> databases;
  std::unique_ptr<BenchDatabase>& database = databases[rows];
  if (!database) {
    std::string fixture = kConnectionsFixture;
    const std::string conns = std::to_string(rows * 10 / 232);  // 23.2 rows a connection
    for (size_t at = fixture.find("CONNS"); at != std::string::npos; at = fixture.find("CONNS", at)) {
      fixture.replace(at, 5, conns);
    }
    database = std::make_unique<BenchDatabase>("_c" + std::to_string(rows), fixture);
  }
  return *database;
}

UnpackedValue Day(int day) {
  UnpackedValue value;
  value.year = 2025;
  value.month = 3;
  value.day = static_cast<uint16_t>(day);
  return value;
}

void ReportPeak(benchmark::State& state, int64_t peak) {
#ifdef DBSVC_BENCH_COUNTS_HEAP
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
#else
  (void)state;
  (void)peak;
#endif
}

// Runs `fetch` per iteration on a session opened once, and reports rows and
// the peak of heap bytes above the level before the fetch.
template <class Fetch>
void RunFetch(benchmark::State& state, Fetch&& fetch, BenchDatabase& database = Database()) {
  if (!database.Ready()) {
    state.SkipWithError("no database: set DBSVC_BENCH_PG");
    return;
  }
  soci::session session(*soci::factory_postgresql(), database.ConnInfo());
  size_t rows = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t base = g_heapBytes.load();
    g_heapPeak.store(base);
    rows = fetch(session);
    peak = std::max(peak, g_heapPeak.load() - base);
  }
  state.counters["rows"] = static_cast<double>(rows);
  ReportPeak(state, peak);
}

using Parameters = std::vector<std::pair<std::string, std::string>>;

// The reference: the same statement text through bare libpq, its named
// parameters turned into $1, $2... with text values, every column of every
// row read as text.
void RunBare(benchmark::State& state, std::string sql, const Parameters& parameters,
             BenchDatabase& database = Database()) {
  if (!database.Ready()) {
    state.SkipWithError("no database: set DBSVC_BENCH_PG");
    return;
  }
  std::vector<const char*> values;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::string name = ":" + parameters[i].first;
    const size_t at = sql.find(name);
    if (at == std::string::npos) {
      state.SkipWithError(("no parameter " + name).c_str());
      return;
    }
    sql.replace(at, name.size(), std::string(1, '$').append(std::to_string(i + 1)));
    values.push_back(parameters[i].second.c_str());
  }
  PGconn* connection = PQconnectdb(database.ConnInfo().c_str());
  size_t rows = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t base = g_heapBytes.load();
    g_heapPeak.store(base);
    PGresult* result = PQexecParams(connection, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
      state.SkipWithError(PQresultErrorMessage(result));
      PQclear(result);
      break;
    }
    rows = static_cast<size_t>(PQntuples(result));
    const int columns = PQnfields(result);
    size_t bytes = 0;
    for (int row = 0; row < PQntuples(result); ++row) {
      for (int column = 0; column < columns; ++column) {
        std::string value(PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column)));
        bytes += value.size();
      }
    }
    benchmark::DoNotOptimize(bytes);
    PQclear(result);
    peak = std::max(peak, g_heapPeak.load() - base);
  }
  PQfinish(connection);
  state.counters["rows"] = static_cast<double>(rows);
  ReportPeak(state, peak);
}

const std::pair<std::string, std::string> kStart{"start_time", "2025-03-01 00:00:00"};
const std::pair<std::string, std::string> kEnd{"end_time", "2025-03-03 00:00:00"};

void BM_SystemLogs(benchmark::State& state) {
  RunFetch(state, [](soci::session& session) {
    const int32_t limit = 100000;
    DbService::Sql::SystemLogsQuery query(limit, session);
    query.SetIntervalStart(Day(1));
    query.SetIntervalEnd(Day(3));
    return DbService::Sql::FetchSystemLogRecords(query).Events.size();
  });
}
void BM_SystemLogsBareLibpq(benchmark::State& state) {
  RunBare(state, DbService::Sql::SystemLogsSqlText(), {kStart, kEnd, {"rows_limit", "100000"}});
}

void BM_AuditLogs(benchmark::State& state) {
  RunFetch(state, [](soci::session& session) {
    DbService::Sql::AuditLogsParameters parameters(session);
    parameters.SetIntervalStart(Day(1));
    parameters.SetIntervalEnd(Day(3));
    return DbService::Sql::FetchAuditLogRecords(parameters).size();
  });
}
void BM_AuditLogsBareLibpq(benchmark::State& state) {
  RunBare(state, DbService::Sql::AuditLogsSqlText(),
          {kStart, kEnd, {"author_id", "%%"}, {"workstation_id", "%%"}, {"tagged_user_id", "%%"}, {"action_types", ""}});
}

void BM_VariableChangeLogs(benchmark::State& state) {
  RunFetch(state, [](soci::session& session) {
    DbService::Sql::LogsParameters parameters(session);
    parameters.SetIntervalStart(Day(1));
    parameters.SetIntervalEnd(Day(3));
    return DbService::Sql::FetchLogRecords(parameters).size();
  });
}
void BM_VariableChangeLogsBareLibpq(benchmark::State& state) {
  RunBare(state, DbService::Sql::LogsSqlText(),
          {kStart, kEnd, {"abo_title", "%%"}, {"device_id", "%%"}, {"connection_id", "%%"}, {"connection_title", "%%"},
           {"var_types", ""}, {"slots", ""}, {"do_request", "f"}});
}

void BM_ConnectionStatistics(benchmark::State& state) {
  RunFetch(state, [](soci::session& session) {
    DbService::SqlBasedConnectionsStatisticsExtractor extractor(session);
    extractor.SetIntervalStart(Day(1));
    extractor.SetIntervalEnd(Day(3));
    return extractor.Extract().size();
  });
}
void BM_ConnectionStatisticsBareLibpq(benchmark::State& state) {
  RunBare(state, DbService::Sql::ConnectionStatisticsSqlText(),
          {{"start_dt", "2025-03-01 00:00:00"}, {"end_dt", "2025-03-03 00:00:00"}, {"conn_pattern", "%%"},
           {"abo_pattern", "%%"}, {"dev_id_pattern", "%%"}, {"user_created_pattern", "%%"},
           {"user_deleted_pattern", "%%"}, {"commutation", "%%"}});
}

// The statistics of every connection, over the whole table, at three table
// sizes: its time should grow with the table, no faster. The reference at
// each size is a bare libpq read of the whole table, every column as text.
void BM_ConnectionStatisticsRows(benchmark::State& state) {
  BenchDatabase& database = ConnectionsDatabase(state.range(0));
  RunFetch(
      state,
      [](soci::session& session) {
        DbService::SqlBasedConnectionsStatisticsExtractor extractor(session);
        return extractor.Extract().size();
      },
      database);
}
void BM_WholeTableBareLibpqRows(benchmark::State& state) {
  RunBare(state, "SELECT * FROM variable_change", {}, ConnectionsDatabase(state.range(0)));
}

BENCHMARK(BM_SystemLogs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemLogsBareLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditLogs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditLogsBareLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariableChangeLogs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariableChangeLogsBareLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectionStatistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectionStatisticsBareLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectionStatisticsRows)->Arg(11000)->Arg(22000)->Arg(44000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTableBareLibpqRows)->Arg(11000)->Arg(22000)->Arg(44000)->Unit(benchmark::kMillisecond);

// The statement of a route ("logs", "audit_logs" or "system_logs") with the
// values of an unfiltered request over [start, end) in its text, on one
// line, for pgbench.
int PrintSql(const std::string& route, const std::string& start, const std::string& end) {
  std::string sql;
  Parameters values = {{"start_time", "'" + start + "'"}, {"end_time", "'" + end + "'"}};
  if (route == "logs") {
    sql = DbService::Sql::LogsSqlText();
    values.insert(values.end(), {{"abo_title", "'%%'"},
                                 {"device_id", "'%%'"},
                                 {"connection_id", "'%%'"},
                                 {"connection_title", "'%%'"},
                                 {"var_types", "''"},
                                 {"slots", "''"},
                                 {"do_request", "'f'"}});
  } else if (route == "audit_logs") {
    sql = DbService::Sql::AuditLogsSqlText();
    values.insert(values.end(), {{"author_id", "'%%'"},
                                 {"workstation_id", "'%%'"},
                                 {"tagged_user_id", "'%%'"},
                                 {"action_types", "''"}});
  } else if (route == "system_logs") {
    sql = DbService::Sql::SystemLogsSqlText();
    values.push_back({"rows_limit", "100000"});
  } else {
    return 2;
  }
  for (const auto& [name, value] : values) {
    const size_t at = sql.find(":" + name);
    if (at == std::string::npos) return 1;
    sql.replace(at, name.size() + 1, value);
  }
  // pgbench reads one statement per line.
  for (char& c : sql) {
    if (c == '\n') c = ' ';
  }
  std::printf("%s;\n", sql.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--print-sql") return PrintSql(argv[2], argv[3], argv[4]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
