#include "core/ProcessLogHooks.h"

// Until the process environment exists there is no debug log: unchecked
// failures go nowhere and appended texts are joined with CR LF.
namespace cmn::detail {

void WriteToProcessLog(const std::wstring&) {}

std::wstring ProcessLogLineBreak() { return L"\r\n"; }

}  // namespace cmn::detail
