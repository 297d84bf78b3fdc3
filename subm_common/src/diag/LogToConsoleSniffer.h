#pragma once
// Prints every line of a debug log on standard output (the program entry
// installs one when asked to show the log on the console). The owner
// removes it from the log (SetSniffer(nullptr)) before destroying it.
//
// Thread affinity: OnLine runs on the log's writer thread.

#include "core/IDebugLog.h"

class LogToConsoleSniffer : public IDebugLogSniffer {
 public:
  // How a line ends on the console. The log's lines already end with CR LF:
  // kAddEndOfLine prints a further end of line after that (an empty line
  // follows each one); kOwnEndOfLine prints the line's own end, and each CR LF
  // inside a multi-line entry, as one LF.
  enum class LineEnd { kAddEndOfLine, kOwnEndOfLine };

  explicit LogToConsoleSniffer(LineEnd lineEnd = LineEnd::kAddEndOfLine) : lineEnd_(lineEnd) {}

  // The line as UTF-8 and its end as chosen; flushed at once.
  void OnLine(const std::wstring& line) override;

 private:
  const LineEnd lineEnd_;
};
