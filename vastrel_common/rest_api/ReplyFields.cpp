#include "vastrel_common/rest_api/ReplyFields.h"

#include "json/JsonValue.h"

namespace SystemLogEvents::RestApi {

std::wstring FormatEventTime(const UnpackedValue& time) {
  wchar_t buffer[UnpackedValue::kTextBufferSize];
  time.FormatDateTime(buffer, L'/', L':', L' ');
  return buffer;
}

void IdTitleToJson(const IdTitle& pair, JSON::Value& object) {
  object.Item(L"Id").SetString(pair.first);
  object.Item(L"Title").SetString(pair.second);
}

void IdTitleListToJson(const IdTitleList& list, JSON::Value& value) {
  value.MakeArray();
  value.ResizeArray(list.size(), JSON::kTypeUndefined);
  for (size_t i = 0; i < list.size(); ++i) IdTitleToJson(list[i], value.Element(i));
}

}  // namespace SystemLogEvents::RestApi
