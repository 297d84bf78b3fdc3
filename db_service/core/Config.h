#pragma once
// DbService::Config: everything the event log service knows about its
// network side and its database, one typed record kept in the key storage
// under the key and type id "Config". The REST controller stores it at every
// start (a default one when none is stored), builds its listeners from it and
// derives the database connection string from it; the system-log route reads
// its row limit.
//
// Three sets of defaults exist: a freshly constructed record (below), the
// values a reader gives missing or unreadable keys (Read), and the record
// written when none is stored (MakeDefaultConfig). A stored record of the
// older form with "RestServerIp" instead of "RestServerAddresses" is read as
// a one-address list; Write always writes "RestServerAddresses".
//
// The record holds the database password: it is never logged, and the
// service keeps its storage files readable by their owner only.
//
// Thread affinity: none; a stored record is shared and never changed.

#include <cstdint>
#include <string>
#include <vector>

#include "storage/TypedValue.h"

namespace JSON {
class Value;
}

namespace DbService {

// How long a request waits for its database connection, start-up included,
// before it answers 503: a database that hangs instead of refusing must not
// hold requests for ever. 0 waits without end.
inline constexpr int32_t kDefaultConnectTimeoutSec = 5;

// A running query is bounded by the same setting, N = ConnectTimeoutSec: the
// database cancels a statement after kQueryTimeoutFactor x N seconds (its
// statement_timeout, set for the read-only transaction of each request; 60 s
// by default), and the service cuts off a query whose database has not
// answered N seconds after that (a server that hangs says nothing, RunningQueries.h):
// a query ends within 13 N. TCP keep-alive probes every N s find a database
// machine that has gone away. 0 bounds nothing.
inline constexpr int32_t kQueryTimeoutFactor = 12;

struct ConfigDatabaseParameters {
  std::wstring Address;
  uint16_t Port = 5432;
  std::wstring DatabaseName;
  std::wstring Username;
  std::wstring Password;
  int32_t ConnectTimeoutSec = kDefaultConnectTimeoutSec;

  // The database's statement_timeout in milliseconds; 0 for none.
  int64_t StatementTimeoutMs() const;
  // How long the service lets a query run before it cuts it off; 0 for
  // no bound.
  int64_t QueryBoundMs() const;
};

struct ConfigSystemLog {
  int32_t RowsLimit = 100000;
};

struct Config {
  bool SecuredRestServer = false;
  std::vector<std::wstring> RestServerAddresses;
  uint16_t RestServerPort = 0;
  ConfigDatabaseParameters DatabaseParameters;
  ConfigSystemLog SystemLogConfig;

  void Write(JSON::Value& json) const;
  // False when the record is unreadable: neither "RestServerAddresses" nor
  // "RestServerIp", or an address array that is not an array of strings.
  // A "RestServerIp" that is not a string throws JSON::Exception.
  bool Read(const JSON::Value& json);

  // The key storage's reader and writer names.
  void ToJson(JSON::Value& json) const { Write(json); }
  bool FromJson(const JSON::Value& json) { return Read(json); }

  // "postgresql://<Address>:<Port>/<DatabaseName>?user=<Username>&password=<Password>"
  // with every part percent-encoded (all but the unreserved characters of
  // RFC 3986), so that no value can end its part or add options; then
  // "&connect_timeout=<ConnectTimeoutSec>" when that is above 0, followed
  // by the connection's bounds derived from it: TCP keep-alive every
  // ConnectTimeoutSec and a TCP user time-out of three probes more. Only
  // client-side options: a connection pooler in front of the database
  // (PgBouncer) refuses server options in the start-up packet, so the
  // statement_timeout is set by a SET LOCAL in the request's transaction.
  std::wstring GetConnectionString() const;
};

inline constexpr wchar_t ConfigTypeId[] = L"Config";
inline constexpr wchar_t kConfigKey[] = L"Config";
STORAGE_VALUE_TYPE(Config, &ConfigTypeId);
using ConfigValue = Storage::TypedValue<Config>;

// The record stored when none is: one listener on 127.0.0.1:9990, plain
// HTTP, the database on 127.0.0.1:5432 with an empty database name, the
// PostgreSQL default superuser and the deployment's default password.
void ApplyWrittenWhenNoneDefaults(Config& config);

// Every byte outside A-Z a-z 0-9 - . _ ~ of the UTF-8 text as %XX.
std::wstring PercentEncode(const std::wstring& text);

}  // namespace DbService
