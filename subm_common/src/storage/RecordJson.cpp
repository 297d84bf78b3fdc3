// The record JSON {"type", "key", "value"}: the one text form of a stored
// value, used by the storage files, backups, the edit import and the
// operation log. None of the readers lets an exception escape.

#include "core/TextConv.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "storage/StorageValue.h"

namespace Storage {
namespace {

constexpr wchar_t kTypeMember[] = L"type";
constexpr wchar_t kKeyMember[] = L"key";
constexpr wchar_t kValueMember[] = L"value";

// The "type" member as text; empty for a missing member, a member that is no
// string or an input that is no object.
std::wstring ReadTypeId(const JSON::Value& record) {
  return record.Get<std::wstring>(kTypeMember, std::wstring());
}

}  // namespace

bool ValueBase::LoadFromRecordJson(const JSON::Value& record) {
  if (!record.IsObject()) return false;
  if (ReadTypeId(record) != GetTypeId()) return false;
  try {
    return FromJson(record.At(kValueMember));
  } catch (...) {
    return false;
  }
}

void WriteValueToJson(const ValueBase& value, JSON::Value& json, const std::wstring* key) {
  json.Clear();
  json.Item(kTypeMember).SetString(value.GetTypeId());
  if (key) json.Item(kKeyMember).SetString(*key);
  value.ToJson(json.Item(kValueMember));
}

std::string WriteValueToText(const ValueBase& value, const std::wstring* key) {
  try {
    JSON::Value json;
    WriteValueToJson(value, json, key);
    return cmn::WideToUtf8(json.ToText());
  } catch (...) {
    return std::string();
  }
}

namespace {

// ReadValueFromJson, saying in `why` (when given) why it read no value.
std::shared_ptr<ValueBase> ReadValue(const JSON::Value& record, std::wstring* key, std::wstring* why) {
  auto refuse = [why](std::wstring reason) -> std::shared_ptr<ValueBase> {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  const std::wstring typeId = ReadTypeId(record);
  if (typeId.empty()) return refuse(L"no record type");
  std::shared_ptr<ValueBase> value;
  try {
    value = CreateValue(typeId.c_str());
  } catch (...) {
    value = nullptr;
  }
  if (!value) return refuse(L"record type \"" + typeId + L"\" unknown");
  if (!value->LoadFromRecordJson(record)) return refuse(L"record type \"" + typeId + L"\" does not read its value");
  if (key) *key = record.Get<std::wstring>(kKeyMember, std::wstring());
  return value;
}

}  // namespace

std::shared_ptr<ValueBase> ReadValueFromJson(const JSON::Value& record, std::wstring* key) {
  return ReadValue(record, key, nullptr);
}

std::shared_ptr<ValueBase> ReadValueFromText(const std::string& utf8, std::wstring* key, std::wstring* why) {
  JSON::Value parsed;
  std::string error = "not valid JSON";
  bool parsedOk = false;
  try {
    parsedOk = JSON::ParseUtf8(utf8, parsed, &error);
  } catch (...) {
    parsedOk = false;
  }
  if (!parsedOk) {
    if (why) *why = cmn::Utf8ToWide(error);
    return nullptr;
  }
  return ReadValue(parsed, key, why);
}

}  // namespace Storage
