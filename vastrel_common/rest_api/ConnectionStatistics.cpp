#include "vastrel_common/rest_api/ConnectionStatistics.h"

#include "json/JsonValue.h"

namespace SystemLogEvents::RestApi {

void ConnectionStatistics::ToJson(JSON::Value& object) const {
  object.Item(L"ConnectionId").SetString(ConnectionId);
  object.Item(L"CommutationType").SetString(VastrelCommon::NameTableOf(CommutationType).GetName(CommutationType));
  IdTitleListToJson(ReplicationMasters, object.Item(L"ReplicationMasters"));
  object.Item(L"CreationTimestamp").SetString(FormatEventTime(CreationTime));
  object.Item(L"CreationAuthor").SetString(CreationAuthor);
  if (DeletionTime) object.Item(L"DeletionTimestamp").SetString(FormatEventTime(*DeletionTime));
  if (DeletionAuthor) object.Item(L"DeletionAuthor").SetString(*DeletionAuthor);
  object.Item(L"ExistenceTimeS").SetUInt64(ExistenceTimeS);
  object.Item(L"IntervalExistenceTimeS").SetUInt64(IntervalExistenceTimeS);
  object.Item(L"ActiveTimeS").SetUInt64(ActiveTimeS);
  IdTitleListToJson(Abonents, object.Item(L"Abonents"));
  object.Item(L"IsBlocked").SetBool(IsBlocked);
}

void ConnectionStatisticsToJson(const std::vector<ConnectionStatistics>& list, JSON::Value& object) {
  JSON::Value& array = object.Item(L"ConnectionStatistics");
  array.MakeArray();
  array.ResizeArray(list.size(), JSON::kTypeUndefined);
  for (size_t i = 0; i < list.size(); ++i) list[i].ToJson(array.Element(i));
}

}  // namespace SystemLogEvents::RestApi
