/*
 * Writes variable-change records as the JSON log reply. WriteLogEvents opens the list through
 * ListReply and each LogEvent adds one object, skipping the optional members it lacks. The
 * statement order in Write is the key order of the text, so a new member belongs at its
 * alphabetical place.
 */
#include "vastrel_common/rest_api/LogEvents.h"

#include "json/JsonUtf8Writer.h"

namespace SystemLogEvents::RestApi {

void LogEvent::Write(JSON::Utf8Writer& writer) const {
  writer.BeginObject();
  writer.Key("Abonent");
  WriteIdTitle(Abonent, writer);
  if (DeviceType) writer.Member("ActualAbonentDeviceType", Vastrel::Core::DeviceTypeToStr(*DeviceType));
  if (Connection) {
    writer.Key("Connection");
    WriteIdTitle(*Connection, writer);
  }
  if (Slot) {
    // The members VastrelCommon::SerializeIntercomSlot writes.
    writer.Key("ConnectionSlot");
    writer.BeginObject();
    writer.Member("SlotType", VastrelCommon::NameTableOf(Slot->slotType).GetName(Slot->slotType));
    writer.Key("Slots");
    writer.BeginArray();
    // The numbers are held signed but written unsigned: 5 stays 5, and -1 would appear as
    // 4294967295.
    for (int32_t slot : Slot->slots) writer.UInt(static_cast<uint32_t>(slot));
    writer.EndArray();
    writer.EndObject();
  }
  writer.Member("EventAuthor", Author);
  writer.Member("EventDescription", Description);
  writer.Member("EventTimestamp", FormatEventTime(Time));
  if (PartnerName) writer.Member("PartnerName", *PartnerName);
  writer.Member("VariableType", VariableType);
  writer.Member("VariableValue", Value);
  writer.EndObject();
}

void WriteLogEvents(const std::vector<LogEvent>& events, JSON::Utf8Writer& writer) {
  ListReply reply(writer, "Logs");
  for (const LogEvent& event : events) event.Write(writer);
  reply.Finish();
}

}  // namespace SystemLogEvents::RestApi
