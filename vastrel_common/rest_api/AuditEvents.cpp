#include "vastrel_common/rest_api/AuditEvents.h"

#include "json/JsonValue.h"
#include "vastrel_common/rest_api/ReplyFields.h"

namespace SystemLogEvents::RestApi {
namespace {

void SetIfPresent(JSON::Value& object, const wchar_t* key, const std::optional<std::wstring>& text) {
  if (text) object.Item(key).SetString(*text);
}

}  // namespace

void AuditEvent::ToJson(JSON::Value& object) const {
  object.Item(L"EventTimestamp").SetString(FormatEventTime(Time));
  SetIfPresent(object, L"AuthorUserId", AuthorId);
  SetIfPresent(object, L"AuthorUserName", AuthorUserName);
  SetIfPresent(object, L"WorkstationId", WorkstationId);
  SetIfPresent(object, L"TaggedUserId", TaggedUserId);
  SetIfPresent(object, L"TaggedUserName", TaggedUserName);
  SetIfPresent(object, L"Value", Value);
  object.Item(L"ActionType").SetString(AuditActionToReplyName(ActionType));
  object.Item(L"Succeeded").SetBool(Succeeded);
  SetIfPresent(object, L"Reason", Reason);
}

void AuditEventsToJson(const std::vector<AuditEvent>& events, JSON::Value& object) {
  JSON::Value& logs = object.Item(L"Logs");
  logs.MakeArray();
  logs.ResizeArray(events.size(), JSON::kTypeUndefined);
  for (size_t i = 0; i < events.size(); ++i) events[i].ToJson(logs.Element(i));
}

}  // namespace SystemLogEvents::RestApi
