#include "diag/DebugLogPaths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "core/TextConv.h"

namespace diaglog {

std::wstring ProgramPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  return cmn::Utf8ToWide(std::string_view(buf, static_cast<size_t>(n)));
}

std::wstring ProgramFolder() {
  const std::wstring path = ProgramPath();
  const size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::wstring ProgramFileName() {
  const std::wstring path = ProgramPath();
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::wstring folder = cmn::Utf8ToWide(std::string_view(tmp && *tmp ? tmp : "/tmp"));
  if (folder.back() != L'/') folder += L'/';
  return folder;
}

std::wstring NormalizeSlashes(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'\\') c = L'/';
  return path;
}

}  // namespace diaglog
