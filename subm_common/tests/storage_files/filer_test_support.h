#pragma once
// Record types and folder helpers shared by the storage file tests and the
// crash-test child.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/JsonValue.h"
#include "storage/TypedValue.h"

namespace FilerTest {

// A numbered record; `round` lets the crash test tell batches apart, `check`
// guards against a mixed or torn record.
struct Num {
  int64_t round = 0;
  std::wstring text;
  int64_t check = 0;

  void ToJson(JSON::Value& json) const {
    json.Item(L"round").SetInt64(round);
    json.Item(L"text").SetString(text);
    json.Item(L"check").SetInt64(check);
  }
  bool FromJson(const JSON::Value& json) {
    if (!json.IsObject()) return false;
    round = json.At(L"round").AsInt64();
    text = json.At(L"text").AsWString();
    check = json.At(L"check").AsInt64();
    return true;
  }
};
inline constexpr wchar_t NumTypeId[] = L"FilerNum";
STORAGE_VALUE_TYPE(Num, &NumTypeId);
using NumValue = Storage::TypedValue<Num>;

inline int64_t CheckOf(int64_t round, const std::wstring& key) {
  return round * 7919 + static_cast<int64_t>(key.size()) * 31;
}

inline std::shared_ptr<NumValue> MakeNum(int64_t round, const std::wstring& key, const std::wstring& text = L"") {
  auto value = std::make_shared<NumValue>();
  value->round = round;
  value->text = text.empty() ? L"value of " + key : text;
  value->check = CheckOf(round, key);
  return value;
}

}  // namespace FilerTest

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "core/TextConv.h"
#include "fs/FileHelpers.h"

namespace FilerTest {

// A new empty folder under `base`, without a trailing separator.
inline std::wstring MakeTempFolder(const std::string& base) {
  std::string pattern = base;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += "kvsfiler_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (::mkdtemp(buffer.data()) == nullptr) return std::wstring();
  return cmn::Utf8ToWide(std::string(buffer.data()));
}

inline bool MakeFolder(const std::wstring& path) {
  return ::mkdir(cmn::WideToUtf8(path).c_str(), 0755) == 0;
}

inline bool Exists(const std::wstring& path) {
  struct stat st;
  return ::stat(cmn::WideToUtf8(path).c_str(), &st) == 0;
}

inline std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  ErrInfo result = fs::ReadWholeFile(path, bytes);
  result.SetChecked();
  return result.IsOk() ? bytes : std::string("<missing>");
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  ErrInfo result = fs::WriteTextFile(path, bytes);
  result.SetChecked();
}

// Polls `condition` every few milliseconds for up to `limit`.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace FilerTest
