#pragma once
// What every request handler of one start of the service needs of the
// configuration: the stored "Config" record and its PostgreSQL connection
// string as UTF-8. Built by the REST controller when the brain starts and
// only read afterwards (by the request threads, without a lock). Its
// registry of running queries bounds them and cuts them off at stop.
//
// The connection string carries the database password: it is never logged.

#include <memory>
#include <string>

#include "db_service/core/Config.h"
#include "db_service/core/RunningQueries.h"

namespace DbService::RestApi {

struct DatabaseContext {
  std::shared_ptr<const ConfigValue> Config;
  std::string ConnectionString;
  // Absent: queries run without a registry (no bound of the service's own,
  // nothing to cut at stop).
  std::shared_ptr<RunningQueries> Queries;
};

}  // namespace DbService::RestApi
