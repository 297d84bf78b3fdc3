#pragma once
// Helpers of the emulator core tests: a temporary folder, file reading and
// the record JSON of a stored value.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextConv.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "storage/StorageValue.h"
#include "subm_common/tests/support/TempFiles.h"

namespace EmuTest {

// This suite's folders are named emu_core_*.
class TempFolder : public TestSupport::TempFolder {
 public:
  TempFolder() : TestSupport::TempFolder("emu_core") {}
};
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// A value read from the record JSON {"type", "key", "value"} as the storage
// reads its files; null when the record is not readable.
inline std::shared_ptr<Storage::ValueBase> ReadRecord(const std::wstring& typeId, const std::string& valueJson) {
  const std::string text = "{\"type\":\"" + cmn::WideToUtf8(typeId) + "\",\"key\":\"k\",\"value\":" + valueJson + "}";
  return Storage::ReadValueFromText(text);
}

// The "value" member of the value's record JSON.
inline JSON::Value WrittenValue(const Storage::ValueBase& value) {
  JSON::Value record;
  Storage::WriteValueToJson(value, record);
  return record.At(L"value");
}

// The member names of an object, in key order.
inline std::vector<std::wstring> MemberNames(const JSON::Value& object) {
  std::vector<std::wstring> names;
  object.ForEachItem([&](const std::wstring& name, const JSON::Value&) { names.push_back(name); });
  return names;
}

}  // namespace EmuTest
