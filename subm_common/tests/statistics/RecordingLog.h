/*
 * Stands in for the debug log in tests and keeps what is written in memory. The text overloads
 * convert to wide text where needed and end in one private method that appends under a mutex, so
 * several threads may write while a test reads. Calls that carry a level are filtered by the
 * current logging level; the others are stored regardless. Settings, sinks and the sniffer are
 * stubs that do nothing or return empty values.
 */
#pragma once
// A debug log that keeps the entries written to it, for tests.

#include <mutex>
#include <string>
#include <vector>

#include "core/TextConv.h"
#include "core/IDebugLog.h"

class RecordingLog final : public IDebugLog {
 public:
  // The level is -1 for entries written through a call that takes no level.
  struct Entry {
    std::wstring text;
    int level;
  };

  // Returns a copy made under the lock, so the caller can walk it while other threads go on
  // writing.
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  std::vector<std::wstring> Texts() {
    std::vector<std::wstring> out;
    // The lock is taken inside Entries(); holding it here as well would lock the non-recursive
    // mutex twice on one thread.
    for (const auto& e : Entries()) out.push_back(e.text);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

  int SetLoggingLevel(int level) override {
    const int old = level_;
    level_ = level;
    return old;
  }
  int GetLoggingLevel() override { return level_; }
  unsigned SetEntriesPerMinute(unsigned) override { return 0; }
  unsigned GetEntriesPerMinute() override { return 0; }
  unsigned GetMaxDaysKeepAlive() override { return 0; }
  std::wstring GetSettingsFilePath() override { return {}; }
  // The explicit view selects the overload below, which keeps the level check in one place.
  void WriteLevel(std::wstring&& text, int level) override { WriteLevel(std::wstring_view(text), level); }
  void WriteLevel(std::wstring_view text, int level) override {
    // A higher number means more detail: at the starting level of 2 an entry of level 3 is
    // dropped.
    if (level <= level_) Add(std::wstring(text), level);
  }
  void WriteLevel(std::string_view utf8, int level) override { WriteLevel(cmn::Utf8ToWide(utf8), level); }
  // The two ids are not kept. A null message is stored as empty text, since a wstring cannot be
  // built from a null pointer.
  void WriteWithIds(const wchar_t*, const wchar_t*, const wchar_t* msg) override { Add(msg ? msg : L"", -1); }
  void Write(std::wstring&& text) override { Add(std::move(text), -1); }
  void Write(std::wstring_view text) override { Add(std::wstring(text), -1); }
  void Write(std::string_view utf8) override { Add(cmn::Utf8ToWide(utf8), -1); }
  void WriteRaw(const char*, size_t) override {}
  void SetSniffer(IDebugLogSniffer*) override {}
  IDebugLogSniffer* GetSniffer() override { return nullptr; }
  uint64_t AddSink(IDebugLogSink*) override { return 0; }
  IDebugLogSink* FindSink(uint64_t) override { return nullptr; }
  void RemoveSink(uint64_t) override {}

 private:
  void Add(std::wstring text, int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({std::move(text), level});
  }

  std::mutex mutex_;
  std::vector<Entry> entries_;
  int level_ = 2;
};
