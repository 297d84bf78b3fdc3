/*
 * Translates errno values to Windows error numbers and back through constant tables, searched from
 * the top so that the first matching row wins. Socket lookups try the socket table and fall back
 * on the file table; the reverse lookup goes through the file table first. The text lookup prefers
 * a fixed wording, then takes the errno behind the number and asks strerror_r for its wording.
 * GetLastError reads the calling thread's errno, so it must be called before another library call
 * can change it.
 */
#include "core/SystemError.h"

#include <cerrno>
#include <cstring>

#include "core/TextConv.h"

namespace os {
namespace {

struct Mapping {
  int win;
  int err;
};

// File and system errors. Where several errno values map to one number, the
// first entry for that number gives the errno used for its text.
constexpr Mapping kFileMap[] = {
    {kErrFileNotFound, ENOENT},      {kErrAccessDenied, EACCES},     {kErrAccessDenied, EPERM},
    {kErrAccessDenied, EROFS},       {kErrInvalidHandle, EBADF},     {kErrNotEnoughMemory, ENOMEM},
    {kErrTooManyOpenFiles, EMFILE},  {kErrTooManyOpenFiles, ENFILE}, {kErrFileExists, EEXIST},
    {kErrInvalidParameter, EINVAL},  {kErrDiskFull, ENOSPC},         {kErrDiskFull, EDQUOT},
    {kErrBrokenPipe, EPIPE},         {kErrDirNotEmpty, ENOTEMPTY},   {kErrBusy, EBUSY},
    {kErrFilenameExcedRange, ENAMETOOLONG}, {kErrDirectory, ENOTDIR}, {kErrDirectory, EISDIR},
    {kErrNotSupported, ENOTSUP},     {kErrNotSupported, ENOSYS},     {kErrLockViolation, ENOLCK},
    {kErrLockViolation, EAGAIN},     {kErrTimeout, ETIMEDOUT},       {kErrOperationAborted, ECANCELED},
    {kErrWriteFault, EIO},           {kErrInvalidName, EILSEQ},      {kErrPathNotFound, ELOOP},
    {kErrNotSupported, EXDEV},
};

// Row order matters here too: kErrWsaEconnreset turns back into ECONNRESET, not EPIPE, because
// that row comes first. EWOULDBLOCK and EAGAIN are the same value on Linux.
constexpr Mapping kSocketMap[] = {
    {kErrWsaEintr, EINTR},
    {kErrWsaEbadf, EBADF},
    {kErrWsaEacces, EACCES},
    {kErrWsaEfault, EFAULT},
    {kErrWsaEinval, EINVAL},
    {kErrWsaEmfile, EMFILE},
    {kErrWsaEwouldblock, EWOULDBLOCK},
    {kErrWsaEwouldblock, EAGAIN},
    {kErrWsaEinprogress, EINPROGRESS},
    {kErrWsaEalready, EALREADY},
    {kErrWsaEnotsock, ENOTSOCK},
    {kErrWsaEdestaddrreq, EDESTADDRREQ},
    {kErrWsaEmsgsize, EMSGSIZE},
    {kErrWsaEprototype, EPROTOTYPE},
    {kErrWsaEnoprotoopt, ENOPROTOOPT},
    {kErrWsaEprotonosupport, EPROTONOSUPPORT},
    {kErrWsaEopnotsupp, EOPNOTSUPP},
    {kErrWsaEafnosupport, EAFNOSUPPORT},
    {kErrWsaEaddrinuse, EADDRINUSE},
    {kErrWsaEaddrnotavail, EADDRNOTAVAIL},
    {kErrWsaEnetdown, ENETDOWN},
    {kErrWsaEnetunreach, ENETUNREACH},
    {kErrWsaEnetreset, ENETRESET},
    {kErrWsaEconnaborted, ECONNABORTED},
    {kErrWsaEconnreset, ECONNRESET},
    {kErrWsaEconnreset, EPIPE},
    {kErrWsaEnobufs, ENOBUFS},
    {kErrWsaEisconn, EISCONN},
    {kErrWsaEnotconn, ENOTCONN},
    {kErrWsaEshutdown, ESHUTDOWN},
    {kErrWsaEtimedout, ETIMEDOUT},
    {kErrWsaEconnrefused, ECONNREFUSED},
    {kErrWsaEhostdown, EHOSTDOWN},
    {kErrWsaEhostunreach, EHOSTUNREACH},
};

// Numbers without an errno of their own: the platform's own wording.
struct OwnText {
  int win;
  const char* text;
};
// Searched before the errno tables, so kErrPathNotFound gets the wording given here although
// kFileMap pairs it with ELOOP, whose text speaks of symbolic links.
constexpr OwnText kOwnTexts[] = {
    {kErrSuccess, "The operation completed successfully."},
    {kErrInvalidFunction, "Incorrect function."},
    {kErrPathNotFound, "The system cannot find the path specified."},
    {kErrInvalidData, "The data is invalid."},
    {kErrOutOfMemory, "Not enough memory resources are available to complete this operation."},
    {kErrNoMoreFiles, "There are no more files."},
    {kErrReadFault, "The system cannot read from the specified device."},
    {kErrSharingViolation, "The process cannot access the file because it is being used by another process."},
    {kErrHandleEof, "Reached the end of the file."},
    {kErrHandleDiskFull, "The disk is full."},
    {kErrBufferOverflow, "The file name is too long."},
    {kErrInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrFileTooLarge, "The file size exceeds the limit allowed and cannot be saved."},
    {kErrIoPending, "Overlapped I/O operation is in progress."},
    {kErrNotSameDevice, "The system cannot move the file to a different disk drive."},
    {kErrNegativeSeek, "An attempt was made to move the file pointer before the beginning of the file."},
    {kErrNotLocked, "The segment is already unlocked."},
    {kErrNoUnicodeTranslation, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {kErrWsaHostNotFound, "No such host is known."},
};

}  // namespace

int WinErrorFromErrno(int err) {
  if (err == 0) return 0;
  for (const auto& m : kFileMap)
    if (m.err == err) return m.win;
  // An errno without a row becomes 1, so an unknown failure cannot be taken for success.
  return kErrInvalidFunction;
}

int WsaErrorFromErrno(int err) {
  if (err == 0) return 0;
  // The socket table has to come first, as some errno values are in both: EACCES gives 10013 here
  // but 5 from WinErrorFromErrno, and EPIPE gives 10054 instead of 109.
  for (const auto& m : kSocketMap)
    if (m.err == err) return m.win;
  // ENOMEM, for example, has no socket row and comes out as 8; an errno in neither table comes out
  // as 1.
  return WinErrorFromErrno(err);
}

int ErrnoFromWinError(int code) {
  // Several errno values can share a number, so a round trip may change the errno: EROFS maps to
  // 5, and 5 maps back to EACCES.
  for (const auto& m : kFileMap)
    if (m.win == code) return m.err;
  for (const auto& m : kSocketMap)
    if (m.win == code) return m.err;
  // Also the result for 0 and 1, which have no row in either table.
  return 0;
}

int GetLastError() { return WinErrorFromErrno(errno); }

std::wstring GetSystemErrorText(int code) {
  std::string text;
  for (const auto& t : kOwnTexts) {
    if (t.win == code) {
      text = t.text;
      break;
    }
  }
  if (text.empty()) {
    const int err = ErrnoFromWinError(code);
    if (err != 0) {
      char buf[512];
      // GNU strerror_r returns the text, possibly not in buf.
      const char* msg = strerror_r(err, buf, sizeof(buf));
      // Copied at once, because the message may lie in buf, which ends with this block.
      if (msg) text = msg;
      // The fixed texts bring their own full stop, the strerror_r ones do not.
      if (!text.empty()) text += '.';
    }
  }
  // Leaves before the line break is added, so a number without a text gives a truly empty result
  // rather than two blanks.
  if (text.empty()) return std::wstring();
  // The original texts end with a line break that callers see as two blanks.
  text += "\r\n";
  std::wstring wide = cmn::Utf8ToWide(text);
  // The CR and LF just added become one blank each, as does any other character below 0x20.
  for (auto& c : wide)
    if (c < 0x20) c = L' ';
  return wide;
}

}  // namespace os
