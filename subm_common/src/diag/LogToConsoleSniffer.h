#pragma once
// Prints every line of a debug log on standard output (the program entry
// installs one when asked to show the log on the console). The owner
// removes it from the log (SetSniffer(nullptr)) before destroying it.
//
// Thread affinity: OnLine runs on the log's writer thread.

#include "core/IDebugLog.h"

class LogToConsoleSniffer : public IDebugLogSniffer {
 public:
  // The line as UTF-8, then an end of line; flushed at once.
  void OnLine(const std::wstring& line) override;
};
