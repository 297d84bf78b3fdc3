/*
 * Converts a single reference and a pair of references to and from JSON objects, the pair by
 * running the single-reference functions on its two members. Readers overwrite both fields of a
 * reference, so nothing of an earlier value survives.
 */
#include "vastrel_common/json/IntercomAbonentRef.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"

namespace VastrelCommon {

void ToJson(const IntercomAbonentRef& ref, JSON::Value& target) {
  target.Clear();
  target.MakeObject();
  Vastrel::Core::WriteName(target, L"Type", ref.type);
  target.Item(L"Id").SetString(ref.id);
}

bool FromJson(IntercomAbonentRef& ref, const JSON::Value& source) {
  ref.type = Vastrel::Core::ReadName<AbonentType>(source, L"Type", L"Abonent");
  ref.id = source.Get<std::wstring>(L"Id", std::wstring());
  return true;
}

void ReadAbonentRef(const JSON::Value& object, const wchar_t* key, IntercomAbonentRef& ref) {
  // The reset comes first so that an absent key leaves the default reference, not the caller's
  // earlier value.
  ref.Reset();
  if (const JSON::Value* member = FindMember(object, key)) FromJson(ref, *member);
}

void ToJson(const IntercomAbonentRefPair& pair, JSON::Value& target) {
  target.Clear();
  target.MakeObject();
  ToJson(pair.source, target.Item(L"Source"));
  ToJson(pair.destination, target.Item(L"Destination"));
}

bool FromJson(IntercomAbonentRefPair& pair, const JSON::Value& source) {
  // If "Destination" is missing, the error leaves source already read and destination at its
  // default.
  pair = IntercomAbonentRefPair();
  FromJson(pair.source, source.At(L"Source"));
  FromJson(pair.destination, source.At(L"Destination"));
  return true;
}

}  // namespace VastrelCommon
