#pragma once
// Finds the fields of a record's JSON that its record type did not take.
// Record readers are forgiving: a member of another type than the one they
// read (a number where a text is read), a number outside the field's range
// (-5 for a port), a name outside the field's table ("de" for a language)
// or a list with an element the list does not hold all give the field's
// default, just as a missing member does. Written out again, such a record
// holds the default in that member; comparing the JSON as given with the
// JSON the read value writes tells the cases apart, without the record
// types knowing of it.
//
// A given member counts as taken when the reader of the written type accepts
// it and the value it reads writes back as given:
// - kinds: an integer where a number with a fraction is written, a number
//   or null where true or false is written (the boolean reader takes them,
//   by the truth of the number), and anything where null is written;
// - numbers compare by value, those with a fraction to the precision of a
//   float (the records keep some of them as floats);
// - texts compare as they are, except that a text written back as another
//   one is taken when the reader does not read it as it reads a text of no
//   table (a second name of a table's value, which reads as that value and
//   is written by its first name); `reread` asks the reader that;
// - a list reads as long as it was given.
// Members the record does not write back (unknown ones, ones of older
// versions) are not looked at.
//
// Thread affinity: none.

#include <functional>
#include <string>

namespace JSON {
class Value;
}

namespace Storage {

class ValueBase;

// Reads `given` the way the record's reader reads it and writes the value
// back into `asRead`; false when the reader takes no value from it.
using RereadRecordJson = std::function<bool(const JSON::Value& given, JSON::Value& asRead)>;

// The path of the first member of `given` that the reader did not take
// ("AbonentLogin", "DatabaseParameters.Port", "Kv514Boards[1].BoardType";
// `root` for `given` itself), with what it is and what is read, as
//   field "AbonentLogin" is a number, not a text
//   field "ServerAPort" is -5, which it cannot hold (it reads as 0)
//   field "Language" is "de", not one of its names (it reads as "en")
//   field "PlaybackFiles" has 2 elements, of which it reads 0: [1,2]
// Empty when every compared member was taken. Without `reread`, every text
// that is written back as another text counts as not taken.
std::wstring FindRefusedField(const JSON::Value& given, const JSON::Value& asRead, const std::wstring& root,
                              const RereadRecordJson& reread = nullptr);

// FindRefusedField for a stored record's JSON ({"type", "key", "value"})
// and the value its record type read from it, asking that type's reader
// again where a text needs it. The path starts at "value" when the value
// itself was not taken.
std::wstring FindRefusedFieldOfRecord(const JSON::Value& record, const ValueBase& read);

}  // namespace Storage
