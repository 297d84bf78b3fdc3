#pragma once
// The reply of GET /logs: one SystemLogEvents::RestApi::LogEvent per change
// of an abonent, device or connection variable, as the variable-change
// query found it, with the abonent's title, the connection's title, the
// abonent's slot and partner at the time of the change and the device type
// in force at the end of the interval.
//
// JSON: {"Logs": [{"Abonent": {"Id", "Title"}, "ActualAbonentDeviceType",
// "Connection": {"Id", "Title"}, "ConnectionSlot": {"Slots", "SlotType"},
// "EventAuthor", "EventDescription", "EventTimestamp", "PartnerName",
// "VariableType", "VariableValue"}...]}; the optional members only when the
// record has them.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "vastrel_common/json/IntercomSlot.h"
#include "vastrel_common/rest_api/ReplyFields.h"
#include "vastrel_core/json/CoreEnums.h"

namespace JSON {
class Utf8Writer;
}

namespace SystemLogEvents::RestApi {

struct LogEvent {
  int64_t EventId = 0;
  UnpackedValue Time;
  IdTitle Abonent;
  std::optional<IdTitle> Connection;
  std::optional<VastrelCommon::IntercomSlot> Slot;
  std::wstring VariableType;
  std::wstring Value;
  std::wstring Author;
  std::wstring Description;
  std::optional<Vastrel::Core::DeviceType> DeviceType;
  std::optional<std::wstring> PartnerName;

  // The record's object.
  void Write(JSON::Utf8Writer& writer) const;
};

// The whole reply, {"Logs": [...]}, one object per record, in order.
void WriteLogEvents(const std::vector<LogEvent>& events, JSON::Utf8Writer& writer);

}  // namespace SystemLogEvents::RestApi
