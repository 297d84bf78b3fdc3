#include "db_service/core/RestinioRestRouter.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include <chrono>
#include <string_view>
#include <type_traits>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "db_service/core/AuditLogsQuery.h"
#include "db_service/core/ClientConnections.h"
#include "db_service/core/ConnectionStatisticsExtractor.h"
#include "db_service/core/ProcessMemory.h"
#include "db_service/core/SqlRows.h"
#include "db_service/core/SystemLogsQuery.h"
#include "diag/Environment.h"
#include "json/JsonArrayReaders.h"
#include "json/JsonParser.h"
#include "json/JsonUtf8Writer.h"
#include "json/JsonValue.h"

namespace DbService::RestApi {
namespace {

using Web::Restinio::FindHeaderField;
using Web::Restinio::ServiceException;

constexpr int32_t kUnprocessable = 422;
constexpr int32_t kUnavailable = 503;

constexpr char kInvalidText[] = "Invalid text in request header field";
constexpr char kStopping[] = "Service is stopping";
constexpr char kTimedOut[] = "Database query timed out";
constexpr char kConnectionLost[] = "Database connection lost";
constexpr char kClientGone[] = "The client has gone";

// A text that reaches the database as a bound parameter: a NUL would end it
// there early, and a shorter pattern matches more. A lone surrogate (a JSON
// escape such as "\ud800" without its pair) has no UTF-8 form, and the
// database would refuse the whole query.
void CheckParameterText(const std::string& name, const std::wstring& text) {
  if (text.find(L'\0') != std::wstring::npos) {
    throw ServiceException(kInvalidText, kUnprocessable, name + ": NUL character");
  }
  for (const wchar_t c : text) {
    const auto code = static_cast<uint32_t>(c);
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      throw ServiceException(kInvalidText, kUnprocessable, name + ": lone surrogate or no Unicode character");
    }
  }
}

// A request parameter's value, decoded. Only well-formed UTF-8 is decoded:
// the lenient decoding would turn an over-long NUL (C0 80) into a NUL, which
// cuts the bound pattern short and widens the filter.
std::optional<std::wstring> ReadParameter(const restinio::request_handle_t& request, const std::string& name) {
  const std::optional<std::string_view> raw = FindHeaderField(request, name);
  if (!raw) return std::nullopt;
  if (!cmn::IsWellFormedUtf8(*raw)) throw ServiceException(kInvalidText, kUnprocessable, name + ": invalid UTF-8");
  std::wstring text = cmn::Utf8ToWide(*raw);
  CheckParameterText(name, text);
  return text;
}

// The first line of a database error: the server's own message, without the
// statement text and the bound values that SOCI adds after it.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void WriteFailure(const std::string& text) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  if (const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog()) {
    log->WriteLevel(std::string_view(text), 0);
  }
}

// The database cancelled the statement: its statement_timeout passed, or
// the service asked it to (query_canceled).
bool IsCancelledByDatabase(const soci::soci_error& error) {
  const auto* postgresql = dynamic_cast<const soci::postgresql_soci_error*>(&error);
  return postgresql != nullptr && postgresql->sqlstate() == "57014";
}

bool IsConnectionLost(soci::session& session) {
  auto* backend = dynamic_cast<soci::postgresql_session_backend*>(session.get_backend());
  return backend == nullptr || backend->conn_ == nullptr || PQstatus(backend->conn_) == CONNECTION_BAD;
}

std::unique_ptr<RunningQueries::Scope> EnterQuery(const DatabaseContext& context, soci::session& session) {
  if (!context.Queries) return nullptr;
  const int64_t bound = context.Config ? context.Config->DatabaseParameters.QueryBoundMs() : 0;
  return context.Queries->Enter(session, std::chrono::milliseconds(bound));
}

// The request's read-only transaction, with the statement bound (the
// configuration's statement_timeout) set for it alone: a SET LOCAL ends
// with the transaction, so the bound never stays on a database session
// that a pooler in front of the database (PgBouncer) hands to another
// client afterwards, whatever its pool mode. Not a server option in the
// connection string either: PgBouncer refuses those.
void BeginBoundedTransaction(const DatabaseContext& context, soci::session& session) {
  session << "BEGIN READ ONLY";
  const int64_t ms = context.Config ? context.Config->DatabaseParameters.StatementTimeoutMs() : 0;
  if (ms > 0) session << "SET LOCAL statement_timeout = " + std::to_string(ms);
}

// While a query runs: the end of its request's connection cancels it, also
// one that ends while the connection is still open (the client reset it at
// its pipelining limit: ClientConnections::CheckGoneClients).
class CancelWhenClientGoes {
 public:
  CancelWhenClientGoes(const RunningQueries::Scope* running, std::shared_ptr<Web::Restinio::ConnectionWork> client)
      : client_(running != nullptr ? std::move(client) : nullptr) {
    if (client_) hook_ = client_->AddClosingHook(running->Canceller());
  }
  ~CancelWhenClientGoes() {
    if (client_) client_->RemoveClosingHook(hook_);
  }
  CancelWhenClientGoes(const CancelWhenClientGoes&) = delete;
  CancelWhenClientGoes& operator=(const CancelWhenClientGoes&) = delete;

 private:
  const std::shared_ptr<Web::Restinio::ConnectionWork> client_;
  uint64_t hook_ = 0;
};

// Runs a query's work in the request's read-only transaction on its
// session, registered with the context's running queries (the transaction
// and its bound are begun under the same registration, so a database that
// hangs there is given up too) and cancelled when `client`, the request's
// connection, ends. A database error keeps its whole text, statement and
// bound values included, in the debug log; a query cancelled on purpose
// (at stop, or for a client that has gone) writes one line instead. A query
// that ran out of time, was cancelled or lost its connection is answered
// 503; any other failure 500 with only the database's message. A failed
// transaction is not ended here: it goes with its session, which the
// request closes.
template <class Work>
auto RunQuery(const DatabaseContext& context, soci::session& session,
              std::shared_ptr<Web::Restinio::ConnectionWork> client, Work&& work) -> decltype(work()) {
  const std::unique_ptr<RunningQueries::Scope> running = EnterQuery(context, session);
  const CancelWhenClientGoes cancelWhenClientGoes(running.get(), std::move(client));
  try {
    BeginBoundedTransaction(context, session);
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      session << "COMMIT";
    } else {
      auto result = work();
      session << "COMMIT";
      return result;
    }
  } catch (const soci::soci_error& e) {
    const RunningQueries::Cut cut = running ? running->WasCut() : RunningQueries::Cut::kNone;
    if (cut == RunningQueries::Cut::kStopping) {
      WriteFailure("Database query cancelled: the service is stopping");
      throw ServiceException(kStopping, kUnavailable, std::string());
    }
    if (cut == RunningQueries::Cut::kClientGone) {
      WriteFailure("Database query cancelled: the client has gone");
      throw ServiceException(kClientGone, kUnavailable, std::string());
    }
    WriteFailure(std::string("Database query failed: ") + e.what());
    if (cut == RunningQueries::Cut::kTimedOut || IsCancelledByDatabase(e)) {
      throw ServiceException(kTimedOut, kUnavailable, std::string());
    }
    if (IsConnectionLost(session)) throw ServiceException(kConnectionLost, kUnavailable, std::string());
    throw std::runtime_error(FirstLine(e.get_error_message()));
  }
}

// The client's title of a failed connection: SOCI's message and libpq's
// reason, without the server's address and port that libpq names ("connection
// to server at "host", port 5432 failed: Connection refused"); those stay in
// the debug log.
std::string ConnectFailureTitle(const std::string& message) {
  std::string title = FirstLine(message);
  while (!title.empty() && (title.back() == '.' || title.back() == ' ')) title.pop_back();
  constexpr std::string_view kFailed = "failed: ";
  const size_t failed = message.find(kFailed);
  if (failed != std::string::npos) {
    std::string reason = FirstLine(message.substr(failed + kFailed.size()));
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
    if (!reason.empty()) title += ": " + reason;
  }
  return title;
}

// A date and time the database can read: years 1 to 9999 (the form has
// four digits; PostgreSQL has no year 0), a day that its month has, and a
// time of day. The form's check tests only digits and separators.
bool IsCalendarTime(const UnpackedValue& value) {
  static constexpr uint16_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (value.year < 1 || value.month < 1 || value.month > 12 || value.day < 1) return false;
  const bool leap = (value.year % 4 == 0 && value.year % 100 != 0) || value.year % 400 == 0;
  const uint16_t days = kDays[value.month - 1] + (value.month == 2 && leap ? 1 : 0);
  return value.day <= days && value.hour < 24 && value.minute < 60 && value.second < 60 && value.milliseconds < 1000;
}

bool IsRestServerLogEnabled() {
  cmn::SharedInstance<EnvironmentCommon> environment;
  const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
  return log && log->IsLogEnabled(L"RestServer");
}

// A header field that must hold JSON; absent stays absent, text that is not
// JSON fails with `title`.
std::optional<JSON::Value> ReadJsonField(const restinio::request_handle_t& request, const std::string& name,
                                         const char* title) {
  const std::optional<std::wstring> text = ReadParameter(request, name);
  if (!text) return std::nullopt;
  JSON::Value value;
  if (!JSON::Parse(*text, value)) throw ServiceException(std::string(title), kUnprocessable, std::string());
  return value;
}

std::optional<std::vector<std::wstring>> ReadTextList(const restinio::request_handle_t& request,
                                                      const std::string& name, const char* title) {
  const std::optional<JSON::Value> value = ReadJsonField(request, name, title);
  if (!value) return std::nullopt;
  std::vector<std::wstring> list;
  JSON::ReadStringArray(*value, list);
  for (const std::wstring& text : list) CheckParameterText(name, text);
  return list;
}

bool ReadSlotPattern(SlotPattern& pattern, const JSON::Value& element) {
  if (!element.IsObject()) return false;
  if (const JSON::Value* freeChannel = element.FindItem(L"FreeChannelSlotType")) {
    if (!freeChannel->IsString()) return false;
    pattern.FreeChannelSlotType =
        VastrelCommon::NameTableOf(VastrelCommon::FreeChannelSlotType{}).FindValue(freeChannel->AsWString());
    return true;
  }
  if (const JSON::Value* button = element.FindItem(L"Button")) {
    SlotButton slotButton;
    slotButton.DeviceType = Vastrel::Core::StrToDeviceType(button->Get<std::wstring>(L"DeviceType", std::wstring()));
    slotButton.Page = button->Get<int32_t>(L"Page", 0);
    slotButton.ButtonNumber = button->Get<int32_t>(L"ButtonNumber", 0);
    pattern.Button = slotButton;
    return true;
  }
  return false;
}

void CheckSlotPattern(const SlotPattern& pattern) {
  if (pattern.FreeChannelSlotType) return;
  if (!pattern.Button) throw ServiceException("Slot pattern: button without value", kUnprocessable, std::string());
  const SlotButton& button = *pattern.Button;
  if (!Vastrel::Core::IsKv5xxDeviceType(button.DeviceType)) {
    throw ServiceException("Slot pattern: slot is configured for device without slots", kUnprocessable, std::string());
  }
  const uint32_t buttons = ButtonCount(button.DeviceType);
  if (buttons < static_cast<uint32_t>(button.ButtonNumber)) {
    throw ServiceException(cmn::FormatW(L"Slot pattern: device of type %ls has %d buttons, selected button: %d",
                                        Vastrel::Core::DeviceTypeToStr(button.DeviceType), static_cast<int>(buttons),
                                        static_cast<int>(button.ButtonNumber)),
                           kUnprocessable, std::wstring());
  }
}

// Room for the rows of the batch that a query's cursor gives at a time
// (Sql::ForEachRow) while they are read and written into the reply: 2 KiB a
// row, several times what a row of the event store takes.
constexpr uint64_t kRowsReserve = Sql::kCursorBatchRows * 2048;

// What a reply whose text is being written into `writer` holds: the chunks
// of its text (the one being filled whole) and the rows being read.
uint64_t HeldWhileBuilt(const JSON::Utf8Writer& writer) {
  constexpr uint64_t kChunk = JSON::Utf8Writer::kChunkSize;
  return (writer.Size() / kChunk + 1) * kChunk + kRowsReserve;
}

// Writes each record into the reply's text and holds what the text takes
// of the replies' budget; the first record that does not fit ends the
// request with 503 (ReplyBudget::Hold).
template <class Record>
std::function<void(Record&&)> WriteEach(JSON::Utf8Writer& writer, Web::Restinio::ReplyBudget& budget) {
  return [&writer, &budget](Record&& record) {
    record.Write(writer);
    budget.Hold(HeldWhileBuilt(writer));
  };
}

}  // namespace

std::optional<std::vector<std::wstring>> LogsFilter::SlotTexts() const {
  if (!SlotPattern) return std::nullopt;
  std::vector<std::wstring> texts;
  for (const RestApi::SlotPattern& pattern : *SlotPattern) {
    std::wstring text = RestApi::SlotPattern::ToSlotText(pattern);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  if (texts.empty()) return std::nullopt;
  return texts;
}

std::optional<UnpackedValue> ParseIntervalBound(const std::optional<std::wstring>& value, const std::string& field) {
  if (!value || value->empty()) return std::nullopt;
  std::wstring text = *value;
  if (text.size() < 23) text += L".000";
  UnpackedValue bound;
  // The parser reads the first 23 characters only: what follows them (the
  // microseconds that Python's str(datetime) writes, say) is ignored.
  if (!bound.ParseDateTime(text.c_str(), L'-', L':')) {
    throw ServiceException(L"Cannot parse interval bound", kUnprocessable,
                           cmn::Utf8ToWide(field) + L": '" + *value + L"' is not YYYY-MM-DD hh:mm:ss[.mmm]");
  }
  if (!IsCalendarTime(bound)) {
    throw ServiceException(L"Cannot parse interval bound", kUnprocessable,
                           cmn::Utf8ToWide(field) + L": '" + *value + L"' is no date and time of the calendar");
  }
  bound.dayOfWeek = 0;
  return bound;
}

std::unique_ptr<soci::session> OpenSession(const DatabaseContext& context) {
  // A request that a worker takes up while the service stops opens nothing.
  if (context.Queries && context.Queries->Stopping()) {
    throw ServiceException(kStopping, kUnavailable, std::string());
  }
  try {
    return std::make_unique<soci::session>(*soci::factory_postgresql(), context.ConnectionString);
  } catch (const soci::soci_error& e) {
    WriteFailure(std::string("Database connection failed: ") + e.what());
    throw ServiceException(ConnectFailureTitle(e.get_error_message()), kUnavailable, std::string());
  } catch (...) {
    throw ServiceException("Unhandled exception during connection to database", kUnavailable, std::string());
  }
}

void FetchLogs(const DatabaseContext& context, const LogsFilter& filter,
               const std::function<void(SystemLogEvents::RestApi::LogEvent&&)>& each,
               std::shared_ptr<Web::Restinio::ConnectionWork> client) {
  const std::unique_ptr<soci::session> session = OpenSession(context);
  Sql::LogsParameters parameters(*session);
  parameters.SetIntervalStart(filter.IntervalStart);
  parameters.SetIntervalEnd(filter.IntervalEnd);
  parameters.SetAbonentTitlePattern(filter.AbonentTitlePattern);
  parameters.SetDeviceIdPattern(filter.DeviceIdPattern);
  parameters.SetConnectionIdPattern(filter.ConnectionIdPattern);
  parameters.SetConnectionTitlePattern(filter.ConnectionTitlePattern);
  parameters.SetSlots(filter.SlotTexts());
  parameters.SetVariableTypes(filter.VariableTypes);
  parameters.SetInternalEvents(filter.DoRequestInternalEvents);
  RunQuery(context, *session, std::move(client), [&] { Sql::ForEachLogRecord(parameters, each); });
}

void FetchAuditLogs(const DatabaseContext& context, const AuditLogsFilter& filter,
                    const std::function<void(SystemLogEvents::RestApi::AuditEvent&&)>& each,
                    std::shared_ptr<Web::Restinio::ConnectionWork> client) {
  const std::unique_ptr<soci::session> session = OpenSession(context);
  Sql::AuditLogsParameters parameters(*session);
  parameters.SetIntervalStart(filter.IntervalStart);
  parameters.SetIntervalEnd(filter.IntervalEnd);
  parameters.SetAuthorNamePattern(filter.AuthorNamePattern);
  parameters.SetWorkstationPattern(filter.WorkstationIdPattern);
  parameters.SetTaggedUserPattern(filter.TaggedUserPattern);
  parameters.SetActionTypes(filter.ActionTypesPattern);
  RunQuery(context, *session, std::move(client), [&] { Sql::ForEachAuditLogRecord(parameters, each); });
}

void FetchConnectionStatistics(const DatabaseContext& context, const ConnectionStatisticsFilter& filter,
                               const std::function<void(SystemLogEvents::RestApi::ConnectionStatistics&&)>& each,
                               std::shared_ptr<Web::Restinio::ConnectionWork> client) {
  const std::unique_ptr<soci::session> session = OpenSession(context);
  SqlBasedConnectionsStatisticsExtractor extractor(*session);
  extractor.SetIntervalStart(filter.StatisticsIntervalStart);
  extractor.SetIntervalEnd(filter.StatisticsIntervalEnd);
  extractor.SetConnectionTitlePattern(filter.ConnectionTitlePattern);
  extractor.SetAbonentTitlePattern(filter.AbonentTitlePattern);
  extractor.SetDeviceIdPattern(filter.DeviceIdPattern);
  extractor.SetUserCreatedPattern(filter.UserCreatedPattern);
  extractor.SetUserDeletedPattern(filter.UserDeletedPattern);
  extractor.SetCommutationType(filter.CommutationType);
  RunQuery(context, *session, std::move(client), [&] { extractor.ExtractEach(each); });
}

std::vector<SystemLogEvents::RestApi::AdditionalMessageVariant> FetchSystemLogs(
    const DatabaseContext& context, const SystemLogsFilter& filter,
    const std::function<void(SystemLogEvents::RestApi::SystemLogEvent&&)>& each,
    std::shared_ptr<Web::Restinio::ConnectionWork> client) {
  const std::unique_ptr<soci::session> session = OpenSession(context);
  Sql::SystemLogsQuery query(context.Config->SystemLogConfig.RowsLimit, *session);
  query.SetIntervalStart(filter.IntervalStart);
  query.SetIntervalEnd(filter.IntervalEnd);
  return RunQuery(context, *session, std::move(client), [&] { return Sql::ForEachSystemLogRecord(query, each); });
}

RestinioRestRouter::RestinioRestRouter(const DatabaseContext& context)
    : Router(IsRestServerLogEnabled()), context_(context) {
  SetNonMatchedHandler([this](const restinio::request_handle_t& request) { return HandleNotFound(request); });
  const auto route = [this](const char* path,
                            restinio::request_handling_status_t (RestinioRestRouter::*handler)(
                                const restinio::request_handle_t&) const,
                            RouteThread thread) {
    AddRoute(
        restinio::http_method_get(), path,
        [this, handler](const restinio::request_handle_t& request, restinio::router::route_params_t&) {
          return (this->*handler)(request);
        },
        thread);
  };
  // The data routes wait on the database: they run on the request workers,
  // so that the version route never waits behind them.
  route("/api/version", &RestinioRestRouter::HandleVersion, RouteThread::kIoThread);
  route("/statistics", &RestinioRestRouter::HandleStatistics, RouteThread::kWorker);
  route("/logs", &RestinioRestRouter::HandleLogs, RouteThread::kWorker);
  route("/audit_logs", &RestinioRestRouter::HandleAuditLogs, RouteThread::kWorker);
  route("/system_logs", &RestinioRestRouter::HandleSystemLogs, RouteThread::kWorker);
}

restinio::request_handling_status_t RestinioRestRouter::HandleVersion(const restinio::request_handle_t& request) const {
  return Reply(request, 200, std::wstring(L"1.0.0.0"));
}

restinio::request_handling_status_t RestinioRestRouter::HandleStatistics(
    const restinio::request_handle_t& request) const {
  ConnectionStatisticsFilter filter;
  filter.ConnectionTitlePattern = ReadParameter(request, "ConnectionTitlePattern");
  filter.AbonentTitlePattern = ReadParameter(request, "AbonentTitlePattern");
  filter.DeviceIdPattern = ReadParameter(request, "DeviceIdPattern");
  filter.UserCreatedPattern = ReadParameter(request, "UserCreatedPattern");
  filter.UserDeletedPattern = ReadParameter(request, "UserDeletedPattern");
  if (const std::optional<std::wstring> name = ReadParameter(request, "CommutationType")) {
    filter.CommutationType =
        VastrelCommon::NameTableOf(VastrelCommon::IntercomCommutationType{}).FindValue(*name);
  }
  filter.StatisticsIntervalStart =
      ParseIntervalBound(ReadParameter(request, "StatisticsIntervalStart"), "StatisticsIntervalStart");
  filter.StatisticsIntervalEnd =
      ParseIntervalBound(ReadParameter(request, "StatisticsIntervalEnd"), "StatisticsIntervalEnd");
  JSON::Utf8Writer writer;
  Web::Restinio::ReplyBudget budget = BeginBuilding(writer);
  SystemLogEvents::RestApi::ListReply reply(writer, "ConnectionStatistics");
  FetchConnectionStatistics(context_, filter,
                            WriteEach<SystemLogEvents::RestApi::ConnectionStatistics>(writer, budget),
                            ConnectionOf(request));
  reply.Finish();
  return ReplyWritten(request, writer, std::move(budget));
}

restinio::request_handling_status_t RestinioRestRouter::HandleLogs(const restinio::request_handle_t& request) const {
  LogsFilter filter;
  filter.AbonentTitlePattern = ReadParameter(request, "AbonentTitlePattern");
  filter.DeviceIdPattern = ReadParameter(request, "DeviceIdPattern");
  filter.ConnectionIdPattern = ReadParameter(request, "ConnectionIdPattern");
  filter.ConnectionTitlePattern = ReadParameter(request, "ConnectionTitlePattern");
  if (const std::optional<JSON::Value> slots = ReadJsonField(request, "SlotPattern", "Cannot parse slot pattern")) {
    std::vector<SlotPattern> patterns;
    if (!JSON::ReadRecordArray(*slots, patterns, ReadSlotPattern)) {
      throw ServiceException("Cannot parse slot pattern", kUnprocessable, std::string());
    }
    filter.SlotPattern = std::move(patterns);
  }
  filter.VariableTypes = ReadTextList(request, "VariableTypes", "Cannot parse variable types");
  filter.IntervalStart = ParseIntervalBound(ReadParameter(request, "IntervalStart"), "IntervalStart");
  filter.IntervalEnd = ParseIntervalBound(ReadParameter(request, "IntervalEnd"), "IntervalEnd");
  if (const std::optional<JSON::Value> internal =
          ReadJsonField(request, "DoRequestInternalEvents", "Cannot parse JSON value")) {
    filter.DoRequestInternalEvents = internal->AsBool();
  }
  if (filter.SlotPattern) {
    for (const SlotPattern& pattern : *filter.SlotPattern) CheckSlotPattern(pattern);
  }
  JSON::Utf8Writer writer;
  Web::Restinio::ReplyBudget budget = BeginBuilding(writer);
  SystemLogEvents::RestApi::ListReply reply(writer, "Logs");
  FetchLogs(context_, filter, WriteEach<SystemLogEvents::RestApi::LogEvent>(writer, budget), ConnectionOf(request));
  reply.Finish();
  return ReplyWritten(request, writer, std::move(budget));
}

restinio::request_handling_status_t RestinioRestRouter::HandleAuditLogs(
    const restinio::request_handle_t& request) const {
  AuditLogsFilter filter;
  filter.AuthorNamePattern = ReadParameter(request, "AuthorNamePattern");
  filter.WorkstationIdPattern = ReadParameter(request, "WorkstationIdPattern");
  filter.TaggedUserPattern = ReadParameter(request, "TaggedUserPattern");
  filter.ActionTypesPattern = ReadTextList(request, "ActionTypesPattern", "Cannot parse actions types");
  filter.IntervalStart = ParseIntervalBound(ReadParameter(request, "IntervalStart"), "IntervalStart");
  filter.IntervalEnd = ParseIntervalBound(ReadParameter(request, "IntervalEnd"), "IntervalEnd");
  JSON::Utf8Writer writer;
  Web::Restinio::ReplyBudget budget = BeginBuilding(writer);
  SystemLogEvents::RestApi::ListReply reply(writer, "Logs");
  FetchAuditLogs(context_, filter, WriteEach<SystemLogEvents::RestApi::AuditEvent>(writer, budget),
                 ConnectionOf(request));
  reply.Finish();
  return ReplyWritten(request, writer, std::move(budget));
}

restinio::request_handling_status_t RestinioRestRouter::HandleSystemLogs(
    const restinio::request_handle_t& request) const {
  SystemLogsFilter filter;
  filter.IntervalStart = ParseIntervalBound(ReadParameter(request, "IntervalStart"), "IntervalStart");
  filter.IntervalEnd = ParseIntervalBound(ReadParameter(request, "IntervalEnd"), "IntervalEnd");
  JSON::Utf8Writer writer;
  Web::Restinio::ReplyBudget budget = BeginBuilding(writer);
  SystemLogEvents::RestApi::ListReply reply(writer, "Logs");
  const auto messages = FetchSystemLogs(
      context_, filter, WriteEach<SystemLogEvents::RestApi::SystemLogEvent>(writer, budget), ConnectionOf(request));
  reply.EndList();
  SystemLogEvents::RestApi::Logs::WriteMessages(messages, writer);
  reply.Finish();
  return ReplyWritten(request, writer, std::move(budget));
}

Web::Restinio::ReplyBudget RestinioRestRouter::BeginBuilding(const JSON::Utf8Writer& writer) const {
  Web::Restinio::ReplyBudget budget = BeginReply();
  budget.Hold(HeldWhileBuilt(writer));
  return budget;
}

restinio::request_handling_status_t RestinioRestRouter::ReplyWritten(const restinio::request_handle_t& request,
                                                                     JSON::Utf8Writer& writer,
                                                                     Web::Restinio::ReplyBudget budget) const {
  const size_t size = writer.Size();
  const restinio::request_handling_status_t status =
      Reply(request, Web::Restinio::MakeStatusLine(200), writer.TakeChunks(), std::move(budget));
  // The database's rows of a large reply leave freed pages in this thread's
  // arena; the reply's own pieces go back to the system once written.
  if (size >= kLargeReplyBytes) ReturnFreeMemory();
  return status;
}

restinio::request_handling_status_t RestinioRestRouter::HandleNotFound(
    const restinio::request_handle_t& request) const {
  // Written like every other reply, so that the connection's count of
  // requests waiting for their replies sees it go (ClientConnections.h).
  return ReplyWithoutBody(request, restinio::status_not_found());
}

}  // namespace DbService::RestApi
