#pragma once
// The reply of GET /audit_logs: one SystemLogEvents::RestApi::AuditEvent
// per audit event of the store (logins, logouts, user changes...), with
// the current names of its author and of the user it concerns.
//
// JSON: {"Logs": [{"ActionType", "AuthorUserId", "AuthorUserName",
// "EventTimestamp", "Reason", "Succeeded", "TaggedUserId",
// "TaggedUserName", "Value", "WorkstationId"}...]}; the optional members
// only when they have a value; the action by its reply name.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "vastrel_common/rest_api/EventVocabularies.h"

namespace JSON {
class Utf8Writer;
}

namespace SystemLogEvents::RestApi {

struct AuditEvent {
  int64_t EventId = 0;
  UnpackedValue Time;
  std::optional<std::wstring> AuthorId;
  std::optional<std::wstring> AuthorUserName;
  std::optional<std::wstring> WorkstationId;
  std::optional<std::wstring> TaggedUserId;
  std::optional<std::wstring> TaggedUserName;
  // The stored JSON text, written as one string.
  std::optional<std::wstring> Value;
  AuditActionType ActionType = AuditActionType::Login;
  bool Succeeded = false;
  std::optional<std::wstring> Reason;

  // The event's object.
  void Write(JSON::Utf8Writer& writer) const;
};

// The whole reply, {"Logs": [...]}, one object per event, in order.
void WriteAuditEvents(const std::vector<AuditEvent>& events, JSON::Utf8Writer& writer);

}  // namespace SystemLogEvents::RestApi
