/*
 * Lists a directory in the manner of the Windows find calls and holds the conversions of times,
 * attributes and names this needs. Next does the walking: it produces "." and ".." itself, then
 * takes names from readdir, looks each one up relative to the directory's descriptor and fills
 * current_ through FillFindData. The narrow FindNext runs the same walk and converts the wide
 * record with CopyFindData. The DIR stream owns the descriptor in fd_, so the two are given up
 * together.
 */
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/SystemError.h"
#include "core/TextConv.h"
#include "fs/PosixFs.h"
#include "fs/implFS.h"

namespace fs {

FileTime FileTime::FromWinFileTime(uint64_t winTime) {
  // Times before 1970 wrap in the unsigned subtraction and become negative in the cast. The unit
  // is 100 ns: d = 15000000 gives 1 second and 500000000 nanoseconds, d = -15000000 gives -1 and
  // -500000000, since division rounds toward zero.
  const int64_t d = static_cast<int64_t>(winTime - kWinEpochTo1970);
  FileTime t;
  t.seconds = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(d / 10000000)));
  t.nanoseconds = static_cast<int32_t>((d % 10000000) * 100);
  return t;
}

uint32_t AttributesFromWin(uint32_t win) {
  // The normal attribute means that no other is set, so it has no bit of its own.
  if (win == kWinAttrNormal) return 0;
  static constexpr struct {
    uint32_t win;
    uint32_t bit;
  } kMap[] = {
      {kWinAttrReadOnly, kAttrReadOnly},         {kWinAttrSystem, kAttrSystem},
      {kWinAttrHidden, kAttrHidden},             {kWinAttrArchive, kAttrArchive},
      {kWinAttrTemporary, kAttrTemporary},       {kWinAttrCompressed, kAttrCompressed},
      {kWinAttrEncrypted, kAttrEncrypted},       {kWinAttrSparseFile, kAttrSparse},
      {kWinAttrReparsePoint, kAttrReparsePoint}, {kWinAttrOffline, kAttrOffline},
      {kWinAttrNotContentIndexed, kAttrNotContentIndexed}, {kWinAttrDirectory, kAttrDirectory},
      {kWinAttrDevice, kAttrDevice},
  };
  uint32_t bits = 0;
  // Windows bits without an entry in kMap are dropped.
  for (const auto& m : kMap)
    if (win & m.win) bits |= m.bit;
  return bits;
}

void FillFindData(const std::wstring& name, uint64_t size, uint64_t created, uint64_t accessed, uint64_t written,
                  uint32_t winAttributes, FindDataW* data) {
  data->size = size;
  data->created = FileTime::FromWinFileTime(created);
  data->lastAccessed = FileTime::FromWinFileTime(accessed);
  data->lastWritten = FileTime::FromWinFileTime(written);
  data->attributes = AttributesFromWin(winAttributes);
  // A longer name is cut. The terminator can land at index kFindNameMaxW, so the array needs one
  // element more than that.
  const size_t n = std::min(name.size(), kFindNameMaxW);
  std::copy_n(name.data(), n, data->name);
  data->name[n] = L'\0';
}

void CopyFindData(const FindDataW& from, FindDataA* to) {
  // Copies the part both record types inherit; just the name needs converting.
  static_cast<FileDescription&>(*to) = static_cast<const FileDescription&>(from);
  // wcslen relies on the terminator that FillFindData writes.
  const std::string utf8 = cmn::WideToUtf8(from.name, std::wcslen(from.name));
  // Cut at a character boundary, so the name stays valid UTF-8.
  size_t n = std::min(utf8.size(), kFindNameRoom - 1);
  while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  std::memcpy(to->name, utf8.data(), n);
  to->name[n] = '\0';
}

implFileFinder::implFileFinder(implFS* owner, DIR* dir, std::wstring pattern)
    : OsFileHandle(owner, ::dirfd(dir)), dir_(dir), pattern_(std::move(pattern)) {}

// closedir closes the descriptor as well, so fd_ is only marked invalid; closing it again could
// hit an unrelated file that had received the same number.
implFileFinder::~implFileFinder() {
  if (dir_) ::closedir(dir_);
  dir_ = nullptr;
  fd_ = -1;
}

void implFileFinder::Close() {
  if (dir_) ::closedir(dir_);
  dir_ = nullptr;
  fd_ = -1;
  lastError_ = 0;
}

bool implFileFinder::Next(FindDataW* data) {
  if (!dir_) {
    lastError_ = os::kErrInvalidHandle;
    return false;
  }
  for (;;) {
    const char* name;
    // readdir promises no order, so the two dot entries are supplied first here and skipped when
    // they turn up in the stream.
    if (stage_ < 2) {
      name = stage_ == 0 ? "." : "..";
      ++stage_;
    } else {
      // readdir returns null both at the end and on an error, and only errno tells them apart, so
      // it must be cleared before the call.
      errno = 0;
      const dirent* entry = ::readdir(dir_);
      if (!entry) {
        lastError_ = errno == 0 ? uint32_t{os::kErrNoMoreFiles} : static_cast<uint32_t>(os::WinErrorFromErrno(errno));
        return false;
      }
      name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    }
    posix::EntryInfo info;
    if (posix::StatEntry(fd_, name, &info) != 0) continue;  // gone since it was listed
    FillFindData(cmn::Utf8ToWide(name), info.size, info.created, info.accessed, info.written, info.winAttributes,
                 &current_);
    if (data) *data = current_;
    lastError_ = 0;
    return true;
  }
}

bool implFileFinder::FindNext(FindDataW* data) { return Next(data); }

bool implFileFinder::FindNext(FindDataA* data) {
  FindDataW wide;
  if (!Next(&wide)) return false;
  if (data) CopyFindData(wide, data);
  return true;
}

}  // namespace fs
