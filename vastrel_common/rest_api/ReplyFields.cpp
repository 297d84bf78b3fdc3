/*
 * Supplies the shared pieces of the replies: the time text, the id and title objects, and the
 * ListReply frame around a list. ListReply closes nothing on destruction, so a writer has to end
 * with Finish.
 */
#include "vastrel_common/rest_api/ReplyFields.h"

#include "json/JsonUtf8Writer.h"

namespace SystemLogEvents::RestApi {

std::wstring FormatEventTime(const UnpackedValue& time) {
  wchar_t buffer[UnpackedValue::kTextBufferSize];
  time.FormatDateTime(buffer, L'/', L':', L' ');
  return buffer;
}

void WriteIdTitle(const IdTitle& pair, JSON::Utf8Writer& writer) {
  writer.BeginObject();
  writer.Member("Id", pair.first);
  writer.Member("Title", pair.second);
  writer.EndObject();
}

void WriteIdTitleList(const IdTitleList& list, JSON::Utf8Writer& writer) {
  writer.BeginArray();
  for (const IdTitle& pair : list) WriteIdTitle(pair, writer);
  writer.EndArray();
}

ListReply::ListReply(JSON::Utf8Writer& writer, std::string_view key) : writer_(writer) {
  writer_.BeginObject();
  writer_.Key(key);
  writer_.BeginArray();
}

void ListReply::EndList() {
  // Lets Finish call this method again after the caller has closed the list; a second EndArray
  // would break the JSON nesting.
  if (!listOpen_) return;
  writer_.EndArray();
  listOpen_ = false;
}

void ListReply::Finish() {
  EndList();
  writer_.EndObject();
}

}  // namespace SystemLogEvents::RestApi
