/*
 * Cleans, splits and joins paths as plain text, and finds the file of the running program or of a
 * loaded module. Apart from the module lookup nothing here asks the file system, so ".." is
 * resolved by dropping the component before it, whether or not that exists. NormalizePath turns
 * backslashes into "/", while the other helpers look for "/" only and need that done beforehand.
 * The joining functions rest on AddTrailing and RemoveTrailing, which serve wide and narrow text
 * alike.
 */
#include "fs/Paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "core/TextConv.h"

namespace fs {

namespace {

template <class S>
S& RemoveTrailing(S& path, typename S::value_type separator) {
  // A NUL counted in the length is dropped first, as it would hide the separator. Only one
  // separator goes: "a//" becomes "a/", and "/" becomes empty.
  if (!path.empty() && path.back() == typename S::value_type(0)) path.pop_back();
  if (!path.empty() && path.back() == separator) path.pop_back();
  return path;
}

template <class S>
S& AddTrailing(S& path, typename S::value_type separator) {
  if (!path.empty() && path.back() == typename S::value_type(0)) path.pop_back();
  if (path.empty() || path.back() != separator) path.push_back(separator);
  return path;
}

struct Component {
  std::wstring_view text;
  bool poppable;  // a kept leading ".." cannot be taken back by a later ".."
};

}  // namespace

std::wstring& NormalizePath(std::wstring& path) {
  if (path.empty()) return path;
  std::replace(path.begin(), path.end(), L'\\', kPathSeparator);
  const bool rooted = path[0] == kPathSeparator;

  const std::wstring source = path;
  const std::wstring_view rest = std::wstring_view(source).substr(rooted ? 1 : 0);
  std::vector<Component> kept;
  // Number of removable components at the end of kept. A ".." is kept only while this is 0, so
  // kept ones stand before the removable ones and pop_back takes the right one. "a/b/../c" drops b
  // and gives "a/c"; "../../a" stays as it is.
  size_t poppable = 0;
  size_t pos = 0;
  while (pos < rest.size()) {
    const size_t end = rest.find(kPathSeparator, pos);
    const std::wstring_view part = rest.substr(pos, end == std::wstring_view::npos ? std::wstring_view::npos : end - pos);
    const bool last = end == std::wstring_view::npos;
    if (part == L".") {
      // removed with its separator
    } else if (part == L"..") {
      if (poppable > 0) {
        kept.pop_back();
        --poppable;
      } else {
        kept.push_back({part, false});
      }
    } else {
      // The empty component of a doubled separator lands here too: "a//b" is left alone, and a
      // ".." after the doubled separator takes back the empty component, not the "a".
      kept.push_back({part, true});
      ++poppable;
    }
    if (last) break;
    pos = end + 1;
    if (pos == rest.size()) {
      // The text ends with a separator: it stays.
      kept.push_back({std::wstring_view(), false});
      break;
    }
  }

  std::wstring out;
  out.reserve(source.size());
  if (rooted) out.push_back(kPathSeparator);
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back(kPathSeparator);
    out.append(kept[i].text);
  }
  // A relative path that lost its first component to ".." and now starts
  // with an empty one does not become absolute.
  if (!rooted && !out.empty() && out[0] == kPathSeparator) out.erase(0, 1);
  path = std::move(out);
  return path;
}

std::wstring& RemoveTrailingSeparator(std::wstring& path) { return RemoveTrailing(path, kPathSeparator); }
std::string& RemoveTrailingSeparatorA(std::string& path) { return RemoveTrailing(path, kPathSeparatorA); }
std::wstring& AddTrailingSeparator(std::wstring& path) { return AddTrailing(path, kPathSeparator); }
std::string& AddTrailingSeparatorA(std::string& path) { return AddTrailing(path, kPathSeparatorA); }

std::wstring WithTrailingSeparator(std::wstring&& path) {
  std::wstring result = std::move(path);
  AddTrailing(result, kPathSeparator);
  return result;
}

std::string WithTrailingSeparatorA(std::string&& path) {
  std::string result = std::move(path);
  AddTrailing(result, kPathSeparatorA);
  return result;
}

std::wstring GetDirPart(std::wstring_view path) {
  const size_t slash = path.find_last_of(kPathSeparator);
  // An entry directly under the root counts as having no folder part: "/a" and "a" both give an
  // empty text, "/a/b" gives "/a".
  if (slash == std::wstring_view::npos || slash == 0) return std::wstring();
  return std::wstring(path.substr(0, slash));
}

std::string GetDirPartUtf8(std::string_view path) { return cmn::WideToUtf8(GetDirPart(cmn::Utf8ToWide(path))); }

std::wstring GetFileNamePart(std::wstring_view path) {
  // One trailing separator is ignored, so "a/b/" gives "b". With no other separator the result is
  // empty: a bare "b" is not returned as a file name.
  if (!path.empty() && path.back() == kPathSeparator) path.remove_suffix(1);
  const size_t slash = path.find_last_of(kPathSeparator);
  if (slash == std::wstring_view::npos) return std::wstring();
  return std::wstring(path.substr(slash + 1));
}

namespace {

std::string ProgramFile() {
  char buffer[PATH_MAX + 1];
  // readlink writes no terminator, so the string is built from the returned length; a failure
  // gives an empty string.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ModuleFile(const void* address) {
  if (address) {
    Dl_info info = {};
    if (::dladdr(address, &info) != 0 && info.dli_fname && info.dli_fname[0] != '\0') {
      // The program itself is named by how it was started; take its real
      // file instead.
      void* self = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
      Dl_info mainInfo = {};
      const bool isProgram = self && ::dladdr(reinterpret_cast<const void*>(&ProgramFile), &mainInfo) != 0 &&
                             mainInfo.dli_fbase == info.dli_fbase;
      if (self) ::dlclose(self);
      if (!isProgram) return info.dli_fname;
    }
  }
  return ProgramFile();
}

}  // namespace

std::wstring GetModulePath(bool fullPath, bool keepExtension, const void* address) {
  const std::wstring name = cmn::Utf8ToWide(ModuleFile(address));
  const size_t lastSlash = name.find_last_of(kPathSeparator);
  const size_t lastDot = name.find_last_of(L'.');
  size_t end = name.size();
  // A dot counts only after the last separator, so "/opt/x.d/tool" loses nothing.
  // "/opt/app/tool.so" without folder and extension has start 9 and end 13, which gives "tool".
  if (!keepExtension && lastDot != std::wstring::npos && (lastSlash == std::wstring::npos || lastDot > lastSlash))
    end = lastDot;
  const size_t start = (fullPath || lastSlash == std::wstring::npos) ? 0 : lastSlash + 1;
  std::wstring result = name.substr(start, end - start);
  if (fullPath) NormalizePath(result);
  return result;
}

std::string GetModulePathUtf8(bool fullPath, bool keepExtension, const void* address) {
  return cmn::WideToUtf8(GetModulePath(fullPath, keepExtension, address));
}

std::wstring GetModulePathNoExt(const void* address) { return GetModulePath(true, false, address); }

std::wstring CombinePath(const std::wstring& base, const wchar_t* name) {
  return cmn::ConcatText(base, name ? std::wstring_view(name) : std::wstring_view());
}

std::string JoinPathA(std::initializer_list<std::string_view> parts) {
  std::string result;
  for (std::string_view part : parts) {
    std::string piece(part);
    // Each piece brings its own separator and the last one is taken off after the loop, so "a/"
    // and "b" give "a/b". An empty piece adds a lone separator: "a", "" and "b" give "a//b".
    AddTrailing(piece, kPathSeparatorA);
    result += piece;
  }
  RemoveTrailing(result, kPathSeparatorA);
  return result;
}

}  // namespace fs

namespace cmn {

std::wstring ConcatText(std::wstring_view a, std::wstring_view b) {
  // Both texts get a trailing separator and one is removed at the end: "a" and "b/" give "a/b". An
  // empty second text turns "a" into "a/".
  std::wstring result = fs::WithTrailingSeparator(std::wstring(a));
  result += fs::WithTrailingSeparator(std::wstring(b));
  return fs::RemoveTrailingSeparator(result);
}

std::vector<std::wstring> SplitString(std::wstring_view text, wchar_t delimiter) {
  std::vector<std::wstring> pieces;
  size_t pos = 0;
  // The loop ends once the text is used up, so a final delimiter adds no empty piece while earlier
  // ones can: "a,,b," split at the comma gives "a", "" and "b".
  while (pos < text.size()) {
    const size_t end = text.find(delimiter, pos);
    if (end == std::wstring_view::npos) {
      pieces.emplace_back(text.substr(pos));
      break;
    }
    pieces.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return pieces;
}

}  // namespace cmn
