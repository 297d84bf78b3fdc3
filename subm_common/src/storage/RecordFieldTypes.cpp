#include "storage/RecordFieldTypes.h"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "json/JsonValue.h"
#include "storage/StorageValue.h"

namespace Storage {
namespace {

// A text that no name table holds: what a reader makes of it is what it
// makes of a name it does not know.
constexpr wchar_t kNoName[] = L"\x01<no name>";
// The precision of a float, which some records keep numbers as.
constexpr double kFloatPrecision = 1e-6;
// Longer given members are cut in the refusal.
constexpr size_t kShownText = 80;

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

// Whether the reader of the type that `asRead` has accepts `given`'s kind.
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

bool SameNumber(const JSON::Value& a, const JSON::Value& b) {
  if (a.IsInteger() && b.IsInteger()) {
    if (a.IsUnsignedInteger() != b.IsUnsignedInteger()) return false;
    return a.IsUnsignedInteger() ? a.AsUInt64() == b.AsUInt64() : a.AsInt64() == b.AsInt64();
  }
  const double x = a.AsDouble();
  const double y = b.AsDouble();
  if (x == y) return true;
  // A number too large for a float reads as infinity.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  return std::fabs(x - y) <= kFloatPrecision * std::max(std::fabs(x), std::fabs(y));
}

// The JSON text of a given member, cut when long.
std::wstring Shown(const JSON::Value& value) {
  std::wstring text = value.ToText();
  if (text.size() > kShownText) text = text.substr(0, kShownText) + L"...";
  return text;
}

// One step from a record's root to a member: a member name or an element's
// position.
using Step = std::variant<std::wstring, size_t>;

// The member at `steps`, or null when the record holds none there.
JSON::Value* Follow(JSON::Value& root, const std::vector<Step>& steps) {
  JSON::Value* at = &root;
  for (const Step& step : steps) {
    if (const auto* name = std::get_if<std::wstring>(&step)) {
      at = at->IsObject() ? at->FindItem(*name) : nullptr;
    } else {
      const size_t index = std::get<size_t>(step);
      at = at->IsArray() && index < at->GetElements().size() ? &at->Element(index) : nullptr;
    }
    if (at == nullptr) return nullptr;
  }
  return at;
}

// The walk of the given record beside the one read back, depth-first in
// member order.
class Comparison {
 public:
  Comparison(const JSON::Value& givenRoot, const RereadRecordJson& reread) : givenRoot_(givenRoot), reread_(reread) {}

  std::wstring Find(const JSON::Value& given, const JSON::Value& asRead, const std::wstring& path) {
    if (!Takes(asRead, given)) {
      return L"field \"" + path + L"\" is " + KindName(given) + L", not " + ReadName(asRead);
    }
    if (given.IsObject() && asRead.IsObject()) return FindInObject(given, asRead, path);
    if (given.IsArray() && asRead.IsArray()) return FindInArray(given, asRead, path);
    if ((given.IsInteger() || given.IsDouble()) && (asRead.IsInteger() || asRead.IsDouble()) &&
        !SameNumber(given, asRead)) {
      return L"field \"" + path + L"\" is " + Shown(given) + L", which it cannot hold (it reads as " +
             asRead.ToText() + L")";
    }
    if (given.IsString() && asRead.IsString() && given.AsWString() != asRead.AsWString() &&
        ReadsAsNoName(asRead)) {
      return L"field \"" + path + L"\" is " + Shown(given) + L", not one of its names (it reads as " +
             Shown(asRead) + L")";
    }
    return std::wstring();
  }

 private:
  std::wstring FindInObject(const JSON::Value& given, const JSON::Value& asRead, const std::wstring& path) {
    for (const auto& [name, member] : given.GetMembers()) {
      const JSON::Value* written = asRead.FindItem(name);
      if (written == nullptr) continue;
      steps_.emplace_back(name);
      std::wstring found = Find(member, *written, path.empty() ? name : path + L"." + name);
      steps_.pop_back();
      if (!found.empty()) return found;
    }
    return std::wstring();
  }

  std::wstring FindInArray(const JSON::Value& given, const JSON::Value& asRead, const std::wstring& path) {
    const JSON::Elements& written = asRead.GetElements();
    const JSON::Elements& elements = given.GetElements();
    // Elements are compared by position. Past the end of what was read only
    // their kind can be, with the last element read (an array holds one
    // kind of element): it names the element that cut the list short.
    for (size_t i = 0; i < elements.size(); ++i) {
      const std::wstring at = path + L"[" + std::to_wstring(i) + L"]";
      std::wstring found;
      if (i < written.size()) {
        steps_.emplace_back(i);
        found = Find(elements[i], written[i], at);
        steps_.pop_back();
      } else if (!written.empty() && !Takes(written.back(), elements[i])) {
        found = L"field \"" + at + L"\" is " + KindName(elements[i]) + L", not " + ReadName(written.back());
      }
      if (!found.empty()) return found;
    }
    if (elements.size() != written.size()) {
      return L"field \"" + path + L"\" has " + std::to_wstring(elements.size()) + L" elements, of which it reads " +
             std::to_wstring(written.size()) + L": " + Shown(given);
    }
    return std::wstring();
  }

  // Whether the text at the current steps, written back as `asRead`, was
  // read as a text of no table would be.
  bool ReadsAsNoName(const JSON::Value& asRead) {
    if (!reread_) return true;
    JSON::Value probe = givenRoot_;
    JSON::Value* at = Follow(probe, steps_);
    if (at == nullptr) return true;
    at->SetString(kNoName);
    JSON::Value reread;
    // A record that no longer reads at all, or no longer holds the member,
    // read the given text otherwise than one of no table.
    if (!reread_(probe, reread)) return false;
    const JSON::Value* counterpart = Follow(reread, steps_);
    return counterpart != nullptr && counterpart->IsString() && counterpart->AsWString() == asRead.AsWString();
  }

  const JSON::Value& givenRoot_;
  const RereadRecordJson& reread_;
  std::vector<Step> steps_;
};

}  // namespace

std::wstring FindRefusedField(const JSON::Value& given, const JSON::Value& asRead, const std::wstring& root,
                              const RereadRecordJson& reread) {
  Comparison comparison(given, reread);
  // Members of a record object are named by themselves.
  return comparison.Find(given, asRead, given.IsObject() && asRead.IsObject() ? std::wstring() : root);
}

std::wstring FindRefusedFieldOfRecord(const JSON::Value& record, const ValueBase& read) {
  const JSON::Value* given = record.FindItem(L"value");
  if (given == nullptr) return std::wstring();
  JSON::Value asRead;
  read.ToJson(asRead);
  const RereadRecordJson reread = [&record](const JSON::Value& variant, JSON::Value& variantAsRead) {
    JSON::Value probe = record;
    probe.Item(L"value") = variant;
    const std::shared_ptr<ValueBase> value = ReadValueFromJson(probe, nullptr);
    if (!value) return false;
    value->ToJson(variantAsRead);
    return true;
  };
  return FindRefusedField(*given, asRead, L"value", reread);
}

}  // namespace Storage
