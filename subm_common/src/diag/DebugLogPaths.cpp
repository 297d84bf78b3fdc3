/*
 * Builds the debug log's program and temporary paths from the fs helpers and the TMPDIR variable.
 */
#include "diag/DebugLogPaths.h"

#include <cstdlib>

#include "core/TextConv.h"
#include "fs/Paths.h"

namespace diag {

std::wstring ProgramFolder() { return fs::GetDirPart(fs::GetModulePath(true, true)); }

std::wstring ProgramFileName() { return fs::GetModulePath(false, true); }

std::wstring TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so both cases give "/tmp/".
  std::wstring folder = cmn::Utf8ToWide(std::string_view(tmp && *tmp ? tmp : "/tmp"));
  return fs::AddTrailingSeparator(folder);
}

std::wstring NormalizeSlashes(std::wstring path) { return fs::NormalizePath(path); }

}  // namespace diag
