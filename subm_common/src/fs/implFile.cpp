/*
 * Wraps a POSIX file descriptor in a handle that answers in Windows terms: the I/O and lock
 * methods return true or false and leave a Windows-style code, or 0, in lastError_. Reading,
 * writing and seeking share fd_ and the file position the kernel keeps for it, so ReadAt and
 * WriteAt are a seek followed by a plain transfer and not one atomic step. Failed system calls go
 * through FailErrno, which translates errno. The time getters stand apart: they signal failure by
 * their result alone and leave lastError_ as it was.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/SystemError.h"
#include "fs/PosixFs.h"
#include "fs/implFS.h"

namespace fs {

namespace {

// Stored by Seek and GetSize before their first check, so a caller that ignores the result finds
// 2^64 - 1 and not a stale number.
constexpr uint64_t kAllOnes = ~uint64_t{0};

// Runs `op` (a read or a write) with the file at `offset`; with
// `restorePosition` the position from before is set again afterwards.
template <typename Op>
bool AtOffset(implFile& file, uint64_t offset, bool restorePosition, Op op) {
  uint64_t saved = 0;
  if (restorePosition && !file.Tell(&saved)) return false;
  // An offset above INT64_MAX turns negative in the cast; lseek then refuses it and Seek reports
  // kErrNegativeSeek.
  if (!file.Seek(static_cast<int64_t>(offset), kSeekBegin)) return false;
  // A failed op returns before the position is put back, so lastError_ keeps the op's code; a
  // successful Seek would overwrite it with 0.
  if (!op()) return false;
  return !restorePosition || file.Seek(static_cast<int64_t>(saved), kSeekBegin);
}

}  // namespace

implFile::~implFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The constant false result lets a caller record the code and leave in one statement.
bool implFile::Fail(uint32_t code) {
  lastError_ = code;
  return false;
}

bool implFile::FailErrno(int err) {
  // A read on a handle opened for writing only (or the reverse) is access
  // denied, as on the original platform.
  if (err == EBADF && fd_ >= 0) return Fail(os::kErrAccessDenied);
  return Fail(static_cast<uint32_t>(os::WinErrorFromErrno(err)));
}

// Later calls that check fd_ fail with kErrInvalidHandle, and a second Close finds no descriptor
// to close. The lock flag is dropped too, because the lock belongs to the open file that ends
// here.
void implFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  locked_ = false;
  lastError_ = 0;
}

// Repeats read() until count bytes have arrived or the file ends, since one call may deliver
// fewer. The end of the file is a success with a short count: asking for 100 bytes when 30 are
// left gives true and 30. After an error *read still tells how many bytes were stored.
bool implFile::Read(void* buffer, uint32_t count, uint32_t* read) {
  if (read) *read = 0;
  if (fd_ < 0) return Fail(os::kErrInvalidHandle);
  if (count != 0 && buffer == nullptr) return Fail(os::kErrInvalidParameter);
  uint32_t total = 0;
  char* out = static_cast<char*>(buffer);
  while (total < count) {
    const ssize_t n = ::read(fd_, out + total, count - total);
    if (n < 0) {
      // A signal interrupted the call before it moved any byte, so the same request is simply
      // repeated.
      if (errno == EINTR) continue;
      if (read) *read = total;
      return FailErrno(errno);
    }
    if (n == 0) break;  // end of the file
    total += static_cast<uint32_t>(n);
  }
  if (read) *read = total;
  lastError_ = 0;
  return true;
}

// Continues after short writes, so true means the kernel took all count bytes; getting them to the
// device is left to Flush. On failure *written tells how much of the data had already gone out.
bool implFile::Write(const void* data, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  if (fd_ < 0) return Fail(os::kErrInvalidHandle);
  if (count != 0 && data == nullptr) return Fail(os::kErrInvalidParameter);
  uint32_t total = 0;
  const char* in = static_cast<const char*>(data);
  while (total < count) {
    const ssize_t n = ::write(fd_, in + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = total;
      return FailErrno(errno);
    }
    total += static_cast<uint32_t>(n);
  }
  if (written) *written = total;
  lastError_ = 0;
  return true;
}

// Without restorePosition the position ends up behind the bytes transferred, so a following Read
// continues from there.
bool implFile::ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read, bool restorePosition) {
  if (!AtOffset(*this, offset, restorePosition, [&] { return Read(buffer, count, read); })) return false;
  lastError_ = 0;
  return true;
}

bool implFile::WriteAt(uint64_t offset, const void* data, uint32_t count, uint32_t* written,
                       bool restorePosition) {
  if (!AtOffset(*this, offset, restorePosition, [&] { return Write(data, count, written); })) return false;
  lastError_ = 0;
  return true;
}

bool implFile::Flush() {
  if (fd_ < 0) return Fail(os::kErrInvalidHandle);
  if (::fsync(fd_) != 0) return FailErrno(errno);
  lastError_ = 0;
  return true;
}

bool implFile::Seek(int64_t distance, uint32_t method, uint64_t* newPosition) {
  if (newPosition) *newPosition = kAllOnes;
  if (fd_ < 0) return Fail(os::kErrInvalidHandle);
  int whence;
  switch (method) {
    case kSeekBegin:
      whence = SEEK_SET;
      break;
    case kSeekCurrent:
      whence = SEEK_CUR;
      break;
    case kSeekEnd:
      whence = SEEK_END;
      break;
    default:
      return Fail(os::kErrInvalidParameter);
  }
  // A target past the end is fine for lseek and does not grow the file; a later write or Truncate
  // does.
  const off_t pos = ::lseek(fd_, static_cast<off_t>(distance), whence);
  if (pos < 0) {
    // A target before the start of the file.
    if (errno == EINVAL) return Fail(os::kErrNegativeSeek);
    return FailErrno(errno);
  }
  if (newPosition) *newPosition = static_cast<uint64_t>(pos);
  lastError_ = 0;
  return true;
}

bool implFile::Seek(int64_t distance, uint32_t method) { return Seek(distance, method, nullptr); }

// Moving by 0 from the current position changes nothing and reports where the file stands.
bool implFile::Tell(uint64_t* position) { return Seek(0, kSeekCurrent, position); }

bool implFile::GetSize(uint64_t* size) {
  if (size) *size = kAllOnes;
  if (fd_ < 0) return Fail(os::kErrInvalidHandle);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return FailErrno(errno);
  if (size) *size = static_cast<uint64_t>(st.st_size);
  lastError_ = 0;
  return true;
}

// Sets the file's length to the current position, in either direction: at position 10 a 100-byte
// file is cut to 10 bytes, and a 4-byte file grows to 10 with zero bytes. The position itself
// stays.
bool implFile::Truncate() {
  if (fd_ < 0) return Fail(os::kErrInvalidHandle);
  const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return FailErrno(errno);
  if (::ftruncate(fd_, pos) != 0) return FailErrno(errno);
  lastError_ = 0;
  return true;
}

// Open-file-description locks: they belong to this open file, so two opens
// in one process exclude each other and closing another descriptor of the
// same file does not drop them.
bool implFile::SetLock(short type, bool wait) {
  if (fd_ < 0) return Fail(os::kErrInvalidHandle);
  // The zeroing matters: the F_OFD commands demand l_pid == 0 and otherwise fail with EINVAL.
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  for (;;) {
    // F_OFD_SETLKW sleeps until conflicting locks are gone, while F_OFD_SETLK fails at once with
    // EAGAIN or EACCES, reported below as a lock violation.
    if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return Fail(os::kErrLockViolation);
    return FailErrno(errno);
  }
  lastError_ = 0;
  return true;
}

// Locking again converts the lock already held and does not stack a second one, so a single Unlock
// releases it. An exclusive lock needs a descriptor open for writing and a shared one a descriptor
// open for reading; otherwise fcntl gives EBADF, which becomes access denied.
bool implFile::Lock(bool exclusive) {
  if (!SetLock(exclusive ? F_WRLCK : F_RDLCK, true)) return false;
  locked_ = true;
  return true;
}

// A refused attempt leaves locked_ alone, so a shared lock held before a failed upgrade can still
// be released.
bool implFile::TryLock(bool exclusive) {
  if (!SetLock(exclusive ? F_WRLCK : F_RDLCK, false)) return false;
  locked_ = true;
  return true;
}

bool implFile::Unlock() {
  if (fd_ < 0) return Fail(os::kErrInvalidHandle);
  // The kernel accepts unlocking a file that holds no lock, so this case can be told only from
  // locked_.
  if (!locked_) return Fail(os::kErrNotLocked);
  if (!SetLock(F_UNLCK, false)) return false;
  locked_ = false;
  return true;
}

bool implFile::GetTimesRaw(uint64_t* created, uint64_t* lastAccessed, uint64_t* lastWritten) {
  if (fd_ < 0) return false;
  posix::EntryInfo info;
  if (posix::StatEntry(fd_, "", &info) != 0) return false;
  if (created) *created = info.created;
  if (lastAccessed) *lastAccessed = info.accessed;
  if (lastWritten) *lastWritten = info.written;
  return true;
}

// Reads into locals first, so the caller's values stay untouched on failure; null outputs are
// skipped.
bool implFile::GetTimes(FileTime* created, FileTime* lastAccessed, FileTime* lastWritten) {
  uint64_t c = 0, a = 0, w = 0;
  if (!GetTimesRaw(&c, &a, &w)) return false;
  if (created) *created = FileTime::FromWinFileTime(c);
  if (lastAccessed) *lastAccessed = FileTime::FromWinFileTime(a);
  if (lastWritten) *lastWritten = FileTime::FromWinFileTime(w);
  return true;
}

// Returns 0 when the times cannot be read, and GetModifiedTime converts that 0 like any other raw
// time.
uint64_t implFile::GetModifiedTimeRaw() {
  uint64_t written = 0;
  if (!GetTimesRaw(nullptr, nullptr, &written)) return 0;
  return written;
}

FileTime implFile::GetModifiedTime() { return FileTime::FromWinFileTime(GetModifiedTimeRaw()); }

}  // namespace fs
