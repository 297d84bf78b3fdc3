#pragma once
// VastrelCommon::IntercomAbonentRef, the reference to an abonent or a group
// that nearly every application message carries ({"Type": name, "Id":
// text}), and the pair of references of "commutator-action" ({"Source",
// "Destination"}).
//
// The reference reader never fails: a missing or unknown "Type" reads as
// Abonent (also from its second name "GatewayChannel"), a missing "Id" as
// the empty text. The pair reader requires both keys and raises the JSON
// access error without them.
//
// Thread affinity: none; plain values.

#include <string>

#include "vastrel_common/json/EnumNames.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

struct IntercomAbonentRef {
  AbonentType type = AbonentType::Abonent;
  std::wstring id;

  void Reset() { *this = IntercomAbonentRef(); }
  friend bool operator==(const IntercomAbonentRef&, const IntercomAbonentRef&) = default;
};

// Clears `target` (it becomes an empty object), then writes "Type" and "Id".
void ToJson(const IntercomAbonentRef& ref, JSON::Value& target);
// Always true.
bool FromJson(IntercomAbonentRef& ref, const JSON::Value& source);

// The reference reset, then read from `key` of `object` when present.
void ReadAbonentRef(const JSON::Value& object, const wchar_t* key, IntercomAbonentRef& ref);

struct IntercomAbonentRefPair {
  IntercomAbonentRef source;
  IntercomAbonentRef destination;

  friend bool operator==(const IntercomAbonentRefPair&, const IntercomAbonentRefPair&) = default;
};

void ToJson(const IntercomAbonentRefPair& pair, JSON::Value& target);
// Both "Source" and "Destination" must be present (JSON access error
// otherwise); true.
bool FromJson(IntercomAbonentRefPair& pair, const JSON::Value& source);

}  // namespace VastrelCommon
