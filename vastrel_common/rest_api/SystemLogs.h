#pragma once
// The reply of GET /system_logs: the system-log lines of the server pair
// (SystemLogEvents::RestApi::SystemLogEvent) in the order of the query, and
// the additional messages that tell the client about the result, of which
// the service writes one kind: TooManyRecords, when the row limit cut the
// older lines of the interval off.
//
// JSON: {"Logs": [{"EventTimestamp", "Level", "Message", "ServerRole",
// "ThreadId"}...], "Messages": [{"Type": 0, "LoadedFromDateTime",
// "LoadedUntilDateTime", "RowsLimit"}]}, "Messages" only when there are any.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/DateTime.h"

namespace JSON {
class Utf8Writer;
}

namespace SystemLogEvents::RestApi {

struct SystemLogEvent {
  int64_t Id = 0;
  UnpackedValue Time;
  int32_t ThreadId = 0;
  // 1 for server B, 0 for server A.
  uint32_t Server = 0;
  std::wstring Message;
  int32_t Level = 0;

  // The line's object.
  void Write(JSON::Utf8Writer& writer) const;
};

namespace AdditionalMessage {

template <uint32_t TypeCode>
class BaseMessage {
 public:
  virtual ~BaseMessage() = default;
  // Writes the message's members; this base, "Type" with the type code.
  virtual void WriteMembers(JSON::Utf8Writer& writer) const;
};

class TooManyRecords : public BaseMessage<0> {
 public:
  TooManyRecords() = default;
  TooManyRecords(const UnpackedValue& loadedFrom, const UnpackedValue& loadedUntil, int32_t rowsLimit)
      : LoadedFrom(loadedFrom), LoadedUntil(loadedUntil), RowsLimit(rowsLimit) {}

  void WriteMembers(JSON::Utf8Writer& writer) const override;

  // The time of the first (oldest) and of the last (newest) line returned.
  UnpackedValue LoadedFrom;
  UnpackedValue LoadedUntil;
  int32_t RowsLimit = 0;
};

}  // namespace AdditionalMessage

using AdditionalMessageVariant = std::variant<AdditionalMessage::TooManyRecords, std::monostate>;

struct Logs {
  std::vector<SystemLogEvent> Events;
  std::vector<AdditionalMessageVariant> Messages;

  // The whole reply: "Logs" and, when there are additional messages,
  // "Messages".
  static void Write(const Logs& logs, JSON::Utf8Writer& writer);
  // The member "Messages" when there are any (after "Logs", in an object
  // still open).
  static void WriteMessages(const std::vector<AdditionalMessageVariant>& messages, JSON::Utf8Writer& writer);
};

}  // namespace SystemLogEvents::RestApi
