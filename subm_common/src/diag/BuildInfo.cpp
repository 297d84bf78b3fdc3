/*
 * Builds the wide banner texts from compile-time macros and the program's file name.
 */
#include "diag/BuildInfo.h"

#include "core/TextConv.h"
#include "diag/DebugLogPaths.h"

#ifndef VT_COMMIT_HASH
#define VT_COMMIT_HASH "0000000000000000000000000000000000000000"
#endif
#ifndef VT_VERSION
#define VT_VERSION "0.0.0.0"
#endif

namespace diag {

std::wstring BuildString() {
  // BuildDateText brings its own leading blank, so none is added before it.
  return ProgramFileName() + L" " + VersionText() + BuildDateText() + L" " + ToolchainTag();
}

std::wstring ToolchainTag() { return L"Linux-g++ " + cmn::Utf8ToWide(__VERSION__); }

std::wstring VersionText() { return L"v" + cmn::Utf8ToWide(VT_VERSION); }

// The compiler fills these in when it compiles this file, so rebuilding other files alone leaves
// them unchanged.
std::wstring BuildDateText() { return L" " + cmn::Utf8ToWide(__DATE__) + L" " + cmn::Utf8ToWide(__TIME__); }

std::wstring CommitHash() { return cmn::Utf8ToWide(VT_COMMIT_HASH); }

}  // namespace diag
