/*
 * Writes the system-log reply: the lines first, then the additional messages if there are some.
 * Logs::Write closes the list before it calls WriteMessages, because that member has to go into
 * the reply object and not into the array; Finish then closes just the object.
 */
#include "vastrel_common/rest_api/SystemLogs.h"

#include "json/JsonUtf8Writer.h"
#include "vastrel_common/json/Redundancy.h"
#include "vastrel_common/rest_api/ReplyFields.h"

namespace SystemLogEvents::RestApi {

void SystemLogEvent::Write(JSON::Utf8Writer& writer) const {
  writer.BeginObject();
  writer.Member("EventTimestamp", FormatEventTime(Time));
  writer.Key("Level");
  writer.Int(Level);
  writer.Member("Message", Message);
  writer.Member("ServerRole", Redundancy::ServerIdToStr(Server));
  writer.Key("ThreadId");
  writer.UInt(static_cast<uint32_t>(ThreadId));
  writer.EndObject();
}

namespace AdditionalMessage {

template <uint32_t TypeCode>
void BaseMessage<TypeCode>::WriteMembers(JSON::Utf8Writer& writer) const {
  writer.Key("Type");
  writer.UInt(TypeCode);
}

// The member is defined in this source file, so type code 0 is instantiated here for other files
// to link; a message with another code needs its own line.
template class BaseMessage<0>;

void TooManyRecords::WriteMembers(JSON::Utf8Writer& writer) const {
  // In key order: the base's "Type" comes last.
  writer.Member("LoadedFromDateTime", FormatEventTime(LoadedFrom));
  writer.Member("LoadedUntilDateTime", FormatEventTime(LoadedUntil));
  writer.Key("RowsLimit");
  writer.UInt(static_cast<uint32_t>(RowsLimit));
  // The qualified name calls the base's version directly; an unqualified call would reach this
  // override again and recurse.
  BaseMessage<0>::WriteMembers(writer);
}

}  // namespace AdditionalMessage

void Logs::WriteMessages(const std::vector<AdditionalMessageVariant>& messages, JSON::Utf8Writer& writer) {
  if (messages.empty()) return;
  writer.Key("Messages");
  writer.BeginArray();
  for (const AdditionalMessageVariant& message : messages) {
    writer.BeginObject();
    std::visit(
        [&writer](const auto& m) {
          // std::monostate has no WriteMembers, so the call must be dropped at compile time; such
          // an entry becomes an empty object.
          if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) m.WriteMembers(writer);
        },
        message);
    writer.EndObject();
  }
  writer.EndArray();
}

void Logs::Write(const Logs& logs, JSON::Utf8Writer& writer) {
  ListReply reply(writer, "Logs");
  for (const SystemLogEvent& event : logs.Events) event.Write(writer);
  reply.EndList();
  WriteMessages(logs.Messages, writer);
  reply.Finish();
}

}  // namespace SystemLogEvents::RestApi
