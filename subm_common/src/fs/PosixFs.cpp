/*
 * Turns wide paths, errno values and stat records into the Windows forms that the file-system
 * layer reports. A caller makes the native path, runs its system call and hands errno with that
 * same path to PathError, which may look at the disk again to choose the code. StatEntry brings
 * the time and attribute conversions together in one record. No state is kept between calls.
 */
#include "fs/PosixFs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/SystemError.h"
#include "core/TextConv.h"
#include "fs/IFS.h"

namespace fs::posix {

bool ToNativePath(const std::wstring& path, std::string* native) {
  native->clear();
  // System calls stop at the first NUL, so a path holding one would name a different entry than
  // the caller meant.
  if (path.find(L'\0') != std::wstring::npos) return false;
  if (path.empty()) return true;
  *native = cmn::WideToUtf8(path);
  return !native->empty();
}

namespace {

bool FolderExists(const std::string& nativePath) {
  const size_t slash = nativePath.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current folder
  // For "/x" the separator is at 0 and substr would give an empty text, so the root is named
  // outright.
  const std::string folder = slash == 0 ? std::string("/") : nativePath.substr(0, slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void FillFromStatx(const struct statx& sx, EntryInfo* info) {
  info->size = sx.stx_size;
  info->accessed = WinTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  info->written = WinTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  info->created = (sx.stx_mask & STATX_BTIME) ? WinTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                               : info->written;
}

}  // namespace

uint32_t PathError(int err, const std::string& nativePath) {
  switch (err) {
    case ENOENT:
      return FolderExists(nativePath) ? os::kErrFileNotFound : os::kErrPathNotFound;
    case ENOTDIR:
      return os::kErrPathNotFound;
    case EEXIST:
      return os::kErrFileExists;
    case EISDIR:
      return os::kErrAccessDenied;
    default:
      return static_cast<uint32_t>(os::WinErrorFromErrno(err));
  }
}

uint64_t WinTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  // One tick is 100 ns: 1 s and 250 ns give 10000000 + 2 = 10000002 ticks, the remainder being
  // dropped.
  const int64_t ticks = seconds * 10000000 + nanoseconds / 100;
  const int64_t win = ticks + static_cast<int64_t>(kWinEpochTo1970);
  return win < 0 ? 0 : static_cast<uint64_t>(win);
}

uint32_t WinAttributesFromMode(uint32_t mode, bool isLink) {
  uint32_t attrs = 0;
  if (S_ISDIR(mode)) attrs |= kWinAttrDirectory;
  if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode)) attrs |= kWinAttrDevice;
  if (isLink) attrs |= kWinAttrReparsePoint;
  if ((mode & 0222) == 0) attrs |= kWinAttrReadOnly;
  return attrs == 0 ? kWinAttrNormal : attrs;
}

int StatEntry(int dirFd, const char* name, EntryInfo* info) {
  const unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
  const int emptyPath = (name[0] == '\0') ? AT_EMPTY_PATH : 0;
  struct statx sx;
  if (::statx(dirFd, name, emptyPath | AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) return errno;
  const bool isLink = S_ISLNK(sx.stx_mode);
  // The first call looked at the link itself; this one follows it. When the target is missing, sx
  // keeps the link's own record.
  if (isLink) {
    struct statx target;
    if (::statx(dirFd, name, emptyPath, mask, &target) == 0) sx = target;
  }
  FillFromStatx(sx, info);
  info->winAttributes = WinAttributesFromMode(sx.stx_mode, isLink);
  return 0;
}

int SyncParentFolder(const std::string& nativePath) {
  const size_t slash = nativePath.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : nativePath.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is read before close, which could overwrite it.
  const int rc = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}

}  // namespace fs::posix
