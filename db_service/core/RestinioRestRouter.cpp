#include "db_service/core/RestinioRestRouter.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "db_service/core/AuditLogsQuery.h"
#include "db_service/core/ConnectionStatisticsExtractor.h"
#include "db_service/core/SystemLogsQuery.h"
#include "diag/Environment.h"
#include "json/JsonArrayReaders.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace DbService::RestApi {
namespace {

using Web::Restinio::GetHeaderValue;
using Web::Restinio::ServiceException;

constexpr int32_t kUnprocessable = 422;
constexpr int32_t kUnavailable = 503;

bool IsRestServerLogEnabled() {
  cmn::SharedInstance<EnvironmentCommon> environment;
  const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
  return log && log->IsLogEnabled(L"RestServer");
}

// A header field that must hold JSON; absent stays absent, text that is not
// JSON fails with `title`.
std::optional<JSON::Value> ReadJsonField(const restinio::request_handle_t& request, const std::string& name,
                                         const char* title) {
  const std::optional<std::wstring> text = GetHeaderValue(request, name);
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

template <class Writer>
std::wstring ToJsonText(Writer&& write) {
  JSON::Value body;
  write(body);
  return body.ToText();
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
  if (!bound.ParseDateTime(text.c_str(), L'-', L':')) {
    throw ServiceException(L"Cannot parse interval bound", kUnprocessable,
                           cmn::Utf8ToWide(field) + L": '" + *value + L"' is not YYYY-MM-DD hh:mm:ss[.mmm]");
  }
  bound.dayOfWeek = 0;
  return bound;
}

std::unique_ptr<soci::session> OpenSession(const DatabaseContext& context) {
  try {
    return std::make_unique<soci::session>(*soci::factory_postgresql(), context.ConnectionString);
  } catch (const soci::soci_error& e) {
    throw ServiceException(e.get_error_message(), kUnavailable, std::string(e.what()));
  } catch (...) {
    throw ServiceException("Unhandled exception during connection to database", kUnavailable, std::string());
  }
}

std::vector<SystemLogEvents::RestApi::LogEvent> FetchLogs(const DatabaseContext& context, const LogsFilter& filter) {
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
  return Sql::FetchLogRecords(parameters);
}

std::vector<SystemLogEvents::RestApi::AuditEvent> FetchAuditLogs(const DatabaseContext& context,
                                                                 const AuditLogsFilter& filter) {
  const std::unique_ptr<soci::session> session = OpenSession(context);
  Sql::AuditLogsParameters parameters(*session);
  parameters.SetIntervalStart(filter.IntervalStart);
  parameters.SetIntervalEnd(filter.IntervalEnd);
  parameters.SetAuthorNamePattern(filter.AuthorNamePattern);
  parameters.SetWorkstationPattern(filter.WorkstationIdPattern);
  parameters.SetTaggedUserPattern(filter.TaggedUserPattern);
  parameters.SetActionTypes(filter.ActionTypesPattern);
  return Sql::FetchAuditLogRecords(parameters);
}

std::vector<SystemLogEvents::RestApi::ConnectionStatistics> FetchConnectionStatistics(
    const DatabaseContext& context, const ConnectionStatisticsFilter& filter) {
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
  return extractor.Extract();
}

SystemLogEvents::RestApi::Logs FetchSystemLogs(const DatabaseContext& context, const SystemLogsFilter& filter) {
  const std::unique_ptr<soci::session> session = OpenSession(context);
  Sql::SystemLogsQuery query(context.Config->SystemLogConfig.RowsLimit, *session);
  query.SetIntervalStart(filter.IntervalStart);
  query.SetIntervalEnd(filter.IntervalEnd);
  return Sql::FetchSystemLogRecords(query);
}

RestinioRestRouter::RestinioRestRouter(const DatabaseContext& context)
    : Router(IsRestServerLogEnabled()), context_(context) {
  SetNonMatchedHandler(&RestinioRestRouter::HandleNotFound);
  const auto route = [this](const char* path, restinio::request_handling_status_t (RestinioRestRouter::*handler)(
                                                  const restinio::request_handle_t&) const) {
    AddRoute(restinio::http_method_get(), path,
             [this, handler](const restinio::request_handle_t& request, restinio::router::route_params_t&) {
               return (this->*handler)(request);
             });
  };
  route("/api/version", &RestinioRestRouter::HandleVersion);
  route("/statistics", &RestinioRestRouter::HandleStatistics);
  route("/logs", &RestinioRestRouter::HandleLogs);
  route("/audit_logs", &RestinioRestRouter::HandleAuditLogs);
  route("/system_logs", &RestinioRestRouter::HandleSystemLogs);
}

restinio::request_handling_status_t RestinioRestRouter::HandleVersion(const restinio::request_handle_t& request) const {
  return Reply(request, 200, std::wstring(L"1.0.0.0"));
}

restinio::request_handling_status_t RestinioRestRouter::HandleStatistics(
    const restinio::request_handle_t& request) const {
  ConnectionStatisticsFilter filter;
  filter.ConnectionTitlePattern = GetHeaderValue(request, "ConnectionTitlePattern");
  filter.AbonentTitlePattern = GetHeaderValue(request, "AbonentTitlePattern");
  filter.DeviceIdPattern = GetHeaderValue(request, "DeviceIdPattern");
  filter.UserCreatedPattern = GetHeaderValue(request, "UserCreatedPattern");
  filter.UserDeletedPattern = GetHeaderValue(request, "UserDeletedPattern");
  if (const std::optional<std::wstring> name = GetHeaderValue(request, "CommutationType")) {
    filter.CommutationType =
        VastrelCommon::NameTableOf(VastrelCommon::IntercomCommutationType{}).FindValue(*name);
  }
  filter.StatisticsIntervalStart =
      ParseIntervalBound(GetHeaderValue(request, "StatisticsIntervalStart"), "StatisticsIntervalStart");
  filter.StatisticsIntervalEnd =
      ParseIntervalBound(GetHeaderValue(request, "StatisticsIntervalEnd"), "StatisticsIntervalEnd");
  const auto list = FetchConnectionStatistics(context_, filter);
  return Reply(request, 200, ToJsonText([&](JSON::Value& body) {
                 SystemLogEvents::RestApi::ConnectionStatisticsToJson(list, body);
               }));
}

restinio::request_handling_status_t RestinioRestRouter::HandleLogs(const restinio::request_handle_t& request) const {
  LogsFilter filter;
  filter.AbonentTitlePattern = GetHeaderValue(request, "AbonentTitlePattern");
  filter.DeviceIdPattern = GetHeaderValue(request, "DeviceIdPattern");
  filter.ConnectionIdPattern = GetHeaderValue(request, "ConnectionIdPattern");
  filter.ConnectionTitlePattern = GetHeaderValue(request, "ConnectionTitlePattern");
  if (const std::optional<JSON::Value> slots = ReadJsonField(request, "SlotPattern", "Cannot parse slot pattern")) {
    std::vector<SlotPattern> patterns;
    if (!JSON::ReadRecordArray(*slots, patterns, ReadSlotPattern)) {
      throw ServiceException("Cannot parse slot pattern", kUnprocessable, std::string());
    }
    filter.SlotPattern = std::move(patterns);
  }
  filter.VariableTypes = ReadTextList(request, "VariableTypes", "Cannot parse variable types");
  filter.IntervalStart = ParseIntervalBound(GetHeaderValue(request, "IntervalStart"), "IntervalStart");
  filter.IntervalEnd = ParseIntervalBound(GetHeaderValue(request, "IntervalEnd"), "IntervalEnd");
  if (const std::optional<JSON::Value> internal =
          ReadJsonField(request, "DoRequestInternalEvents", "Cannot parse JSON value")) {
    filter.DoRequestInternalEvents = internal->AsBool();
  }
  if (filter.SlotPattern) {
    for (const SlotPattern& pattern : *filter.SlotPattern) CheckSlotPattern(pattern);
  }
  const auto events = FetchLogs(context_, filter);
  return Reply(request, 200, ToJsonText([&](JSON::Value& body) {
                 SystemLogEvents::RestApi::LogEventsToJson(events, body);
               }));
}

restinio::request_handling_status_t RestinioRestRouter::HandleAuditLogs(
    const restinio::request_handle_t& request) const {
  AuditLogsFilter filter;
  filter.AuthorNamePattern = GetHeaderValue(request, "AuthorNamePattern");
  filter.WorkstationIdPattern = GetHeaderValue(request, "WorkstationIdPattern");
  filter.TaggedUserPattern = GetHeaderValue(request, "TaggedUserPattern");
  filter.ActionTypesPattern = ReadTextList(request, "ActionTypesPattern", "Cannot parse actions types");
  filter.IntervalStart = ParseIntervalBound(GetHeaderValue(request, "IntervalStart"), "IntervalStart");
  filter.IntervalEnd = ParseIntervalBound(GetHeaderValue(request, "IntervalEnd"), "IntervalEnd");
  const auto events = FetchAuditLogs(context_, filter);
  return Reply(request, 200, ToJsonText([&](JSON::Value& body) {
                 SystemLogEvents::RestApi::AuditEventsToJson(events, body);
               }));
}

restinio::request_handling_status_t RestinioRestRouter::HandleSystemLogs(
    const restinio::request_handle_t& request) const {
  SystemLogsFilter filter;
  filter.IntervalStart = ParseIntervalBound(GetHeaderValue(request, "IntervalStart"), "IntervalStart");
  filter.IntervalEnd = ParseIntervalBound(GetHeaderValue(request, "IntervalEnd"), "IntervalEnd");
  const auto logs = FetchSystemLogs(context_, filter);
  return Reply(request, 200, ToJsonText([&](JSON::Value& body) {
                 SystemLogEvents::RestApi::Logs::GetToJson(logs, body);
               }));
}

restinio::request_handling_status_t RestinioRestRouter::HandleNotFound(const restinio::request_handle_t& request) {
  request->create_response(restinio::status_not_found()).done();
  return restinio::request_accepted();
}

}  // namespace DbService::RestApi
