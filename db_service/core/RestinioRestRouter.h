#pragma once
// DbService::RestApi::RestinioRestRouter: the router of dbsvc, five GET
// routes ("/api/version", "/statistics", "/logs", "/audit_logs",
// "/system_logs") and a bare 404 for everything else. A data route reads
// its parameters from the request header fields (never from the query
// string or the body), checks them (422 with a JSON error body), opens a
// database session of its own for the request (503 when it cannot), runs
// its query and replies 200 with the JSON of the query's writer.
//
// A parameter value that is not well-formed UTF-8, or whose text holds a
// NUL or a lone surrogate (a JSON escape in a list), is refused with 422
// "Invalid text in request header field": decoded leniently it would reach
// the database cut short or be refused there. A database error of a query
// is answered 500 with the database's own message as detail; the whole
// error text, statement and bound values included, goes to the debug log
// only. A query that runs out of its time (Config.h), is cut off at stop or
// loses its connection is answered 503, and so is a connection that cannot
// be opened; the client's title then names no server address.
//
// Also here: the filter records of the four data routes, the reading of
// interval bounds, and the fetch functions that run one query on a new
// session.
//
// Thread affinity: built by the REST controller on the brain thread,
// handed to the HTTP server, read by its threads without a lock: the
// version route runs on the I/O threads, the four data routes on the
// server's request workers, so that a database that hangs holds no I/O
// thread (each waits at most the record's connect time-out for its
// connection). Each request has its own filter, session and result.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "db_service/core/DatabaseContext.h"
#include "db_service/core/LogsQuery.h"
#include "db_service/core/WebRouter.h"
#include "vastrel_common/json/EnumNames.h"
#include "vastrel_common/rest_api/AuditEvents.h"
#include "vastrel_common/rest_api/ConnectionStatistics.h"
#include "vastrel_common/rest_api/LogEvents.h"
#include "vastrel_common/rest_api/SystemLogs.h"

namespace soci {
class session;
}

namespace JSON {
class Utf8Writer;
}

namespace DbService::RestApi {

struct LogsFilter {
  std::optional<UnpackedValue> IntervalStart;
  std::optional<UnpackedValue> IntervalEnd;
  std::optional<std::wstring> AbonentTitlePattern;
  std::optional<std::wstring> DeviceIdPattern;
  std::optional<std::wstring> ConnectionIdPattern;
  std::optional<std::wstring> ConnectionTitlePattern;
  std::optional<std::vector<RestApi::SlotPattern>> SlotPattern;
  std::optional<std::vector<std::wstring>> VariableTypes;
  std::optional<bool> DoRequestInternalEvents;

  // The slot words of the patterns, empty words dropped; absent when there
  // is no pattern or no word.
  std::optional<std::vector<std::wstring>> SlotTexts() const;
};

struct AuditLogsFilter {
  std::optional<UnpackedValue> IntervalStart;
  std::optional<UnpackedValue> IntervalEnd;
  std::optional<std::wstring> AuthorNamePattern;
  std::optional<std::wstring> WorkstationIdPattern;
  std::optional<std::wstring> TaggedUserPattern;
  std::optional<std::vector<std::wstring>> ActionTypesPattern;
};

struct ConnectionStatisticsFilter {
  std::optional<UnpackedValue> StatisticsIntervalStart;
  std::optional<UnpackedValue> StatisticsIntervalEnd;
  std::optional<std::wstring> ConnectionTitlePattern;
  std::optional<std::wstring> AbonentTitlePattern;
  std::optional<std::wstring> DeviceIdPattern;
  std::optional<std::wstring> UserCreatedPattern;
  std::optional<std::wstring> UserDeletedPattern;
  std::optional<VastrelCommon::IntercomCommutationType> CommutationType;
};

struct SystemLogsFilter {
  std::optional<UnpackedValue> IntervalStart;
  std::optional<UnpackedValue> IntervalEnd;
};

// "YYYY-MM-DD hh:mm:ss" or "YYYY-MM-DD hh:mm:ss.mmm" (".000" added to a
// shorter text); an absent or empty value is no bound. A malformed value,
// or one in the right form that names no date and time of the calendar
// (2025-02-30, month 13, year 0), raises ServiceException 422 "Cannot
// parse interval bound" naming the field, rather than silently widening
// the query or failing in the database.
std::optional<UnpackedValue> ParseIntervalBound(const std::optional<std::wstring>& value, const std::string& field);

// A new session on the context's database; a database error raises
// ServiceException 503 with SOCI's message and libpq's reason as title
// (the full text, which names the server's address and port, goes to the
// debug log only), anything else 503 "Unhandled exception during
// connection to database"; once the service stops, 503 "Service is
// stopping" without a connection.
std::unique_ptr<soci::session> OpenSession(const DatabaseContext& context);

// Each fetch runs its query on a new session and calls `each` with every
// record as its row is read, so that a reply of many records is written as
// they come and never held twice. `client` is the request's connection,
// when known: the query is cancelled when it ends (ConnectionWork's
// closing hooks), and the request answered 503 "The client has gone".
void FetchLogs(const DatabaseContext& context, const LogsFilter& filter,
               const std::function<void(SystemLogEvents::RestApi::LogEvent&&)>& each,
               std::shared_ptr<Web::Restinio::ConnectionWork> client = nullptr);
void FetchAuditLogs(const DatabaseContext& context, const AuditLogsFilter& filter,
                    const std::function<void(SystemLogEvents::RestApi::AuditEvent&&)>& each,
                    std::shared_ptr<Web::Restinio::ConnectionWork> client = nullptr);
void FetchConnectionStatistics(const DatabaseContext& context, const ConnectionStatisticsFilter& filter,
                               const std::function<void(SystemLogEvents::RestApi::ConnectionStatistics&&)>& each,
                               std::shared_ptr<Web::Restinio::ConnectionWork> client = nullptr);
// Returns the additional messages of the reply.
std::vector<SystemLogEvents::RestApi::AdditionalMessageVariant> FetchSystemLogs(
    const DatabaseContext& context, const SystemLogsFilter& filter,
    const std::function<void(SystemLogEvents::RestApi::SystemLogEvent&&)>& each,
    std::shared_ptr<Web::Restinio::ConnectionWork> client = nullptr);

class RestinioRestRouter : public Web::Restinio::Router {
 public:
  // The context outlives the router.
  explicit RestinioRestRouter(const DatabaseContext& context);
  ~RestinioRestRouter() override = default;

 private:
  restinio::request_handling_status_t HandleVersion(const restinio::request_handle_t& request) const;
  restinio::request_handling_status_t HandleStatistics(const restinio::request_handle_t& request) const;
  restinio::request_handling_status_t HandleLogs(const restinio::request_handle_t& request) const;
  restinio::request_handling_status_t HandleAuditLogs(const restinio::request_handle_t& request) const;
  restinio::request_handling_status_t HandleSystemLogs(const restinio::request_handle_t& request) const;
  restinio::request_handling_status_t HandleNotFound(const restinio::request_handle_t& request) const;
  // The budget's share of a reply about to be written into `writer`, which
  // holds the text's first chunk and the rows being read; 503 "Too many
  // replies being sent" before any session when they do not fit.
  Web::Restinio::ReplyBudget BeginBuilding(const JSON::Utf8Writer& writer) const;
  // Replies 200 with the text of `writer`, piece by piece; what `budget`
  // held passes to the reply.
  restinio::request_handling_status_t ReplyWritten(const restinio::request_handle_t& request,
                                                   JSON::Utf8Writer& writer, Web::Restinio::ReplyBudget budget) const;

  const DatabaseContext& context_;
};

}  // namespace DbService::RestApi
