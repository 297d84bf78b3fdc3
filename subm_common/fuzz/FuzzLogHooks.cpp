// The fuzzing build has no debug log: unchecked failures go nowhere.
#include "core/ProcessLogHooks.h"

namespace cmn::detail {
void WriteToProcessLog(const std::wstring&) {}
std::wstring ProcessLogLineBreak() { return L"\r\n"; }
}  // namespace cmn::detail
