/*
 * Turns the filters of one statistics request into query parameters, and the rows that come back
 * into reply records. The setters only store values; ExtractEach copies those present into a fresh
 * parameter set, and QueryConnectionStatistics gives the absent ones their defaults. Each row then
 * passes ReadConnectionStatisticsRow, which checks and types the columns, and ParseAbonentInfo,
 * which pairs ids with titles, before the callback gets the record. Extract follows the same path
 * with a vector as receiver. A row that fails a check ends the run with RowCastException, when
 * earlier records may already have been handed over.
 */
#include "db_service/core/ConnectionStatisticsExtractor.h"

#include <soci/soci.h>

#include <typeinfo>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "db_service/core/ConnectionStatisticsQuery.h"
#include "db_service/core/SqlRows.h"
#include "json/JsonArrayReaders.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace DbService {

// While start_ is empty the query runs with DefaultIntervalStart, and while end_ is empty with
// DefaultIntervalEnd.
void SqlBasedConnectionsStatisticsExtractor::SetIntervalStart(const std::optional<UnpackedValue>& start) {
  start_ = Sql::ToOptionalTm(start);
}

void SqlBasedConnectionsStatisticsExtractor::SetIntervalEnd(const std::optional<UnpackedValue>& end) {
  end_ = Sql::ToOptionalTm(end);
}

namespace {

// Keeps absent apart from empty: absent leaves the parameter unset, while an empty text becomes
// "%%". That is the same text the query puts in for an unset filter, so both select the same
// connections.
std::optional<std::string> LikeOrNothing(const std::optional<std::wstring>& pattern) {
  if (!pattern) return std::nullopt;
  return ToLikePattern(*pattern);
}

}  // namespace

void SqlBasedConnectionsStatisticsExtractor::SetConnectionTitlePattern(const std::optional<std::wstring>& pattern) {
  connectionTitle_ = LikeOrNothing(pattern);
}
void SqlBasedConnectionsStatisticsExtractor::SetAbonentTitlePattern(const std::optional<std::wstring>& pattern) {
  abonentTitle_ = LikeOrNothing(pattern);
}
void SqlBasedConnectionsStatisticsExtractor::SetDeviceIdPattern(const std::optional<std::wstring>& pattern) {
  deviceId_ = LikeOrNothing(pattern);
}
void SqlBasedConnectionsStatisticsExtractor::SetUserCreatedPattern(const std::optional<std::wstring>& pattern) {
  userCreated_ = LikeOrNothing(pattern);
}
void SqlBasedConnectionsStatisticsExtractor::SetUserDeletedPattern(const std::optional<std::wstring>& pattern) {
  userDeleted_ = LikeOrNothing(pattern);
}

void SqlBasedConnectionsStatisticsExtractor::SetCommutationType(
    const std::optional<VastrelCommon::IntercomCommutationType>& type) {
  if (!type) {
    commutation_.reset();
    return;
  }
  // The name goes in without percent signs although the query compares it with LIKE too; wrapped
  // like the other filters, it would also match longer names that contain it.
  commutation_ = cmn::WideToUtf8(VastrelCommon::NameTableOf(*type).GetName(*type));
}

SystemLogEvents::RestApi::IdTitleList SqlBasedConnectionsStatisticsExtractor::ParseAbonentInfo(
    const std::wstring& ids, const std::wstring& titles) {
  const auto readList = [&](const std::wstring& text, std::vector<std::wstring>& list) {
    // A NULL column arrives here as an empty text, which is not valid JSON, so it has to be
    // answered before the parser sees it; the list then stays empty.
    if (text.empty()) return true;
    JSON::Value array;
    return JSON::Parse(text, array) && JSON::ReadStringArray(array, list);
  };
  std::vector<std::wstring> idList;
  std::vector<std::wstring> titleList;
  // Pairing goes by position, so lists of unequal length have no right answer: ids ["7","9"] with
  // titles ["Hall"] give 2 against 1 and throw, rather than leave 9 without a title.
  if (!readList(ids, idList) || !readList(titles, titleList) || idList.size() != titleList.size()) {
    throw RowCastException(cmn::FormatW(
        L"Count of ids doesnt equal to count of titles upon parsing abonent info. Ids: %ls; Titles: %ls", ids, titles));
  }
  SystemLogEvents::RestApi::IdTitleList pairs;
  pairs.reserve(idList.size());
  for (size_t i = 0; i < idList.size(); ++i) pairs.emplace_back(std::move(idList[i]), std::move(titleList[i]));
  return pairs;
}

std::vector<SystemLogEvents::RestApi::ConnectionStatistics> SqlBasedConnectionsStatisticsExtractor::Extract() {
  std::vector<SystemLogEvents::RestApi::ConnectionStatistics> result;
  // The records stay in memory until the last row is read; if a later row throws, the vector goes
  // with it and the caller gets no partial result.
  ExtractEach([&result](SystemLogEvents::RestApi::ConnectionStatistics&& record) { result.push_back(std::move(record)); });
  return result;
}

void SqlBasedConnectionsStatisticsExtractor::ExtractEach(
    const std::function<void(SystemLogEvents::RestApi::ConnectionStatistics&&)>& each) {
  // The set is local, so the defaults the query function fills in do not reach the stored filters.
  // The statement binds its fields by reference, so the set has to live until the last row is
  // read.
  Sql::ConnectionStatisticsParameters parameters(session_);
  if (start_) parameters.SetIntervalStart(*start_);
  if (end_) parameters.SetIntervalEnd(*end_);
  if (connectionTitle_) parameters.SetConnectionTitlePattern(*connectionTitle_);
  if (abonentTitle_) parameters.SetAbonentTitlePattern(*abonentTitle_);
  if (deviceId_) parameters.SetDeviceIdPattern(*deviceId_);
  if (userCreated_) parameters.SetUserCreatedPattern(*userCreated_);
  if (userDeleted_) parameters.SetUserDeletedPattern(*userDeleted_);
  if (commutation_) parameters.SetCommutation(*commutation_);

  Sql::ForEachRow(session_, Sql::QueryConnectionStatistics(parameters), [&each](const soci::row& row) {
    Sql::ConnectionStatisticsRow record = Sql::ReadConnectionStatisticsRow(row);
    SystemLogEvents::RestApi::ConnectionStatistics statistics;
    statistics.ConnectionId = std::move(record.ConnectionId);
    statistics.CommutationType = record.CommutationType;
    statistics.CreationTime = record.CreationTime;
    statistics.CreationAuthor = std::move(record.CreationAuthor);
    if (record.DeletionTime) statistics.DeletionTime = record.DeletionTime;
    if (record.DeletionAuthor) statistics.DeletionAuthor = std::move(record.DeletionAuthor);
    statistics.ExistenceTimeS = record.ExistenceTimeS;
    statistics.IntervalExistenceTimeS = record.IntervalExistenceTimeS;
    statistics.ActiveTimeS = record.ActiveTimeS;
    statistics.IsBlocked = record.Blocked;
    // The query aggregates ids and titles in the same order, by abonent tag and then device tag,
    // which is what pairing by position relies on.
    statistics.ReplicationMasters = ParseAbonentInfo(record.ReplicationMasterIds, record.ReplicationMasterTitles);
    statistics.Abonents = ParseAbonentInfo(record.AbonentIds, record.AbonentTitles);
    each(std::move(statistics));
  });
}

namespace Sql {
namespace {

// A duration column in whole seconds, the fraction dropped. A negative
// duration counts as 0: open periods end at the database's now, so an
// interval that begins after it (or a record dated in the future) makes
// them negative, and that is no reason to fail the whole report.
uint64_t Seconds(const soci::row& row, size_t column) {
  const double seconds = row.get<double>(column);
  // The negated comparison also catches NaN; converting NaN or a negative double to an unsigned
  // integer is undefined. So 59.9 becomes 59, while 0.4 and -3.5 both become 0.
  if (!(seconds > 0)) return 0;
  return static_cast<uint64_t>(seconds);
}

// The result is an int because the messages below print it with %d.
int IsPresent(const soci::row& row, size_t column) { return row.get_indicator(column) == soci::i_null ? 0 : 1; }

}  // namespace

ConnectionStatisticsRow ReadConnectionStatisticsRow(const soci::row& row) {
  // Runs before any value is read, so an unexpected NULL is reported with its column number,
  // counted from 0, and not as a general type mismatch from the catch blocks below.
  for (size_t column = 0; column < kConnectionStatisticsColumns; ++column) {
    switch (column) {
      // These six columns may be NULL: the connection has no abonents, no replication master, or
      // has not been deleted.
      case kAbonents:
      case kDeletionAuthor:
      case kDeletionDatetime:
      case kAbonentTitles:
      case kReplicationMasters:
      case kReplicationMastersTitles:
        continue;
      default:
        // The remaining columns are expected in every row: the query takes a connection only if it
        // has title, author, commutation and lifetime records, and gives activity and block state
        // a fallback value.
        if (row.get_indicator(column) != soci::i_ok) {
          throw RowCastException(cmn::FormatW(L"Row %d is not fetched correctly", static_cast<int>(column)));
        }
    }
  }
  ConnectionStatisticsRow record;
  try {
    record.ConnectionId = Text(row, kConn);
    record.ConnectionTitle = Text(row, kConnTitle);
    record.ActiveTimeS = Seconds(row, kActivityTimeSeconds);
    record.AbonentIds = OptionalText(row, kAbonents).value_or(std::wstring());
    record.Blocked = row.get<int>(kIsBlocked) != 0;
    const std::wstring commutation = Text(row, kCommutationType);
    // Uses the name table that SetCommutationType takes its filter text from, so the database has
    // to spell the names as that table does. An unknown name fails the extraction instead of
    // leaving the record's default, Admin.
    const auto type = VastrelCommon::NameTableOf(VastrelCommon::IntercomCommutationType{}).FindValue(commutation);
    if (!type) throw RowCastException(cmn::FormatW(L"Unrecognized commutation type: %ls", commutation));
    record.CommutationType = *type;
    record.CreationAuthor = Text(row, kAuthor);
    record.CreationTime = Time(row, kCreationDatetime);
    // Author and time describe one event. A connection that still exists gives 0 and 0 and passes;
    // a deletion recorded without an author gives 0 and 1 and throws.
    const int authorPresent = IsPresent(row, kDeletionAuthor);
    const int timePresent = IsPresent(row, kDeletionDatetime);
    if (authorPresent != timePresent) {
      throw RowCastException(cmn::FormatW(
          L"Deletion author and datetime should either presented both or miss at all. Author: %d, timestamp: %d",
          authorPresent, timePresent));
    }
    record.DeletionAuthor = OptionalText(row, kDeletionAuthor);
    if (timePresent) record.DeletionTime = Time(row, kDeletionDatetime);
    record.ExistenceTimeS = Seconds(row, kLifetimeS);
    record.IntervalExistenceTimeS = Seconds(row, kIntervalLifetimeS);
    // With no abonents both columns are NULL, both texts stay empty, and ParseAbonentInfo makes an
    // empty list of them.
    const int idsPresent = IsPresent(row, kAbonents);
    const int titlesPresent = IsPresent(row, kAbonentTitles);
    if (idsPresent != titlesPresent) {
      throw RowCastException(cmn::FormatW(
          L"Connection: %ls. Abonents ids and titles should come together or not appear at all. Ids: %d, titles: %d",
          record.ConnectionId, idsPresent, titlesPresent));
    }
    record.AbonentTitles = OptionalText(row, kAbonentTitles).value_or(std::wstring());
    const int mastersPresent = IsPresent(row, kReplicationMasters);
    const int masterTitlesPresent = IsPresent(row, kReplicationMastersTitles);
    if (mastersPresent != masterTitlesPresent) {
      throw RowCastException(cmn::FormatW(
          L"Connection: %ls. Replication masters ids and title should come together or not appear at all. Ids: %d, "
          L"title: %d",
          record.ConnectionId, mastersPresent, masterTitlesPresent));
    }
    record.ReplicationMasterIds = OptionalText(row, kReplicationMasters).value_or(std::wstring());
    record.ReplicationMasterTitles = OptionalText(row, kReplicationMastersTitles).value_or(std::wstring());
  } catch (const soci::soci_error&) {
    // SOCI reports a failed read as soci_error or as std::bad_cast, the latter when the column's
    // type is not the one asked for; both leave here as RowCastException, without their original
    // message.
    throw RowCastException(L"Data type mismatch between row struct and database result");
  } catch (const std::bad_cast&) {
    throw RowCastException(L"Date type mismatch between row struct abd database result");
  }
  return record;
}

}  // namespace Sql
}  // namespace DbService
