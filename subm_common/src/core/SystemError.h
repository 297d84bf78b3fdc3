#pragma once
// Windows error numbers on POSIX. Callers, stored records and peers compare
// the original platform's numbers, so the platform layer maps errno to them.

#include <string>

namespace os {

// The Windows error numbers the programs name.
enum WinError : int {
  kErrSuccess = 0,
  kErrInvalidFunction = 1,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpenFiles = 4,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrNotEnoughMemory = 8,
  kErrInvalidData = 13,
  kErrOutOfMemory = 14,
  kErrNoMoreFiles = 18,
  kErrNotSameDevice = 17,
  kErrWriteFault = 29,
  kErrReadFault = 30,
  kErrSharingViolation = 32,
  kErrLockViolation = 33,
  kErrHandleEof = 38,
  kErrHandleDiskFull = 39,
  kErrNotSupported = 50,
  kErrFileExists = 80,
  kErrInvalidParameter = 87,
  kErrBrokenPipe = 109,
  kErrNegativeSeek = 131,
  kErrNotLocked = 158,
  kErrBufferOverflow = 111,
  kErrDiskFull = 112,
  kErrInsufficientBuffer = 122,
  kErrInvalidName = 123,
  kErrDirNotEmpty = 145,
  kErrBusy = 170,
  kErrAlreadyExists = 183,
  kErrFilenameExcedRange = 206,
  kErrFileTooLarge = 223,
  kErrDirectory = 267,
  kErrTimeout = 1460,
  kErrOperationAborted = 995,
  kErrIoPending = 997,
  kErrNoUnicodeTranslation = 1113,
  kErrWsaEintr = 10004,
  kErrWsaEbadf = 10009,
  kErrWsaEacces = 10013,
  kErrWsaEfault = 10014,
  kErrWsaEinval = 10022,
  kErrWsaEmfile = 10024,
  kErrWsaEwouldblock = 10035,
  kErrWsaEinprogress = 10036,
  kErrWsaEalready = 10037,
  kErrWsaEnotsock = 10038,
  kErrWsaEdestaddrreq = 10039,
  kErrWsaEmsgsize = 10040,
  kErrWsaEprototype = 10041,
  kErrWsaEnoprotoopt = 10042,
  kErrWsaEprotonosupport = 10043,
  kErrWsaEopnotsupp = 10045,
  kErrWsaEafnosupport = 10047,
  kErrWsaEaddrinuse = 10048,
  kErrWsaEaddrnotavail = 10049,
  kErrWsaEnetdown = 10050,
  kErrWsaEnetunreach = 10051,
  kErrWsaEnetreset = 10052,
  kErrWsaEconnaborted = 10053,
  kErrWsaEconnreset = 10054,
  kErrWsaEnobufs = 10055,
  kErrWsaEisconn = 10056,
  kErrWsaEnotconn = 10057,
  kErrWsaEshutdown = 10058,
  kErrWsaEtimedout = 10060,
  kErrWsaEconnrefused = 10061,
  kErrWsaEhostdown = 10064,
  kErrWsaEhostunreach = 10065,
  kErrWsaHostNotFound = 11001,
};

// The Windows number for a file or system errno (EEXIST -> 80, ENOENT -> 2 ...).
int WinErrorFromErrno(int err);
// The Windows Sockets number for a socket errno (EWOULDBLOCK -> 10035 ...).
int WsaErrorFromErrno(int err);
// The errno a Windows number stands for, or 0 when it has none.
int ErrnoFromWinError(int code);

// The last errno as a Windows number.
int GetLastError();

// The system's text for a Windows error number, with every control character
// turned into a blank. Empty when the number has no text.
std::wstring GetSystemErrorText(int code);

}  // namespace os
