#pragma once
// Whole-file read and write helpers over the process file-system object.
// Each returns an ErrInfo: on failure a system error whose code is the
// Windows error number and whose text names the step and the file, e.g.
// open error: file "/data/a.json".
//
// All functions are re-entrant.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ErrInfo.h"

namespace fs {

// Reads the whole file into `bytes` (emptied first). After a failed read
// `bytes` keeps the file's size.
ErrInfo ReadWholeFile(const std::wstring& path, std::string& bytes);
// The same for a file of at most `maxBytes` bytes: a larger one is not read
// (nothing is allocated for it) and fails with 223 (file too large).
ErrInfo ReadWholeFile(const std::wstring& path, std::string& bytes, uint64_t maxBytes);
ErrInfo ReadTextFile(const std::wstring& path, std::string& bytes);
// The file as UTF-8 text; after a failure, the text of what was read. A
// byte-order mark stays as U+FEFF.
ErrInfo ReadTextFileW(const std::wstring& path, std::wstring& text);

// Writes `size` bytes in one call. `truncate` makes a new empty file, else
// the data is appended (the file is made when missing); `flush` syncs the
// data to the disk before the file is closed.
ErrInfo WriteToFile(const std::wstring& path, const void* data, size_t size, bool truncate, bool flush);
// Replaces the file with `bytes` and flushes it.
ErrInfo WriteTextFile(const std::wstring& path, const std::string& bytes);
ErrInfo WriteTextFileSz(const std::wstring& path, const char* text);
// Replaces the file with the UTF-8 form of `text` (up to its first NUL).
ErrInfo WriteTextFileW(const std::wstring& path, const wchar_t* text);

}  // namespace fs
