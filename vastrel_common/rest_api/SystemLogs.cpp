#include "vastrel_common/rest_api/SystemLogs.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/Redundancy.h"
#include "vastrel_common/rest_api/ReplyFields.h"

namespace SystemLogEvents::RestApi {

void SystemLogEvent::ToJson(JSON::Value& object) const {
  object.Item(L"EventTimestamp").SetString(FormatEventTime(Time));
  object.Item(L"ThreadId").SetUInt32(static_cast<uint32_t>(ThreadId));
  object.Item(L"ServerRole").SetString(Redundancy::ServerIdToStr(Server));
  object.Item(L"Message").SetString(Message);
  object.Item(L"Level").SetInt32(Level);
}

namespace AdditionalMessage {

template <uint32_t TypeCode>
void BaseMessage<TypeCode>::ToJson(JSON::Value& object) const {
  object.Item(L"Type").SetUInt32(TypeCode);
}

template class BaseMessage<0>;

void TooManyRecords::ToJson(JSON::Value& object) const {
  BaseMessage<0>::ToJson(object);
  object.Item(L"LoadedFromDateTime").SetString(FormatEventTime(LoadedFrom));
  object.Item(L"LoadedUntilDateTime").SetString(FormatEventTime(LoadedUntil));
  object.Item(L"RowsLimit").SetUInt32(static_cast<uint32_t>(RowsLimit));
}

}  // namespace AdditionalMessage

void Logs::GetToJson(const Logs& logs, JSON::Value& object) {
  JSON::Value& events = object.Item(L"Logs");
  events.MakeArray();
  events.ResizeArray(logs.Events.size(), JSON::kTypeUndefined);
  for (size_t i = 0; i < logs.Events.size(); ++i) logs.Events[i].ToJson(events.Element(i));
  if (logs.Messages.empty()) return;
  JSON::Value& messages = object.Item(L"Messages");
  messages.MakeArray();
  messages.ResizeArray(logs.Messages.size(), JSON::kTypeUndefined);
  for (size_t i = 0; i < logs.Messages.size(); ++i) {
    JSON::Value& element = messages.Element(i);
    std::visit(
        [&element](const auto& message) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(message)>, std::monostate>) message.ToJson(element);
        },
        logs.Messages[i]);
  }
}

}  // namespace SystemLogEvents::RestApi
