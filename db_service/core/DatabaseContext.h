#pragma once
// What every request handler of one start of the service needs of the
// configuration: the stored "Config" record and its PostgreSQL connection
// string as UTF-8. Built by the REST controller when the brain starts and
// only read afterwards (by the request threads, without a lock).
//
// The connection string carries the database password: it is never logged.

#include <memory>
#include <string>

#include "db_service/core/Config.h"

namespace DbService::RestApi {

struct DatabaseContext {
  std::shared_ptr<const ConfigValue> Config;
  std::string ConnectionString;
};

}  // namespace DbService::RestApi
