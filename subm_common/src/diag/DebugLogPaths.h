#pragma once
// Program and folder names the debug log and the environment derive their
// paths from.

#include <string>

namespace diag {

// The program's folder, without a trailing "/".
std::wstring ProgramFolder();
// The program's file name, extension kept.
std::wstring ProgramFileName();
// The temporary folder (TMPDIR, else /tmp) with a trailing "/".
std::wstring TempFolder();
// "\" becomes "/", "." and ".." components are resolved (fs::NormalizePath).
std::wstring NormalizeSlashes(std::wstring path);

}  // namespace diag
