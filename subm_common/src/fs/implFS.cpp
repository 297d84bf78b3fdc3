/*
 * Carries out file and folder operations with POSIX calls and reports failures as Windows error
 * numbers. A typical operation clears the calling thread's last error, makes the native path, runs
 * the system call and stores the translated code; narrow overloads convert their text and call the
 * wide ones. Open and FindFirst hand out objects that enter themselves in a handle table guarded
 * by tableMutex_, and destroying the file-system object deletes those still listed there. The end
 * of the code holds one object for the whole process, made on request and counted by references.
 */
#include "fs/implFS.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "core/SystemError.h"
#include "core/TextConv.h"
#include "fs/PosixFs.h"

namespace fs {

namespace {

// The last error of the calling thread and the object it belongs to.
struct ThreadLastError {
  // Each thread has a single record for all implFS objects. The owner tells whose code it is, so
  // GetLastError gives 0 when another object wrote last.
  const implFS* owner = nullptr;
  uint32_t code = 0;
};
thread_local ThreadLastError t_lastError;

// Reads the file behind `fromFd` into `toFd` from its start.
int CopyContent(int fromFd, int toFd) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fromFd, buffer, sizeof(buffer));
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    ssize_t done = 0;
    // write may take fewer bytes than asked for, so the rest is offered again from where it
    // stopped.
    while (done < n) {
      const ssize_t w = ::write(toFd, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
  }
}

// Device and inode together identify a file, so two hard links or two spellings of one path count
// as the same file.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// ---------------------------------------------------------------------------
// Handle table

OsFileHandle::OsFileHandle(implFS* owner, int fd) : fd_(fd), owner_(owner), slot_(owner->EnterHandle(this)) {}

// ~implFS sets slot_ to kNoSlot before it deletes a handle. It holds tableMutex_ at that moment,
// so calling LeaveHandle from here would lock the same mutex twice and hang.
OsFileHandle::~OsFileHandle() {
  if (slot_ != kNoSlot) owner_->LeaveHandle(slot_);
}

// Finds a free slot by going round the table once from hint_, and appends when there is none. With
// 4 slots, hint_ 2 and only slot 1 free, it tries 2, 3, 0 and then 1. Slots do not move while a
// handle holds them, so the returned number stays valid until LeaveHandle.
uint32_t implFS::EnterHandle(OsFileHandle* handle) {
  std::lock_guard<std::mutex> lock(tableMutex_);
  const size_t size = table_.size();
  if (hint_ >= size) hint_ = 0;
  size_t slot = size;  // none free
  // A full table is known from the count alone, which saves a useless scan.
  if (occupied_ < size) {
    if (table_[hint_] == nullptr) {
      slot = hint_;
    } else {
      for (size_t i = (hint_ + 1) % size; i != hint_; i = (i + 1) % size) {
        if (table_[i] == nullptr) {
          slot = i;
          break;
        }
      }
    }
  }
  if (slot == size) {
    // kNoSlot means "not registered" and must never be given out as a real index.
    if (size >= OsFileHandle::kNoSlot) return OsFileHandle::kNoSlot;
    try {
      table_.push_back(handle);
    } catch (const std::bad_alloc&) {
      return OsFileHandle::kNoSlot;
    }
  } else {
    table_[slot] = handle;
  }
  // The hint now names a taken slot; the next search steps on from here unless LeaveHandle moves
  // it first.
  hint_ = slot;
  ++occupied_;
  return static_cast<uint32_t>(slot);
}

// Frees the slot but never shrinks the table. An unknown or already empty slot is ignored, so
// occupied_ is not lowered twice for one handle.
void implFS::LeaveHandle(uint32_t slot) {
  std::lock_guard<std::mutex> lock(tableMutex_);
  const size_t size = table_.size();
  if (slot >= size || table_[slot] == nullptr) return;
  table_[slot] = nullptr;
  --occupied_;
  if (slot == hint_) return;
  // Prefer the freed slot when the hint is stale or taken, or when the freed
  // slot lies far behind the search position (more than half the table).
  bool move = hint_ >= size || table_[hint_] != nullptr;
  if (!move) {
    // The distance is counted forward with wrap-around. With size 10 and hint_ 8, slot 1 is 10 - 8
    // + 1 = 3 away and the hint stays; slot 5 is 7 away, 14 > 10, and the hint moves there.
    const uint64_t distance = slot >= hint_ ? slot - hint_ : size - hint_ + slot;
    move = 2 * distance > size;
  }
  if (move) hint_ = slot;
}

uint32_t implFS::GetOccupiedSlots() {
  std::lock_guard<std::mutex> lock(tableMutex_);
  return occupied_;
}

size_t implFS::GetTableSize() {
  std::lock_guard<std::mutex> lock(tableMutex_);
  return table_.size();
}

// Files and searches that callers still hold are deleted here, so their pointers must not be used
// after the object is gone.
implFS::~implFS() {
  std::lock_guard<std::mutex> lock(tableMutex_);
  for (OsFileHandle*& entry : table_) {
    OsFileHandle* handle = entry;
    if (!handle) continue;
    entry = nullptr;
    handle->slot_ = OsFileHandle::kNoSlot;  // it must not leave the table again
    delete handle;
  }
  table_.clear();
  occupied_ = 0;
  // Only the record of the destroying thread can be reached from here.
  if (t_lastError.owner == this) t_lastError = {};
}

// ---------------------------------------------------------------------------
// Last error

void implFS::SetLastError(uint32_t code) { t_lastError = {this, code}; }

uint32_t implFS::GetLastError() { return t_lastError.owner == this ? t_lastError.code : 0; }

// ---------------------------------------------------------------------------
// Entry operations

bool implFS::DeleteFile(const std::string& path) { return DeleteFile(cmn::Utf8ToWide(path)); }

bool implFS::DeleteFile(const std::wstring& path) {
  SetLastError(0);
  std::string native;
  if (!ToNative(path, &native)) return false;
  // An empty path passes ToNative and fails here with ENOENT, which PathError reports as
  // os::kErrFileNotFound.
  if (::unlink(native.c_str()) != 0) {
    SetLastError(posix::PathError(errno, native));
    return false;
  }
  return true;
}

// Copies one file by native paths and writes *error only on failure. It leaves the thread's last
// error alone, because MoveFile translates some codes before storing them.
bool implFS::CopyFileNative(const std::string& from, const std::string& to, bool failIfExists, uint32_t* error) {
  const int src = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (src < 0) {
    *error = posix::PathError(errno, from);
    return false;
  }
  struct stat srcStat;
  if (::fstat(src, &srcStat) != 0) {
    // The record is not filled in: only errno says what happened.
    *error = os::WinErrorFromErrno(errno);
    ::close(src);
    return false;
  }
  // Opening a folder for reading succeeds on POSIX, so it has to be refused by its type.
  if (S_ISDIR(srcStat.st_mode)) {
    *error = os::kErrAccessDenied;
    ::close(src);
    return false;
  }
  // Copying a file onto itself would truncate the only copy of the data.
  struct stat dstStat;
  if (::stat(to.c_str(), &dstStat) == 0) {
    if (failIfExists) {
      *error = os::kErrFileExists;
      ::close(src);
      return false;
    }
    if (SameFile(srcStat, dstStat)) {
      *error = os::kErrSharingViolation;
      ::close(src);
      return false;
    }
  }
  // O_EXCL also catches a target that appears after the stat above; open then fails with EEXIST,
  // which gives the same os::kErrFileExists.
  const int createFlags = failIfExists ? (O_CREAT | O_EXCL) : (O_CREAT | O_TRUNC);
  const int dst = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | createFlags, srcStat.st_mode & 0777);
  if (dst < 0) {
    *error = posix::PathError(errno, to);
    ::close(src);
    return false;
  }
  int err = CopyContent(src, dst);
  if (err == 0) {
    // The copy keeps the source's permissions and last-write time.
    ::fchmod(dst, srcStat.st_mode & 07777);
    // The times are set after the content, since every write would change the last-write time
    // again.
    const struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
    ::futimens(dst, times);
  }
  // close can report a write error that was held back until now. An earlier error from the copy
  // takes precedence.
  if (::close(dst) != 0 && err == 0) err = errno;
  ::close(src);
  if (err != 0) {
    *error = os::WinErrorFromErrno(err);
    return false;
  }
  return true;
}

// A path without a native form (an embedded NUL, no UTF-8 form) leaves
// os::kErrInvalidName.
bool implFS::ToNative(const std::wstring& path, std::string* native) {
  if (posix::ToNativePath(path, native)) return true;
  SetLastError(os::kErrInvalidName);
  return false;
}

// Both paths are converted before anything is opened, so a bad target name leaves the disk
// untouched.
bool implFS::CopyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) {
  SetLastError(0);
  std::string nativeFrom, nativeTo;
  if (!ToNative(from, &nativeFrom) || !ToNative(to, &nativeTo)) return false;
  uint32_t error = 0;
  if (!CopyFileNative(nativeFrom, nativeTo, failIfExists, &error)) {
    SetLastError(error);
    return false;
  }
  return true;
}

bool implFS::MoveFile(const std::string& from, const std::string& to, uint32_t flags) {
  return MoveFile(cmn::Utf8ToWide(from), cmn::Utf8ToWide(to), flags);
}

// Tries a rename first, and copies and deletes only when the paths lie on different file systems
// and kMoveCopyAllowed is set. Whatever is left in err is then translated in one place, and a
// write-through move ends by syncing the target's folder.
bool implFS::MoveFile(const std::wstring& from, const std::wstring& to, uint32_t flags) {
  SetLastError(0);
  if (flags & kMoveDelayUntilReboot) {
    SetLastError(os::kErrNotSupported);
    return false;
  }
  std::string nativeFrom, nativeTo;
  if (!ToNative(from, &nativeFrom) || !ToNative(to, &nativeTo)) return false;
  const bool replace = (flags & kMoveReplaceExisting) != 0;
  // RENAME_NOREPLACE lets the kernel check and rename in one step, with no gap in which another
  // process could create the target.
  int rc = replace ? ::rename(nativeFrom.c_str(), nativeTo.c_str())
                   : ::renameat2(AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(), RENAME_NOREPLACE);
  int err = rc == 0 ? 0 : errno;
  // EINVAL also comes from moving a folder into itself; the plain rename below then fails with the
  // same error.
  if (!replace && (err == EINVAL || err == ENOSYS)) {
    // The file system cannot rename without replacing: check first.
    struct stat st;
    // lstat does not follow links, so a dangling link at the target counts as existing too.
    if (::lstat(nativeTo.c_str(), &st) == 0) {
      err = EEXIST;
    } else {
      rc = ::rename(nativeFrom.c_str(), nativeTo.c_str());
      err = rc == 0 ? 0 : errno;
    }
  }
  if (err == EXDEV) {
    if (!(flags & kMoveCopyAllowed)) {
      SetLastError(os::kErrNotSameDevice);
      return false;
    }
    uint32_t error = 0;
    if (!CopyFileNative(nativeFrom, nativeTo, !replace, &error)) {
      // A rename onto an existing target reports os::kErrAlreadyExists, so the copy's own code is
      // changed to match.
      SetLastError(error == os::kErrFileExists ? uint32_t{os::kErrAlreadyExists} : error);
      return false;
    }
    // The flush comes before the unlink, because after it the copy is the only data left.
    if ((flags & kMoveWriteThrough) != 0) {
      const int fd = ::open(nativeTo.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
      }
    }
    // The copy is already in place here, so after a failed unlink both files exist.
    if (::unlink(nativeFrom.c_str()) != 0) {
      SetLastError(posix::PathError(errno, nativeFrom));
      return false;
    }
    // Clearing err skips the translation below but still reaches the folder sync.
    err = 0;
  }
  if (err != 0) {
    uint32_t code;
    if (err == EEXIST || err == ENOTEMPTY) {
      // With replace set, these errors mean that the target is a folder that is not empty.
      code = replace ? os::kErrAccessDenied : os::kErrAlreadyExists;
    } else if (err == EISDIR || err == ENOTDIR) {
      // A folder and a file cannot replace each other; a missing path part
      // is reported as such.
      struct stat st;
      code = ::stat(nativeFrom.c_str(), &st) == 0 && ::stat(nativeTo.c_str(), &st) == 0 ? uint32_t{os::kErrAccessDenied}
                                                                                       : posix::PathError(err, nativeTo);
    } else if (err == ENOENT) {
      struct stat st;
      // rename gives ENOENT for either side. If the source is there, the target's folder must be
      // the missing part.
      code = ::lstat(nativeFrom.c_str(), &st) != 0 ? posix::PathError(err, nativeFrom) : uint32_t{os::kErrPathNotFound};
    } else {
      code = posix::PathError(err, nativeTo);
    }
    SetLastError(code);
    return false;
  }
  if ((flags & kMoveWriteThrough) != 0) {
    const int syncErr = posix::SyncParentFolder(nativeTo);
    if (syncErr != 0) {
      SetLastError(os::WinErrorFromErrno(syncErr));
      return false;
    }
  }
  return true;
}

bool implFS::CreateDirectory(const std::string& path) { return CreateDirectory(cmn::Utf8ToWide(path)); }

bool implFS::CreateDirectory(const std::wstring& path) {
  SetLastError(0);
  std::string native;
  if (!ToNative(path, &native)) return false;
  if (::mkdir(native.c_str(), 0777) != 0) {
    const int err = errno;
    // mkdir creates only the last component, so ENOENT means that a folder above it is missing,
    // not the entry itself.
    SetLastError(err == EEXIST ? uint32_t{os::kErrAlreadyExists}
                               : (err == ENOENT ? uint32_t{os::kErrPathNotFound} : posix::PathError(err, native)));
    return false;
  }
  return true;
}

bool implFS::RemoveDirectory(const std::string& path) { return RemoveDirectory(cmn::Utf8ToWide(path)); }

bool implFS::RemoveDirectory(const std::wstring& path) {
  SetLastError(0);
  std::string native;
  if (!ToNative(path, &native)) return false;
  if (::rmdir(native.c_str()) != 0) {
    const int err = errno;
    struct stat st;
    // ENOTDIR has two causes. If "/f" is a file, removing "/f" finds it with stat and gives
    // os::kErrDirectory; for "/f/x" stat fails and PathError gives os::kErrPathNotFound. err was
    // saved because this stat may change errno.
    if (err == ENOTDIR && ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      SetLastError(os::kErrDirectory);
    } else if (err == EEXIST || err == ENOTEMPTY) {
      SetLastError(os::kErrDirNotEmpty);
    } else {
      SetLastError(posix::PathError(err, native));
    }
    return false;
  }
  return true;
}

bool implFS::SetFileAttributes(const std::string& path, uint32_t winAttributes) {
  return SetFileAttributes(cmn::Utf8ToWide(path), winAttributes);
}

// Only the permission bits change. Setting read-only turns 0664 into 0444, and clearing it then
// gives 0644, as the group's write bit is not remembered.
bool implFS::SetFileAttributes(const std::wstring& path, uint32_t winAttributes) {
  SetLastError(0);
  std::string native;
  if (!ToNative(path, &native)) return false;
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) {
    SetLastError(posix::PathError(errno, native));
    return false;
  }
  // Only read-only has a meaning here: it takes away every write permission;
  // clearing it gives the owner write permission back.
  mode_t mode = st.st_mode & 07777;
  if (winAttributes & kWinAttrReadOnly)
    mode &= ~static_cast<mode_t>(0222);
  else if ((mode & 0222) == 0)
    mode |= S_IWUSR;
  // chmod is left out when nothing would change, so a caller who does not own the file still
  // succeeds in that case.
  if (mode != (st.st_mode & 07777) && ::chmod(native.c_str(), mode) != 0) {
    SetLastError(posix::PathError(errno, native));
    return false;
  }
  return true;
}

int32_t implFS::GetFileAttributes(const std::string& path) { return GetFileAttributes(cmn::Utf8ToWide(path)); }

int32_t implFS::GetFileAttributes(const std::wstring& path) {
  SetLastError(0);
  std::string native;
  // Calls posix::ToNativePath directly because an empty path must give os::kErrPathNotFound here,
  // while an embedded NUL gives os::kErrInvalidName.
  if (!posix::ToNativePath(path, &native) || native.empty()) {
    SetLastError(native.empty() && path.find(L'\0') == std::wstring::npos ? os::kErrPathNotFound
                                                                          : os::kErrInvalidName);
    return -1;
  }
  posix::EntryInfo info;
  const int err = posix::StatEntry(AT_FDCWD, native.c_str(), &info);
  if (err != 0) {
    SetLastError(posix::PathError(err, native));
    return -1;
  }
  return static_cast<int32_t>(info.winAttributes);
}

// ---------------------------------------------------------------------------
// Open and FindFirst

IFile* implFS::Open(const std::string& path, uint32_t flags, uint32_t attributes) {
  return Open(cmn::Utf8ToWide(path), flags, attributes);
}

// Reduces the flags to one disposition, opens the descriptor, refuses folders and wraps the rest
// in an implFile. The file is listed in the handle table from its constructor on, so ~implFS
// deletes it if it is still open then.
IFile* implFS::Open(const std::wstring& path, uint32_t flags, uint32_t attributes) {
  const uint32_t access = flags & kOpenAccessMask;
  // Without read or write access nothing is tried, and the last error keeps its earlier value.
  if (access == 0) return nullptr;
  SetLastError(0);
  std::string native;
  if (!ToNative(path, &native)) return nullptr;
  if (native.empty()) {
    SetLastError(os::kErrPathNotFound);
    return nullptr;
  }

  enum class Disposition { kOpenExisting, kTruncateExisting, kCreateNew, kCreateAlways, kOpenAlways };
  Disposition disposition = Disposition::kOpenExisting;
  // The creation flags count only with write access; a read-only open needs an existing file.
  // kOpenExisting is tested first: together with kOpenCreateAlways it empties an existing file and
  // never creates one. kOpenCreateNew wins over kOpenCreateAlways.
  if (access & kOpenWrite) {
    if (flags & kOpenExisting)
      disposition = (flags & kOpenCreateAlways) ? Disposition::kTruncateExisting : Disposition::kOpenExisting;
    else if (flags & kOpenCreateNew)
      disposition = Disposition::kCreateNew;
    else if (flags & kOpenCreateAlways)
      disposition = Disposition::kCreateAlways;
    else
      disposition = Disposition::kOpenAlways;
  }
  // Share modes (0x100, 0x200) have no meaning here and are ignored.
  const int accessFlags = access == kOpenRead ? O_RDONLY : (access == kOpenWrite ? O_WRONLY : O_RDWR);
  const int base = accessFlags | O_CLOEXEC | O_NOCTTY;
  // The process umask narrows these bits further. Even with 0444 the descriptor that creates the
  // file can write; the mode binds later opens.
  const mode_t mode = (attributes & kCreateReadOnly) ? 0444 : 0666;

  int fd = -1;
  bool existed = false;
  switch (disposition) {
    case Disposition::kOpenExisting:
      fd = ::open(native.c_str(), base);
      break;
    case Disposition::kTruncateExisting:
      fd = ::open(native.c_str(), base | O_TRUNC);
      break;
    case Disposition::kCreateNew:
      fd = ::open(native.c_str(), base | O_CREAT | O_EXCL, mode);
      break;
    case Disposition::kCreateAlways:
    case Disposition::kOpenAlways: {
      // Open first, then create exclusively, so that the file's last error
      // tells truly whether it existed; retried when another process
      // creates or deletes the file in between.
      const int openFlags = base | (disposition == Disposition::kCreateAlways ? O_TRUNC : 0);
      // If the open finds nothing and another process creates the file before the exclusive
      // create, that create fails with EEXIST and the next round opens the file with existed set.
      // Other errors end the loop at once. The limit of 16 keeps two processes from holding each
      // other here forever.
      for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        fd = ::open(native.c_str(), openFlags);
        if (fd >= 0) {
          existed = true;
          break;
        }
        if (errno != ENOENT) break;
        fd = ::open(native.c_str(), base | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) break;
      }
      break;
    }
  }
  if (fd < 0) {
    SetLastError(posix::PathError(errno, native));
    return nullptr;
  }
  struct stat st;
  // A read-only open of a folder succeeds, so the type is checked on the descriptor itself, which
  // cannot change to another entry meanwhile.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // A folder is not a file to open.
    SetLastError(os::kErrAccessDenied);
    ::close(fd);
    return nullptr;
  }

  implFile* file = new (std::nothrow) implFile(this, fd);
  // The file can exist without a slot when the table could not grow. It is refused then, since
  // ~implFS would not find it.
  if (!file || !file->IsRegistered()) {
    if (file)
      delete file;  // closes the handle
    else
      ::close(fd);
    SetLastError(os::kErrOutOfMemory);
    return nullptr;
  }
  // This goes to the file's own last error; the object's last error stays 0 because the open
  // succeeded.
  if (disposition == Disposition::kCreateAlways || disposition == Disposition::kOpenAlways)
    file->SetOwnLastError(existed ? os::kErrAlreadyExists : 0);
  return file;
}

IFileFinder* implFS::FindFirst(const std::string& folder, FindDataA* data) {
  // The search fills a wide record first, so `data` is written only when an entry was found.
  FindDataW wide;
  IFileFinder* finder = FindFirst(cmn::Utf8ToWide(folder), &wide);
  if (finder && data) CopyFindData(wide, data);
  return finder;
}

IFileFinder* implFS::FindFirst(const std::wstring& folder, FindDataW* data) {
  std::wstring pattern = folder;
  // ToNative refuses a NUL, so one counted in at the end of the text is dropped first.
  if (!pattern.empty() && pattern.back() == L'\0') pattern.pop_back();
  if (pattern.empty() || pattern.back() != L'/') pattern += L'/';
  const std::wstring folderPart = pattern;
  pattern += L"*.*";

  SetLastError(0);
  std::string native;
  if (!ToNative(folderPart, &native)) return nullptr;
  DIR* dir = ::opendir(native.c_str());
  if (!dir) {
    const int err = errno;
    SetLastError(err == ENOENT || err == ENOTDIR ? uint32_t{os::kErrPathNotFound} : posix::PathError(err, native));
    return nullptr;
  }
  implFileFinder* finder = new (std::nothrow) implFileFinder(this, dir, std::move(pattern));
  if (!finder || !finder->IsRegistered()) {
    if (finder)
      delete finder;  // closes the search
    else
      ::closedir(dir);
    SetLastError(os::kErrOutOfMemory);
    return nullptr;
  }
  FindDataW first;
  // The first entry is read at once and handed out through `data`, so the caller's first FindNext
  // gives the second one.
  if (!finder->Next(&first)) {
    // The code is copied out before the delete, as it lives in the finder.
    SetLastError(finder->GetLastError());
    delete finder;
    return nullptr;
  }
  if (data) *data = first;
  return finder;
}

}  // namespace fs

// ---------------------------------------------------------------------------
// The process file-system object

namespace cmn {

namespace {
// constinit has the holder ready before any dynamic initialiser runs, so static objects in other
// places can use it during start-up.
constinit SharedInstanceBase g_fsBase{};
}  // namespace

SharedInstance<fs::implFS>::SharedInstance() { g_fsBase.AddRef(true); }

// The keep-alive reference is never dropped, so the object lives until the
// process ends.
SharedInstance<fs::implFS>::~SharedInstance() {
  void* taken = nullptr;
  if (g_fsBase.Release(&taken)) delete static_cast<fs::implFS*>(taken);
}

fs::IFS* SharedInstance<fs::implFS>::Get() {
  // The pointer is stored as void* made from an implFS*, so it must be cast back to exactly that
  // type; the step to fs::IFS* then follows as a normal conversion.
  return static_cast<fs::implFS*>(g_fsBase.GetOrMake([] { return static_cast<void*>(new fs::implFS()); }));
}

}  // namespace cmn
