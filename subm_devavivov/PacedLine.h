#pragma once
// DevAvivov::PacedLine: a log line that a repeated failure of the
// front-panel link writes (a board that refuses every connection, a board
// that sends garbage), paced by the program's rule for repeated failure
// lines (diag::LogRefusalNow): the first occurrence is written, then at
// most one per pace period (a minute), and that one says how many were
// left unwritten since the last line. After a recovery (Recovered) the
// next occurrence is news and is written at once.
//
// Thread affinity: any thread; the count is atomic and the pace has its
// own lock.

#include <atomic>
#include <cstdint>
#include <string>

namespace DevAvivov {

class PacedLine {
 public:
  // `key` names what fails where, for the pace (shared by every line with
  // the same key in the process).
  explicit PacedLine(std::wstring key);

  // For one occurrence whose line is `text`: true when it is written now,
  // with `line` set to the text and, when occurrences were left out since
  // the last line, " (N more since the last line)".
  bool Take(const std::wstring& text, std::wstring& line);
  // The failure has ended: its next occurrence is written at once.
  void Recovered();

  const std::wstring& Key() const { return key_; }

 private:
  const std::wstring key_;
  std::atomic<uint64_t> skipped_{0};
  std::atomic<bool> recovered_{false};
};

}  // namespace DevAvivov
