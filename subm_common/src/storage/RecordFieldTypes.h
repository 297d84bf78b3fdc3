#pragma once
// Finds the fields of a record's JSON that its record type did not take for
// their type. Record readers are forgiving: a member of another type than
// the one they read (a number where a text is read) gives the field's
// default, just as a missing member does. Written out again, such a record
// holds the default in that member, of the member's own type; comparing the
// JSON as given with the JSON the read value writes tells the two cases
// apart, without the record types knowing of it.
//
// A given member counts as taken when the reader of the written type accepts
// it: an integer where a number with a fraction is written, a number or
// null where true or false is written (the boolean reader takes them), and
// anything where null is written. Members the record does not write back
// (unknown ones, ones of older versions) are not looked at, nor are the
// elements of an array that comes out empty.
//
// Thread affinity: none.

#include <string>

namespace JSON {
class Value;
}

namespace Storage {

// The path of the first member of `given` whose type the reader did not take
// ("AbonentLogin", "DatabaseParameters.Port", "Kv514Boards[1].BoardType";
// `root` for `given` itself), with what it is and what is read, as
//   field "AbonentLogin" is a number, not a text
// Empty when every compared member has a type the reader takes.
std::wstring FindMistypedField(const JSON::Value& given, const JSON::Value& asRead, const std::wstring& root);

}  // namespace Storage
