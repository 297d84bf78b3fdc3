#pragma once
// POSIX helpers shared by the file-system layer: native path text, the
// Windows error numbers of path operations, and stat values in the forms the
// layer reports (Windows attributes and file times).

#include <cstdint>
#include <string>

struct statx;

namespace fs::posix {

// The native (UTF-8) form of a wide path. False for text that has no native
// form: an embedded NUL character or a value that is not a code point.
bool ToNativePath(const std::wstring& path, std::string* native);

// The Windows number of a failed path operation. A missing entry is 2 when
// its folder exists and 3 when the folder itself is missing; a path through a
// file is 3 as well.
uint32_t PathError(int err, const std::string& nativePath);

// 100-ns units since 1601-01-01 UTC; 0 for a time before 1601.
uint64_t WinTimeFromUnix(int64_t seconds, uint32_t nanoseconds);

// Windows attributes of a stat record: directory, device, reparse point (a
// symbolic link), read-only (no write permission bit), else normal.
uint32_t WinAttributesFromMode(uint32_t mode, bool isLink);

// The times and size of an entry in Windows form.
struct EntryInfo {
  uint64_t size = 0;
  uint64_t created = 0;  // birth time when the file system keeps it, else the last write
  uint64_t accessed = 0;
  uint64_t written = 0;
  uint32_t winAttributes = 0;
};

// statx of `name` relative to `dirFd` (AT_FDCWD for a path; an empty name with
// a file descriptor asks about that file). A symbolic link is followed and
// marked as a reparse point; a dangling one reports the link itself.
// Returns 0 or the errno of the failure.
int StatEntry(int dirFd, const char* name, EntryInfo* info);

// Flushes the folder that holds `nativePath`, so that a rename or a new
// entry reaches the disk.
int SyncParentFolder(const std::string& nativePath);

}  // namespace fs::posix
