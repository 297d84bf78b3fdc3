#pragma once
// Helpers of the brain initialisation and operation log tests: a record type,
// temporary folders, file reading and waiting.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "../support/TempFiles.h"
#include "core/TextConv.h"
#include "json/JsonValue.h"
#include "storage/TypedValue.h"

namespace BrainInitTest {

struct Note {
  std::wstring text;

  void ToJson(JSON::Value& json) const { json.Item(L"text").SetString(text); }
  bool FromJson(const JSON::Value& json) {
    if (!json.IsObject()) return false;
    text = json.Get<std::wstring>(L"text", std::wstring());
    return true;
  }
};
inline constexpr wchar_t NoteTypeId[] = L"InitTestNote";
STORAGE_VALUE_TYPE(Note, &NoteTypeId);
using NoteValue = Storage::TypedValue<Note>;

inline std::shared_ptr<NoteValue> MakeNote(const std::wstring& text) {
  auto value = std::make_shared<NoteValue>();
  value->text = text;
  return value;
}

// This suite's folders are named brain_init_*.
class TempFolder : public TestSupport::TempFolder {
 public:
  TempFolder() : TestSupport::TempFolder("brain_init") {}
};
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Every line (CR LF or LF ended) of every file in `folder` that contains
// `part`, files in name order.
inline std::vector<std::string> LinesWith(const std::string& folder, const std::string& part) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> lines;
  for (const std::string& file : files) {
    std::istringstream in(ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(part) != std::string::npos) lines.push_back(line);
    }
  }
  return lines;
}

// Polls `done` until it is true or the (generous) time-out has passed.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Kernel ids of this process's threads.
inline std::set<int> ThreadIds() {
  std::set<int> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ids.insert(std::atoi(entry->d_name));
    }
    closedir(dir);
  }
  return ids;
}

// The threads of this process that `known` lacks, as "id:name" words for
// a failure message ("" when there are none).
inline std::string ThreadsOtherThan(const std::set<int>& known) {
  std::string text;
  for (int id : ThreadIds()) {
    if (known.count(id) != 0) continue;
    std::string name = ReadFile("/proc/self/task/" + std::to_string(id) + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    text += (text.empty() ? "" : " ") + std::to_string(id) + ":" + name;
  }
  return text;
}

}  // namespace BrainInitTest
