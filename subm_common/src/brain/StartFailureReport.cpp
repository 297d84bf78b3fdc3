/*
 * Turns an ErrInfo into a multi-line UTF-8 message and writes it to standard error. The error text
 * is first split into non-empty lines, which are then joined under a heading and followed by the
 * debug log's location when it is known.
 */
#include "brain/StartFailureReport.h"

#include <cstdio>

#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "diag/DebugLog.h"

namespace Core {

std::vector<std::wstring> ErrorLines(const ErrInfo& failure) {
  const std::wstring text = failure.GetType() == ErrInfo::kTypeSystem ? failure.ToShortString() : failure.GetText();
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    // Either character ends a piece, so "a\r\n  b" gives "a", an empty piece that is dropped
    // below, and "b".
    size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    // For a line of blanks only, the search returns npos and erase empties the whole line.
    if (!lines.empty()) line.erase(0, line.find_first_not_of(L' '));
    if (!line.empty()) lines.push_back(std::move(line));
    // Without a further line break this passes the text's size and ends the loop.
    start = end + 1;
  }
  return lines;
}

std::string StartFailureText(const std::wstring& what, const ErrInfo& failure, IDebugLog* log) {
  const std::vector<std::wstring> lines = ErrorLines(failure);
  std::wstring text = what + L":";
  if (!lines.empty()) text += L" " + lines.front();
  text += L"\n";
  for (size_t i = 1; i < lines.size(); ++i) text += lines[i] + L"\n";
  if (log) {
    const std::wstring file = log->GetCurrentFilePath();
    // The log's writer opens its first file on its own thread.
    const auto* debugLog = dynamic_cast<const CDebugLog*>(log);
    if (!file.empty()) {
      text += L"Debug log: " + file + L"\n";
    } else if (debugLog && !debugLog->GetLogFolder().empty()) {
      text += L"Debug log folder: " + debugLog->GetLogFolder() + L"\n";
    }
  }
  return cmn::WideToUtf8(text);
}

void ReportStartFailure(const std::wstring& what, const ErrInfo& failure, IDebugLog* log) {
  const std::string text = StartFailureText(what, failure, log);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace Core
