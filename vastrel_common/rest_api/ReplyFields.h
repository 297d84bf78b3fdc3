#pragma once
// Pieces that every reply writer of the event log service shares: the
// 23-character time text of the replies (2025/12/02 04:36:55.000) and the
// lists of (id, title) pairs written as arrays of {"Id", "Title"} objects.
//
// Thread affinity: none.

#include <string>
#include <utility>
#include <vector>

#include "core/DateTime.h"

namespace JSON {
class Value;
}

namespace SystemLogEvents::RestApi {

using IdTitle = std::pair<std::wstring, std::wstring>;
using IdTitleList = std::vector<IdTitle>;

// Year/month/day, a blank, hour:minute:second.milliseconds.
std::wstring FormatEventTime(const UnpackedValue& time);

// Sets "Id" and "Title" of `object`.
void IdTitleToJson(const IdTitle& pair, JSON::Value& object);
// Makes `value` an array with one {"Id", "Title"} object per pair; an empty
// list gives an empty array.
void IdTitleListToJson(const IdTitleList& list, JSON::Value& value);

}  // namespace SystemLogEvents::RestApi
