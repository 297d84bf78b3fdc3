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

namespace EmuTest {

// A fresh folder under the test temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = testing::TempDir() + "emu_core_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) path_ = buffer.data();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::wstring WidePath() const { return cmn::Utf8ToWide(path_); }
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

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
