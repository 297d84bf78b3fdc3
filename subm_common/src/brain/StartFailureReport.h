#pragma once
// What a program says on standard error when its brain does not initialise:
// whoever started it sees neither the debug log nor where it is, and a
// refusal of an unreadable storage names there the files to mend and why.
//
// Thread affinity: any thread; the report is one write to standard error.

#include <string>
#include <vector>

#include "core/ErrInfo.h"

class IDebugLog;

namespace Core {

// The failure's text line by line: the line breaks its texts were joined
// with (ErrInfo::AppendError) end the lines, and the blanks the debug log
// puts before continuation lines go. A system error keeps its code.
std::vector<std::wstring> ErrorLines(const ErrInfo& failure);

// "<what>: " and the failure's first line, its further lines, then where
// the debug log is: its current file, or its folder while no file is open.
// UTF-8, each line ended by a line feed.
std::string StartFailureText(const std::wstring& what, const ErrInfo& failure, IDebugLog* log);

// StartFailureText on standard error, flushed.
void ReportStartFailure(const std::wstring& what, const ErrInfo& failure, IDebugLog* log);

}  // namespace Core
