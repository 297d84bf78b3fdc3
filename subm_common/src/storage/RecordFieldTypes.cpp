#include "storage/RecordFieldTypes.h"

#include "json/JsonValue.h"

namespace Storage {
namespace {

const wchar_t* KindName(const JSON::Value& value) {
  switch (value.GetType()) {
    case JSON::kTypeObject: return L"an object";
    case JSON::kTypeArray: return L"an array";
    case JSON::kTypeInteger:
    case JSON::kTypeDouble: return L"a number";
    case JSON::kTypeString: return L"a text";
    case JSON::kTypeLiteral: return value.IsNull() ? L"null" : L"true or false";
    default: return L"nothing";
  }
}

// What the reader of `asRead`'s type takes, for the refusal.
const wchar_t* ReadName(const JSON::Value& asRead) {
  return asRead.IsInteger() ? L"a whole number" : KindName(asRead);
}

// Whether the reader of the type that `asRead` has accepts `given`.
bool Takes(const JSON::Value& asRead, const JSON::Value& given) {
  switch (asRead.GetType()) {
    case JSON::kTypeLiteral:
      if (asRead.IsNull()) return true;
      return given.GetType() == JSON::kTypeLiteral || given.IsInteger() || given.IsDouble();
    case JSON::kTypeInteger: return given.IsInteger();
    case JSON::kTypeDouble: return given.IsInteger() || given.IsDouble();
    case JSON::kTypeUndefined: return true;
    default: return given.GetType() == asRead.GetType();
  }
}

// Depth-first, in member order; `path` names `given`.
std::wstring Find(const JSON::Value& given, const JSON::Value& asRead, const std::wstring& path) {
  if (!Takes(asRead, given)) {
    return L"field \"" + path + L"\" is " + KindName(given) + L", not " + ReadName(asRead);
  }
  if (given.IsObject() && asRead.IsObject()) {
    for (const auto& [name, member] : given.GetMembers()) {
      const JSON::Value* written = asRead.FindItem(name);
      if (written == nullptr) continue;
      std::wstring found = Find(member, *written, path.empty() ? name : path + L"." + name);
      if (!found.empty()) return found;
    }
  } else if (given.IsArray() && asRead.IsArray() && !asRead.GetElements().empty()) {
    // Elements are compared by position; past the end of what was read,
    // with its last element (an array holds one kind of element).
    const JSON::Elements& written = asRead.GetElements();
    const JSON::Elements& elements = given.GetElements();
    for (size_t i = 0; i < elements.size(); ++i) {
      const JSON::Value& counterpart = written[i < written.size() ? i : written.size() - 1];
      std::wstring found = Find(elements[i], counterpart, path + L"[" + std::to_wstring(i) + L"]");
      if (!found.empty()) return found;
    }
  }
  return std::wstring();
}

}  // namespace

std::wstring FindMistypedField(const JSON::Value& given, const JSON::Value& asRead, const std::wstring& root) {
  // Members of a record object are named by themselves.
  return Find(given, asRead, given.IsObject() && asRead.IsObject() ? std::wstring() : root);
}

}  // namespace Storage
