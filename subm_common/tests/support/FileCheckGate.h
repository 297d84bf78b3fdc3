#pragma once
// Lines a debug log's look at its file up with a test. The log looks
// whether its file is still there at most once a second, just before it
// writes an entry; this sink holds the writer thread for over a second at
// the entry kText, so the log looks at its file right before it writes that
// entry, and writes the entries that follow for about a second without
// looking again. A test that removes the file once kText is in it knows
// which entries went into the removed file: kText and those after it.
// Header-only; a test includes it by path ("../support/FileCheckGate.h").

#include <chrono>
#include <string_view>
#include <thread>

#include "core/IDebugLog.h"

namespace TestSupport {

class FileCheckGate : public IDebugLogSink {
 public:
  static constexpr std::wstring_view kText = L"file check gate";

  void OnEntry(const DebugLogEntry& entry) override {
    if (entry.text == kText) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
};

}  // namespace TestSupport
