#pragma once
// Pieces that every reply writer of the event log service shares: the
// 23-character time text of the replies (2025/12/02 04:36:55.000), the
// lists of (id, title) pairs written as arrays of {"Id", "Title"} objects,
// and the reply object whose list member is written record by record.
//
// The replies are written as UTF-8 JSON text straight from the records
// (JSON::Utf8Writer), each object's members in ascending key order, so a
// reply of many megabytes is never a value tree or a wide text first.
//
// Thread affinity: none.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DateTime.h"

namespace JSON {
class Utf8Writer;
}

namespace SystemLogEvents::RestApi {

using IdTitle = std::pair<std::wstring, std::wstring>;
using IdTitleList = std::vector<IdTitle>;

// Year/month/day, a blank, hour:minute:second.milliseconds.
std::wstring FormatEventTime(const UnpackedValue& time);

// {"Id": ..., "Title": ...}
void WriteIdTitle(const IdTitle& pair, JSON::Utf8Writer& writer);
// An array with one {"Id", "Title"} object per pair; an empty list gives an
// empty array.
void WriteIdTitleList(const IdTitleList& list, JSON::Utf8Writer& writer);

// A reply object whose member `key` is a list: the constructor writes
// {"<key>":[, the caller writes the records, EndList closes the list (the
// caller may then write members whose keys come after `key`), and Finish
// closes the list when still open and the object.
class ListReply {
 public:
  ListReply(JSON::Utf8Writer& writer, std::string_view key);
  ListReply(const ListReply&) = delete;
  ListReply& operator=(const ListReply&) = delete;

  JSON::Utf8Writer& Writer() { return writer_; }
  void EndList();
  void Finish();

 private:
  JSON::Utf8Writer& writer_;
  bool listOpen_ = true;
};

}  // namespace SystemLogEvents::RestApi
