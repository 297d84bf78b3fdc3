#pragma once
// Paths held as text. "/" separates folders; fs::NormalizePath also turns
// "\" into "/". A path that begins with "/" is absolute. Nothing here touches
// the disk except fs::GetModulePath.
//
// All functions are re-entrant.

#include <string>
#include <string_view>
#include <vector>

namespace fs {

// The one separator character every helper uses.
constexpr wchar_t kPathSeparator = L'/';
constexpr char kPathSeparatorA = '/';
inline wchar_t PathSeparator() { return kPathSeparator; }
inline char PathSeparatorA() { return kPathSeparatorA; }

// In place: "\" becomes "/"; "." components are removed; ".." removes the
// component before it (a leading ".." of a relative path stays); repeated
// separators, letter case and a trailing separator stay; nothing is resolved
// against the current folder. "/a/.." gives "/". Returns `path`.
std::wstring& NormalizePath(std::wstring& path);

// In place: a trailing NUL character is removed first; then one trailing
// separator is removed when present.
std::wstring& RemoveTrailingSeparator(std::wstring& path);
std::string& RemoveTrailingSeparatorA(std::string& path);

// In place: a trailing NUL character is removed first; an empty text
// becomes "/"; otherwise a separator is appended unless there is one.
std::wstring& AddTrailingSeparator(std::wstring& path);
std::string& AddTrailingSeparatorA(std::string& path);
std::wstring WithTrailingSeparator(std::wstring&& path);
std::string WithTrailingSeparatorA(std::string&& path);

// Everything before the last separator; empty when there is none, or when
// the only separator is the first character.
std::wstring GetDirPart(std::wstring_view path);
std::string GetDirPartUtf8(std::string_view path);

// The last component; a trailing separator is ignored ("/dir/" gives "dir");
// empty when no separator comes before the name.
std::wstring GetFileNamePart(std::wstring_view path);

// The file of the module that holds `address` (the program for null): the
// whole normalised path when `fullPath`, else the file name only; without
// its extension unless `keepExtension`.
std::wstring GetModulePath(bool fullPath, bool keepExtension, const void* address = nullptr);
std::string GetModulePathUtf8(bool fullPath, bool keepExtension, const void* address = nullptr);
// The full path without extension; the debug log names its files with it.
std::wstring GetModulePathNoExt(const void* address = nullptr);

// Gives both parts exactly one trailing separator (an empty part becomes
// "/"), joins them and removes one trailing separator: "/a" and "b" give
// "/a/b", "" and "b" give "/b", "/a" and "" give "/a/".
std::wstring CombinePath(const std::wstring& base, const wchar_t* name);

// The same join over any number of narrow parts.
std::string JoinPathA(std::initializer_list<std::string_view> parts);
template <typename... Parts>
std::string JoinPathA(const Parts&... parts) {
  return JoinPathA({std::string_view(parts)...});
}

}  // namespace fs

namespace cmn {

// The join of two path parts with exactly one separator between them (the
// rule of fs::CombinePath).
std::wstring ConcatText(std::wstring_view a, std::wstring_view b);

// The pieces between delimiters, read like lines: an empty text gives none,
// adjacent delimiters give an empty piece, a trailing delimiter adds none,
// a leading one gives an empty first piece.
std::vector<std::wstring> SplitString(std::wstring_view text, wchar_t delimiter);

}  // namespace cmn
