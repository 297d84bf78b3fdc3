/*
 * Converts the service's settings to and from JSON and derives the database connection string and
 * time limits from them. ConnectTimeoutSec drives all these limits: connecting, keep-alive and
 * unacknowledged data in GetConnectionString, the statement in StatementTimeoutMs, and the whole
 * query in QueryBoundMs. Zero or less leaves the first three out of the string and makes the other
 * two 0.
 */
#include "db_service/core/Config.h"

#include <algorithm>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "db_service/core/DeploymentSettings.h"
#include "json/JsonArrayReaders.h"
#include "json/JsonValue.h"

namespace DbService {
namespace {

// The largest time-out PostgreSQL and libpq take, in milliseconds (an int).
constexpr int64_t kMaxMs = 2147483647;

}  // namespace

STORAGE_REGISTER_VALUE_TYPE(DbService::Config);

void Config::Write(JSON::Value& json) const {
  json.Item(L"SecuredRestServer").SetBool(SecuredRestServer);
  JSON::Value& addresses = json.Item(L"RestServerAddresses");
  addresses.MakeArray();
  addresses.ResizeArray(RestServerAddresses.size(), JSON::kTypeUndefined);
  for (size_t i = 0; i < RestServerAddresses.size(); ++i) addresses.Element(i).SetString(RestServerAddresses[i]);
  json.Item(L"RestServerPort").SetUInt16(RestServerPort);

  JSON::Value database;
  database.Item(L"Address").SetString(DatabaseParameters.Address);
  database.Item(L"Port").SetUInt16(DatabaseParameters.Port);
  database.Item(L"DatabaseName").SetString(DatabaseParameters.DatabaseName);
  database.Item(L"Username").SetString(DatabaseParameters.Username);
  database.Item(L"Password").SetString(DatabaseParameters.Password);
  database.Item(L"ConnectTimeoutSec").SetInt32(DatabaseParameters.ConnectTimeoutSec);
  json.Item(L"DatabaseParameters") = std::move(database);

  json.Item(L"SystemLogConfig").Item(L"RowsLimit").SetUInt32(static_cast<uint32_t>(SystemLogConfig.RowsLimit));
}

bool Config::Read(const JSON::Value& json) {
  // The list wins when both keys are present; a lone RestServerIp becomes a list of one. Without
  // either, the record is refused before any field is changed.
  if (const JSON::Value* addresses = json.FindItem(L"RestServerAddresses")) {
    if (!JSON::ReadStringArray(*addresses, RestServerAddresses)) return false;
  } else if (const JSON::Value* single = json.FindItem(L"RestServerIp")) {
    RestServerAddresses.assign(1, single->AsWString());
  } else {
    return false;
  }
  RestServerPort = json.Get<uint16_t>(L"RestServerPort", 0);
  SecuredRestServer = json.Get<bool>(L"SecuredRestServer", false);
  // Without this section the database fields keep their earlier values; within it, a missing item
  // is reset, so a missing Port becomes 0.
  if (const JSON::Value* database = json.FindItem(L"DatabaseParameters")) {
    DatabaseParameters.Address = database->Get<std::wstring>(L"Address", std::wstring());
    DatabaseParameters.DatabaseName = database->Get<std::wstring>(L"DatabaseName", std::wstring());
    DatabaseParameters.Username = database->Get<std::wstring>(L"Username", std::wstring());
    DatabaseParameters.Password = database->Get<std::wstring>(L"Password", std::wstring());
    DatabaseParameters.Port = database->Get<uint16_t>(L"Port", 0);
    // Missing in records written before the setting existed: those get the
    // time-out too.
    DatabaseParameters.ConnectTimeoutSec = database->Get<int32_t>(L"ConnectTimeoutSec", kDefaultConnectTimeoutSec);
  }
  if (const JSON::Value* systemLog = json.FindItem(L"SystemLogConfig")) {
    SystemLogConfig.RowsLimit = systemLog->Get<int32_t>(L"RowsLimit", 100000);
  }
  return true;
}

// Encodes the UTF-8 bytes, not the wide characters: a blank becomes %20, and é, two bytes in
// UTF-8, becomes %C3%A9. The loop variable must be unsigned, as a negative byte would index
// outside kHex.
std::wstring PercentEncode(const std::wstring& text) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  for (const unsigned char byte : cmn::WideToUtf8(text)) {
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      out += static_cast<wchar_t>(byte);
    } else {
      out += L'%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::wstring Config::GetConnectionString() const {
  const ConfigDatabaseParameters& db = DatabaseParameters;
  // Each text part is encoded so that a character such as @, / or & in a password cannot end its
  // part of the URI early.
  std::wstring text = cmn::FormatW(L"postgresql://%ls:%d/%ls?user=%ls&password=%ls", PercentEncode(db.Address),
                                   static_cast<int>(db.Port), PercentEncode(db.DatabaseName),
                                   PercentEncode(db.Username), PercentEncode(db.Password));
  if (db.ConnectTimeoutSec <= 0) return text;
  const std::wstring seconds = std::to_wstring(db.ConnectTimeoutSec);
  text += L"&connect_timeout=" + seconds;
  // With 10 seconds, a silent peer is probed after 10 seconds of idleness and then at 10-second
  // steps, and is given up after three lost probes, about 40 seconds in all. The factor 4000 below
  // gives tcp_user_timeout the same 40000 ms.
  text += L"&keepalives=1&keepalives_idle=" + seconds + L"&keepalives_interval=" + seconds + L"&keepalives_count=3";
  // The product is 64-bit and then capped: 536871 seconds would give 2147484000, which is above
  // kMaxMs.
  text += L"&tcp_user_timeout=" + std::to_wstring(std::min<int64_t>(4000LL * db.ConnectTimeoutSec, kMaxMs));
  return text;
}

int64_t ConfigDatabaseParameters::StatementTimeoutMs() const {
  if (ConnectTimeoutSec <= 0) return 0;
  return std::min<int64_t>(1000LL * kQueryTimeoutFactor * ConnectTimeoutSec, kMaxMs);
}

int64_t ConfigDatabaseParameters::QueryBoundMs() const {
  if (ConnectTimeoutSec <= 0) return 0;
  // Leaves one connect time-out on top of the statement's own limit, 10000 ms more for 10 seconds.
  // The cap covers the statement part alone, so the sum can exceed kMaxMs and needs the 64-bit
  // result.
  return StatementTimeoutMs() + 1000LL * ConnectTimeoutSec;
}

// Overwrites what the config held, the address list included. The loopback address lets only
// clients on the same machine connect.
void ApplyWrittenWhenNoneDefaults(Config& config) {
  config.SecuredRestServer = false;
  config.RestServerAddresses.assign(1, L"127.0.0.1");
  config.RestServerPort = 9990;
  config.DatabaseParameters.Address = L"127.0.0.1";
  config.DatabaseParameters.Port = 5432;
  config.DatabaseParameters.DatabaseName.clear();
  config.DatabaseParameters.Username = DefaultDatabaseUser();
  config.DatabaseParameters.Password = DefaultDatabasePassword();
  config.DatabaseParameters.ConnectTimeoutSec = kDefaultConnectTimeoutSec;
  config.SystemLogConfig.RowsLimit = 100000;
}

}  // namespace DbService
