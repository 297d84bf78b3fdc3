#include "vastrel_common/rest_api/LogEvents.h"

#include "json/JsonValue.h"

namespace SystemLogEvents::RestApi {

void LogEvent::ToJson(JSON::Value& object) const {
  object.Item(L"EventTimestamp").SetString(FormatEventTime(Time));
  IdTitleToJson(Abonent, object.Item(L"Abonent"));
  if (Connection) IdTitleToJson(*Connection, object.Item(L"Connection"));
  if (Slot) VastrelCommon::SerializeIntercomSlot(*Slot, object.Item(L"ConnectionSlot"));
  object.Item(L"VariableType").SetString(VariableType);
  object.Item(L"VariableValue").SetString(Value);
  object.Item(L"EventAuthor").SetString(Author);
  object.Item(L"EventDescription").SetString(Description);
  if (DeviceType) object.Item(L"ActualAbonentDeviceType").SetString(Vastrel::Core::DeviceTypeToStr(*DeviceType));
  if (PartnerName) object.Item(L"PartnerName").SetString(*PartnerName);
}

void LogEventsToJson(const std::vector<LogEvent>& events, JSON::Value& object) {
  JSON::Value& logs = object.Item(L"Logs");
  logs.MakeArray();
  logs.ResizeArray(events.size(), JSON::kTypeUndefined);
  for (size_t i = 0; i < events.size(); ++i) events[i].ToJson(logs.Element(i));
}

}  // namespace SystemLogEvents::RestApi
