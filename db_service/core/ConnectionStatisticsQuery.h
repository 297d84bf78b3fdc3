#pragma once
// The connection statistics query over the event store's "variable_change":
// for every connection that matches the filters within an interval, its
// title, creator, deleter, members and replication masters, commutation
// type, blocked state, and three times in seconds: its whole existence,
// its existence within the interval and its active time within the
// interval, open periods measured up to the database's current UTC time.
//
// The member and replication-master lists come as JSON arrays of texts
// (ids, and titles of those that have one), so a title that holds a comma
// stays whole.
//
// Order of calls, on one request's thread: ConnectionStatisticsParameters
// on the request's session, the setters of the filters the request gives,
// QueryConnectionStatistics, then walking the rows. SOCI errors pass out
// unchanged.
//
// Thread affinity: one request's thread; nothing is shared.

#include <ctime>
#include <optional>
#include <string>

namespace soci {
class session;
class row;
namespace details {
class prepare_temp_type;
}  // namespace details
}  // namespace soci

namespace DbService::Sql {

// Column indexes of the query's rows.
enum ConnectionStatisticsColumn : size_t {
  kConn = 0,
  kConnTitle = 1,
  kActivityTimeSeconds = 2,
  kAbonents = 3,
  kIsBlocked = 4,
  kCommutationType = 5,
  kAuthor = 6,
  kCreationDatetime = 7,
  kDeletionAuthor = 8,
  kDeletionDatetime = 9,
  kLifetimeS = 10,
  kIntervalLifetimeS = 11,
  kAbonentTitles = 12,
  kReplicationMasters = 13,
  kReplicationMastersTitles = 14,
  kConnectionStatisticsColumns = 15,
};

class ConnectionStatisticsParameters {
 public:
  explicit ConnectionStatisticsParameters(soci::session& session) : session_(session) {}

  void SetIntervalStart(const std::tm& start) { start_ = start; }
  void SetIntervalEnd(const std::tm& end) { end_ = end; }
  // LIKE patterns as UTF-8; "%%" (the default) filters nothing.
  void SetConnectionTitlePattern(const std::string& pattern) { connectionTitle_ = pattern; }
  void SetAbonentTitlePattern(const std::string& pattern) { abonentTitle_ = pattern; }
  void SetDeviceIdPattern(const std::string& pattern) { deviceId_ = pattern; }
  void SetUserCreatedPattern(const std::string& pattern) { userCreated_ = pattern; }
  void SetUserDeletedPattern(const std::string& pattern) { userDeleted_ = pattern; }
  void SetCommutation(const std::string& pattern) { commutation_ = pattern; }

 private:
  friend soci::details::prepare_temp_type QueryConnectionStatistics(ConnectionStatisticsParameters& parameters);

  soci::session& session_;
  std::optional<std::tm> start_;
  std::optional<std::tm> end_;
  std::optional<std::string> connectionTitle_;
  std::optional<std::string> abonentTitle_;
  std::optional<std::string> deviceId_;
  std::optional<std::string> userCreated_;
  std::optional<std::string> userDeleted_;
  std::optional<std::string> commutation_;
};

// The query as a cursor to read its rows through (ForEachRow, SqlRows.h),
// prepared. Unset filters bind 1900-01-01 00:00:00, the current UTC time
// and "%%".
soci::details::prepare_temp_type QueryConnectionStatistics(ConnectionStatisticsParameters& parameters);

// The statement text with its named parameters (":start_time"...).
const char* ConnectionStatisticsSqlText();

}  // namespace DbService::Sql
