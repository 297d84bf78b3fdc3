#pragma once
// Temporary folders, file reading and a settable wall clock for the debug
// log tests.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/TempFiles.h"
#include "core/TextConv.h"
#include "diag/DebugLog.h"

namespace diag_test {

// A fresh folder under the test temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = testing::TempDir() + "diaglog-XXXXXX";
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::wstring wpath() const { return cmn::Utf8ToWide(path_); }
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

using TestSupport::ReadFile;
using TestSupport::WriteFile;

// File names in a folder, sorted.
inline std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Waits up to `seconds` for `condition`.
template <typename F>
bool WaitFor(F condition, int seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A settable wall clock for the debug log (100-ns units since 1970 UTC).
class FakeClock {
 public:
  // Noon of 2025-06-15 UTC, far from any minute boundary.
  static constexpr int64_t kStart = 1749988800LL * 10000000LL + 15LL * 10000000LL;

  FakeClock() {
    now_ = kStart;
    CDebugLog::SetTimeSourceForTesting(&FakeClock::Read);
  }
  ~FakeClock() { CDebugLog::SetTimeSourceForTesting(nullptr); }
  void Set(int64_t t) { now_ = t; }
  void AdvanceSeconds(int64_t s) { now_ += s * 10000000LL; }

 private:
  static int64_t Read() { return now_.load(); }
  static inline std::atomic<int64_t> now_{0};
};

// Collects every entry given to it.
class CollectingSink : public IDebugLogSink {
 public:
  void OnEntry(const DebugLogEntry& entry) override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<DebugLogEntry> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  std::vector<std::wstring> Texts() {
    std::vector<std::wstring> texts;
    for (const DebugLogEntry& e : Entries()) texts.push_back(e.text);
    return texts;
  }

 private:
  std::mutex mutex_;
  std::vector<DebugLogEntry> entries_;
};

// Explicit settings writing into `folder`.
inline DebugLogSettings SettingsIn(const TempFolder& folder, const std::wstring& name = L"testlog") {
  DebugLogSettings s;
  s.LogFolderPath = folder.wpath();
  s.DebugLogName = name;
  return s;
}

}  // namespace diag_test
