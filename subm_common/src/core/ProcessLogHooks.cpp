#include "core/ProcessLogHooks.h"

#include "core/ProcessLogRegistry.h"
#include "core/IDebugLog.h"

// Unchecked failures reach the main debug log only while the environment
// publishes it; the environment is never brought up from here (an ErrInfo
// dying inside the environment's own construction or destruction would
// otherwise re-enter it), and a failure raised while one is being written
// on the same thread is dropped instead of recursing.
namespace cmn::detail {

namespace {
thread_local bool t_writing = false;
}

void WriteToProcessLog(const std::wstring& text) {
  if (t_writing) return;
  struct Guard {
    Guard() { t_writing = true; }
    ~Guard() { t_writing = false; }
  } guard;
  WithPublishedProcessLog([&](IDebugLog& log) { log.Write(std::wstring_view(text)); });
}

std::wstring ProcessLogLineBreak() {
  std::wstring lineBreak = L"\r\n";
  WithPublishedProcessLog([&](IDebugLog& log) { lineBreak = log.GetLineBreak(); });
  return lineBreak;
}

}  // namespace cmn::detail
