#pragma once
// Prints every line of a debug log on standard output (the program entry
// installs one when asked to show the log on the console). The owner
// removes it from the log (SetSniffer(nullptr)) before destroying it.
//
// The console never holds the log: the writer thread that calls OnLine
// also writes the log's file and ends the log. So a line goes out only as
// far as standard output takes it at once (NonBlockingStdout); a line it
// takes none of is dropped, and once it takes lines again the first one is
// "Debug log: <n> lines not shown (the console did not take them)". The rest
// of a line it took in part goes out before anything else, so lines are
// never torn or run together.
//
// Thread affinity: OnLine runs on the log's writer thread (in synchronous
// mode on the writing thread, under the log's lock): one call at a time.

#include <cstdint>
#include <string>

#include "core/IDebugLog.h"
#include "diag/NonBlockingStdout.h"

class LogToConsoleSniffer : public IDebugLogSniffer {
 public:
  // How a line ends on the console. The log's lines already end with CR LF:
  // kAddEndOfLine prints a further end of line after that (an empty line
  // follows each one); kOwnEndOfLine prints the line's own end, and each CR LF
  // inside a multi-line entry, as one LF.
  enum class LineEnd { kAddEndOfLine, kOwnEndOfLine };

  explicit LogToConsoleSniffer(LineEnd lineEnd = LineEnd::kAddEndOfLine) : lineEnd_(lineEnd) {}

  // The line as UTF-8 and its end as chosen, as far as the console takes it.
  void OnLine(const std::wstring& line) override;

 private:
  std::string ConsoleText(const std::wstring& line) const;
  // Writes what the console takes at once; returns how many bytes.
  size_t Send(const std::string& bytes);
  // Hands one line to the console and keeps what it did not take for
  // FinishLine; false when it took none of it.
  bool Offer(const std::string& bytes);
  // Sends the rest of a line taken in part; true when none is left.
  bool FinishLine();

  const LineEnd lineEnd_;
  NonBlockingStdout console_;
  std::string rest_;
  uint64_t missed_ = 0;
};
