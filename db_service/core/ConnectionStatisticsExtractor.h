#pragma once
// The connection statistics of GET /statistics built from the rows of the
// statistics query: DbService::IConnectionsStatisticsExtractor is the
// computation as the route sees it, DbService::SqlBasedConnectionsStatistics
// Extractor the one over the database session of the request. Each row is
// read and checked into a Sql::ConnectionStatisticsRow and turned into one
// reply record; a row that does not fit fails the whole extraction with
// RowCastException, whose message names the problem.
//
// Order of calls, on one request's thread: construct on the session, the
// setters (any order, the last value wins), Extract once.
//
// Thread affinity: one request's thread; nothing is shared.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "vastrel_common/json/EnumNames.h"
#include "vastrel_common/rest_api/ConnectionStatistics.h"

namespace soci {
class session;
class row;
}  // namespace soci

namespace DbService {

class IConnectionsStatisticsExtractor {
 public:
  virtual ~IConnectionsStatisticsExtractor() = default;
  virtual std::vector<SystemLogEvents::RestApi::ConnectionStatistics> Extract() = 0;
  virtual void SetIntervalStart(const std::optional<UnpackedValue>& start) = 0;
  virtual void SetIntervalEnd(const std::optional<UnpackedValue>& end) = 0;
  virtual void SetConnectionTitlePattern(const std::optional<std::wstring>& pattern) = 0;
  virtual void SetAbonentTitlePattern(const std::optional<std::wstring>& pattern) = 0;
  virtual void SetDeviceIdPattern(const std::optional<std::wstring>& pattern) = 0;
  virtual void SetUserCreatedPattern(const std::optional<std::wstring>& pattern) = 0;
  virtual void SetUserDeletedPattern(const std::optional<std::wstring>& pattern) = 0;
  virtual void SetCommutationType(const std::optional<VastrelCommon::IntercomCommutationType>& type) = 0;
};

class SqlBasedConnectionsStatisticsExtractor : public IConnectionsStatisticsExtractor {
 public:
  // The session is the request's; it outlives the extractor.
  explicit SqlBasedConnectionsStatisticsExtractor(soci::session& session) : session_(session) {}

  std::vector<SystemLogEvents::RestApi::ConnectionStatistics> Extract() override;
  // Runs the query and calls `each` with every record as its row is read.
  void ExtractEach(const std::function<void(SystemLogEvents::RestApi::ConnectionStatistics&&)>& each);
  void SetIntervalStart(const std::optional<UnpackedValue>& start) override;
  void SetIntervalEnd(const std::optional<UnpackedValue>& end) override;
  // A given text, also an empty one, is stored as "%" + text + "%"; absent
  // clears the filter.
  void SetConnectionTitlePattern(const std::optional<std::wstring>& pattern) override;
  void SetAbonentTitlePattern(const std::optional<std::wstring>& pattern) override;
  void SetDeviceIdPattern(const std::optional<std::wstring>& pattern) override;
  void SetUserCreatedPattern(const std::optional<std::wstring>& pattern) override;
  void SetUserDeletedPattern(const std::optional<std::wstring>& pattern) override;
  // The type's exact name, so only that type matches.
  void SetCommutationType(const std::optional<VastrelCommon::IntercomCommutationType>& type) override;

  // Pairs the n-th id with the n-th title. Both texts are JSON arrays of
  // texts (an empty text is an empty list); texts that are not, or lists
  // of different lengths, raise RowCastException.
  static SystemLogEvents::RestApi::IdTitleList ParseAbonentInfo(const std::wstring& ids, const std::wstring& titles);

 private:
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

namespace Sql {

struct ConnectionStatisticsRow {
  std::wstring ConnectionId;
  std::wstring ConnectionTitle;
  uint64_t ExistenceTimeS = 0;
  uint64_t IntervalExistenceTimeS = 0;
  uint64_t ActiveTimeS = 0;
  // JSON arrays of texts; empty when the column is NULL.
  std::wstring AbonentIds;
  std::wstring AbonentTitles;
  std::wstring ReplicationMasterIds;
  std::wstring ReplicationMasterTitles;
  bool Blocked = false;
  VastrelCommon::IntercomCommutationType CommutationType = VastrelCommon::IntercomCommutationType::Admin;
  std::wstring CreationAuthor;
  UnpackedValue CreationTime;
  std::optional<std::wstring> DeletionAuthor;
  std::optional<UnpackedValue> DeletionTime;
};

// Reads and checks one row of the statistics query; throws
// RowCastException with the message of the first check that fails.
ConnectionStatisticsRow ReadConnectionStatisticsRow(const soci::row& row);

}  // namespace Sql
}  // namespace DbService
