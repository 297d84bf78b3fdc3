/*
 * Writes audit events as JSON for a reply, straight into a UTF-8 writer. The list function opens a
 * reply under "Logs", lets each event write its own object and then closes the reply with Finish.
 */
#include "vastrel_common/rest_api/AuditEvents.h"

#include "json/JsonUtf8Writer.h"
#include "vastrel_common/rest_api/ReplyFields.h"

namespace SystemLogEvents::RestApi {
namespace {

// Only an absent text drops the key; a present but empty one is still written.
void MemberIfPresent(JSON::Utf8Writer& writer, std::string_view key, const std::optional<std::wstring>& text) {
  if (text) writer.Member(key, *text);
}

}  // namespace

void AuditEvent::Write(JSON::Utf8Writer& writer) const {
  writer.BeginObject();
  writer.Member("ActionType", AuditActionToReplyName(ActionType));
  MemberIfPresent(writer, "AuthorUserId", AuthorId);
  MemberIfPresent(writer, "AuthorUserName", AuthorUserName);
  writer.Member("EventTimestamp", FormatEventTime(Time));
  MemberIfPresent(writer, "Reason", Reason);
  writer.Key("Succeeded");
  writer.Bool(Succeeded);
  MemberIfPresent(writer, "TaggedUserId", TaggedUserId);
  MemberIfPresent(writer, "TaggedUserName", TaggedUserName);
  MemberIfPresent(writer, "Value", Value);
  MemberIfPresent(writer, "WorkstationId", WorkstationId);
  writer.EndObject();
}

void WriteAuditEvents(const std::vector<AuditEvent>& events, JSON::Utf8Writer& writer) {
  ListReply reply(writer, "Logs");
  for (const AuditEvent& event : events) event.Write(writer);
  // Reached for an empty event list too.
  reply.Finish();
}

}  // namespace SystemLogEvents::RestApi
