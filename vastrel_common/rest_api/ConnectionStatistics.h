#pragma once
// The reply of GET /statistics: one SystemLogEvents::RestApi::
// ConnectionStatistics per connection the query reported: who created and
// deleted it and when, its members and replication masters as (id, title)
// pairs, its commutation type, whether it was blocked, and three times in
// whole seconds (existence, existence within the interval, active time
// within the interval).
//
// JSON: {"ConnectionStatistics": [{"Abonents": [{"Id", "Title"}...],
// "ActiveTimeS", "CommutationType", "ConnectionId", "CreationAuthor",
// "CreationTimestamp", "DeletionAuthor", "DeletionTimestamp",
// "ExistenceTimeS", "IntervalExistenceTimeS", "IsBlocked",
// "ReplicationMasters": [...]}...]}; the deletion members only for a
// deleted connection.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "vastrel_common/json/EnumNames.h"
#include "vastrel_common/rest_api/ReplyFields.h"

namespace JSON {
class Utf8Writer;
}

namespace SystemLogEvents::RestApi {

struct ConnectionStatistics {
  std::wstring ConnectionId;
  VastrelCommon::IntercomCommutationType CommutationType = VastrelCommon::IntercomCommutationType::Admin;
  IdTitleList ReplicationMasters;
  UnpackedValue CreationTime;
  std::wstring CreationAuthor;
  std::optional<UnpackedValue> DeletionTime;
  std::optional<std::wstring> DeletionAuthor;
  uint64_t ExistenceTimeS = 0;
  uint64_t IntervalExistenceTimeS = 0;
  uint64_t ActiveTimeS = 0;
  IdTitleList Abonents;
  bool IsBlocked = false;

  // The record's object.
  void Write(JSON::Utf8Writer& writer) const;
};

// The whole reply, {"ConnectionStatistics": [...]}, one object per record,
// in order; an empty list gives an empty array.
void WriteConnectionStatistics(const std::vector<ConnectionStatistics>& list, JSON::Utf8Writer& writer);

}  // namespace SystemLogEvents::RestApi
