/*
 * Turns connection records into the JSON reply, writing straight into the caller's writer.
 * WriteConnectionStatistics opens the reply object and its list through ListReply, lets each
 * record write its own object into that list, and closes both with Finish.
 */
#include "vastrel_common/rest_api/ConnectionStatistics.h"

#include "json/JsonUtf8Writer.h"

namespace SystemLogEvents::RestApi {

void ConnectionStatistics::Write(JSON::Utf8Writer& writer) const {
  writer.BeginObject();
  writer.Key("Abonents");
  WriteIdTitleList(Abonents, writer);
  writer.Key("ActiveTimeS");
  writer.UInt(ActiveTimeS);
  writer.Member("CommutationType", VastrelCommon::NameTableOf(CommutationType).GetName(CommutationType));
  writer.Member("ConnectionId", ConnectionId);
  writer.Member("CreationAuthor", CreationAuthor);
  writer.Member("CreationTimestamp", FormatEventTime(CreationTime));
  // The two deletion members are tested apart, so a record with a time but no author writes just
  // the timestamp.
  if (DeletionAuthor) writer.Member("DeletionAuthor", *DeletionAuthor);
  if (DeletionTime) writer.Member("DeletionTimestamp", FormatEventTime(*DeletionTime));
  writer.Key("ExistenceTimeS");
  writer.UInt(ExistenceTimeS);
  writer.Key("IntervalExistenceTimeS");
  writer.UInt(IntervalExistenceTimeS);
  writer.Key("IsBlocked");
  writer.Bool(IsBlocked);
  writer.Key("ReplicationMasters");
  WriteIdTitleList(ReplicationMasters, writer);
  writer.EndObject();
}

void WriteConnectionStatistics(const std::vector<ConnectionStatistics>& list, JSON::Utf8Writer& writer) {
  ListReply reply(writer, "ConnectionStatistics");
  for (const ConnectionStatistics& record : list) record.Write(writer);
  reply.Finish();
}

}  // namespace SystemLogEvents::RestApi
