#pragma once
// Program and folder names the debug log and the environment derive their
// paths from.

#include <string>

namespace diaglog {

// Full path of the program file (/proc/self/exe); empty when unknown.
std::wstring ProgramPath();
// The program's folder, without a trailing "/".
std::wstring ProgramFolder();
// The program's file name (it has no extension here).
std::wstring ProgramFileName();
// The temporary folder (TMPDIR, else /tmp) with a trailing "/".
std::wstring TempFolder();
// Turns "\" into "/".
std::wstring NormalizeSlashes(std::wstring path);

}  // namespace diaglog
