#pragma once
// A fresh event-store database of one test on the throwaway PostgreSQL
// cluster that CTest starts for the tests labelled db (pg_cluster.sh): made
// with the schema of event_store_schema.sql, filled by the test, and
// dropped when the object goes. Each test gets its own database, so tests
// run side by side.

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/TextConv.h"
#include "db_service/core/Config.h"

namespace DbServiceTest {

class EventStoreDatabase {
 public:
  // A database on the cluster whose state folder is `stateDir` (CTest's
  // shared cluster unless a test gives its own).
  explicit EventStoreDatabase(const std::string& stateDir = DBSVC_PG_STATE_DIR) {
    std::ifstream conninfo(stateDir + "/conninfo");
    if (!(conninfo >> host_ >> port_ >> user_)) {
      error_ = "no PostgreSQL test cluster: run the db tests through ctest, which starts it";
      return;
    }
    std::random_device random;
    name_ = "vt_" + std::to_string(::getpid()) + "_" + std::to_string(random() % 1000000);
    if (!Admin("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0")) return;
    created_ = true;
    std::ifstream schema(DBSVC_SCHEMA_SQL);
    std::stringstream text;
    text << schema.rdbuf();
    if (text.str().empty()) {
      error_ = std::string("cannot read ") + DBSVC_SCHEMA_SQL;
      return;
    }
    Exec(text.str());
  }

  ~EventStoreDatabase() {
    if (created_) Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }

  EventStoreDatabase(const EventStoreDatabase&) = delete;
  EventStoreDatabase& operator=(const EventStoreDatabase&) = delete;

  bool Ready() const { return created_ && error_.empty(); }
  const std::string& Error() const { return error_; }

  // Runs SQL (several statements allowed) in this database; false with
  // Error() set on failure.
  bool Exec(const std::string& sql) { return Run(ConnInfo(name_), sql); }

  // The first value of the first row of a query in this database, as
  // text; empty on failure (Error() set) or without rows.
  std::string Value(const std::string& sql) {
    std::string value;
    PGconn* connection = PQconnectdb(ConnInfo(name_).c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
      error_ = PQerrorMessage(connection);
    } else {
      PGresult* result = PQexec(connection, sql.c_str());
      if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0) {
        value = PQgetvalue(result, 0, 0);
      } else {
        error_ = PQresultErrorMessage(result);
      }
      PQclear(result);
    }
    PQfinish(connection);
    return value;
  }

  // The configuration record of a service that reads this database.
  DbService::Config MakeConfig() const {
    DbService::Config config;
    config.DatabaseParameters.Address = cmn::Utf8ToWide(host_);
    config.DatabaseParameters.Port = static_cast<uint16_t>(std::stoi(port_));
    config.DatabaseParameters.DatabaseName = cmn::Utf8ToWide(name_);
    config.DatabaseParameters.Username = cmn::Utf8ToWide(user_);
    config.DatabaseParameters.Password = L"unused";
    return config;
  }

  std::string ConnectionString() const { return cmn::WideToUtf8(MakeConfig().GetConnectionString()); }

  std::unique_ptr<soci::session> OpenSession() const {
    return std::make_unique<soci::session>(*soci::factory_postgresql(), ConnectionString());
  }

  const std::string& Name() const { return name_; }

 private:
  std::string ConnInfo(const std::string& database) const {
    return "host=" + host_ + " port=" + port_ + " user=" + user_ + " dbname=" + database;
  }

  bool Admin(const std::string& sql) { return Run(ConnInfo("postgres"), sql); }

  bool Run(const std::string& conninfo, const std::string& sql) {
    PGconn* connection = PQconnectdb(conninfo.c_str());
    bool ok = PQstatus(connection) == CONNECTION_OK;
    if (!ok) {
      error_ = PQerrorMessage(connection);
    } else {
      PGresult* result = PQexec(connection, sql.c_str());
      const ExecStatusType status = PQresultStatus(result);
      ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
      if (!ok) error_ = PQresultErrorMessage(result);
      PQclear(result);
    }
    PQfinish(connection);
    return ok;
  }

  std::string host_;
  std::string port_;
  std::string user_;
  std::string name_;
  bool created_ = false;
  std::string error_;
};

}  // namespace DbServiceTest
