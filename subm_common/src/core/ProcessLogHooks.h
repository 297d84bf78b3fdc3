#pragma once
// How the lowest layer reaches the process debug log without depending on it:
// ErrInfo writes unchecked failures through these, and joins appended error
// texts with the log's line break. The process environment provides them.

#include <string>

namespace cmn::detail {

// Writes one entry without level to the process debug log, when there is one.
void WriteToProcessLog(const std::wstring& text);

// The process debug log's line break, or CR LF when there is no log.
std::wstring ProcessLogLineBreak();

}  // namespace cmn::detail
