#pragma once
// The file-system layer. All file work of the programs goes through one
// process-wide file-system object, reached through a holder:
//
//   cmn::SharedInstance<fs::implFS> fsHolder;          // static or member
//   fs::IFS* fsys = fsHolder.Get();
//   std::unique_ptr<fs::IFile> file(fsys->Open(path, fs::kOpenRead, 0));
//   if (!file) return fsys->GetLastError();            // a Windows error number
//
// Operations report success as a bool or a non-null pointer and leave a
// Windows error number (os::kErrFileNotFound ...) as the last error. The
// last error of the file-system object belongs to the calling thread; that of
// an open file or search to that object. Paths are taken as UTF-8 or wide
// text; "/" separates folders and file names are case-sensitive.
//
// Thread affinity: the file-system object may be used from any thread; one
// open file or search is used by one thread at a time.

#include <cstdint>
#include <string>

#include "core/SharedInstance.h"

namespace fs {

// Open flags (fs::IFS::Open).
constexpr uint32_t kOpenRead = 0x1;
constexpr uint32_t kOpenWrite = 0x2;
constexpr uint32_t kOpenReadWrite = 0x3;
constexpr uint32_t kOpenAccessMask = 0x3;
constexpr uint32_t kOpenCreateAlways = 0x4;   // with 0x8: truncate an existing file
constexpr uint32_t kOpenExisting = 0x8;       // the file must exist
constexpr uint32_t kOpenCreateNew = 0x10;     // fails when the file exists
constexpr uint32_t kOpenShareWrite = 0x100;   // accepted; sharing has no meaning here
constexpr uint32_t kOpenNoShareRead = 0x200;  // accepted; sharing has no meaning here

// Create attributes (fs::IFS::Open); 0 is a normal file.
constexpr uint32_t kCreateReadOnly = 0x1;
constexpr uint32_t kCreateSystem = 0x2;
constexpr uint32_t kCreateHidden = 0x4;
constexpr uint32_t kCreateArchive = 0x8;
constexpr uint32_t kCreateTemporary = 0x10;

// Move flags (fs::IFS::MoveFile).
constexpr uint32_t kMoveCopyAllowed = 0x1;
constexpr uint32_t kMoveReplaceExisting = 0x2;
constexpr uint32_t kMoveWriteThrough = 0x4;
constexpr uint32_t kMoveDelayUntilReboot = 0x8;  // not supported here (error 50)

// Seek methods (fs::IFile::Seek).
constexpr uint32_t kSeekBegin = 0;
constexpr uint32_t kSeekCurrent = 1;
constexpr uint32_t kSeekEnd = 2;

// Windows attribute values (Set/GetFileAttributes).
constexpr uint32_t kWinAttrReadOnly = 0x0001;
constexpr uint32_t kWinAttrHidden = 0x0002;
constexpr uint32_t kWinAttrSystem = 0x0004;
constexpr uint32_t kWinAttrDirectory = 0x0010;
constexpr uint32_t kWinAttrArchive = 0x0020;
constexpr uint32_t kWinAttrDevice = 0x0040;
constexpr uint32_t kWinAttrNormal = 0x0080;
constexpr uint32_t kWinAttrTemporary = 0x0100;
constexpr uint32_t kWinAttrSparseFile = 0x0200;
constexpr uint32_t kWinAttrReparsePoint = 0x0400;
constexpr uint32_t kWinAttrCompressed = 0x0800;
constexpr uint32_t kWinAttrOffline = 0x1000;
constexpr uint32_t kWinAttrNotContentIndexed = 0x2000;
constexpr uint32_t kWinAttrEncrypted = 0x4000;

// Attribute bits of fs::FileDescription.
constexpr uint32_t kAttrReadOnly = 0x0001;
constexpr uint32_t kAttrSystem = 0x0002;
constexpr uint32_t kAttrHidden = 0x0004;
constexpr uint32_t kAttrArchive = 0x0008;
constexpr uint32_t kAttrTemporary = 0x0010;
constexpr uint32_t kAttrCompressed = 0x0020;
constexpr uint32_t kAttrEncrypted = 0x0040;
constexpr uint32_t kAttrSparse = 0x0080;
constexpr uint32_t kAttrReparsePoint = 0x0100;
constexpr uint32_t kAttrOffline = 0x0200;
constexpr uint32_t kAttrNotContentIndexed = 0x0400;
constexpr uint32_t kAttrDirectory = 0x0800;
constexpr uint32_t kAttrDevice = 0x1000;

// Windows file times count 100-ns units since 1601-01-01 UTC.
constexpr uint64_t kWinEpochTo1970 = 116444736000000000ull;

// Seconds and nanoseconds since 1970-01-01 UTC.
struct FileTime {
  int32_t seconds = 0;
  int32_t nanoseconds = 0;

  // d = t - 116444736000000000; seconds = d / 10^7 (toward zero, low 32
  // bits); nanoseconds = (d mod 10^7) * 100, negative before 1970.
  static FileTime FromWinFileTime(uint64_t winTime);
};

// Maps Windows attribute values to the attribute bits above;
// FILE_ATTRIBUTE_NORMAL alone gives 0.
uint32_t AttributesFromWin(uint32_t winAttributes);

struct FileDescription {
  uint64_t size = 0;
  FileTime created;
  FileTime lastAccessed;
  FileTime lastWritten;
  uint32_t attributes = 0;

  bool IsDirectory() const { return (attributes & kAttrDirectory) != 0; }
};

constexpr size_t kFindNameRoom = 512;
constexpr size_t kFindNameMaxW = 259;  // wide characters, before the terminator

struct FindDataW : FileDescription {
  wchar_t name[kFindNameRoom] = {};
};

struct FindDataA : FileDescription {
  char name[kFindNameRoom] = {};  // UTF-8, at most 511 bytes and a terminator
};

// An open file. Delete it to close it.
class IFile {
 public:
  virtual ~IFile() = default;
  virtual uint32_t GetLastError() = 0;
  // Closes the handle; afterwards the object is only good for deletion.
  virtual void Close() = 0;
  virtual bool Read(void* buffer, uint32_t count, uint32_t* read) = 0;
  virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read, bool restorePosition) = 0;
  virtual bool Write(const void* data, uint32_t count, uint32_t* written) = 0;
  virtual bool WriteAt(uint64_t offset, const void* data, uint32_t count, uint32_t* written,
                       bool restorePosition) = 0;
  virtual bool Flush() = 0;
  // method: kSeekBegin, kSeekCurrent or kSeekEnd. The position is all ones
  // after a failure.
  virtual bool Seek(int64_t distance, uint32_t method, uint64_t* newPosition) = 0;
  virtual bool Seek(int64_t distance, uint32_t method) = 0;
  virtual bool Tell(uint64_t* position) = 0;
  virtual bool GetSize(uint64_t* size) = 0;
  // Ends the file at the current position.
  virtual bool Truncate() = 0;
  // Whole-file locks. Lock waits; TryLock fails at once (error 33) when
  // another open file holds a conflicting lock.
  virtual bool Lock(bool exclusive) = 0;
  virtual bool TryLock(bool exclusive) = 0;
  virtual bool Unlock() = 0;
  // The time queries leave the last error unchanged.
  virtual FileTime GetModifiedTime() = 0;
  // Windows file time of the last write; 0 when closed or on failure.
  virtual uint64_t GetModifiedTimeRaw() = 0;
  virtual bool GetTimes(FileTime* created, FileTime* lastAccessed, FileTime* lastWritten) = 0;
  virtual bool GetTimesRaw(uint64_t* created, uint64_t* lastAccessed, uint64_t* lastWritten) = 0;

  // The name other parts of the system use for GetModifiedTimeRaw.
  uint64_t GetLastWriteTime() { return GetModifiedTimeRaw(); }
};

// A running directory search. Delete it to end it.
class IFileFinder {
 public:
  virtual ~IFileFinder() = default;
  virtual uint32_t GetLastError() = 0;
  virtual void Close() = 0;
  // False with error 18 after the last entry.
  virtual bool FindNext(FindDataA* data) = 0;
  virtual bool FindNext(FindDataW* data) = 0;
};

class IFS {
 public:
  virtual ~IFS() = default;
  virtual bool DeleteFile(const std::string& path) = 0;
  virtual bool DeleteFile(const std::wstring& path) = 0;
  // With failIfExists an existing target fails with 80, else it is replaced.
  virtual bool CopyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) = 0;
  // flags: kMove*. Without kMoveReplaceExisting an existing target fails
  // with 183.
  virtual bool MoveFile(const std::string& from, const std::string& to, uint32_t flags) = 0;
  virtual bool MoveFile(const std::wstring& from, const std::wstring& to, uint32_t flags) = 0;
  // One level; the parent must exist. An existing folder fails with 183.
  virtual bool CreateDirectory(const std::string& path) = 0;
  virtual bool CreateDirectory(const std::wstring& path) = 0;
  virtual bool RemoveDirectory(const std::string& path) = 0;
  virtual bool RemoveDirectory(const std::wstring& path) = 0;
  // Windows attribute values (kWinAttr*); only read-only has an effect here.
  virtual bool SetFileAttributes(const std::string& path, uint32_t winAttributes) = 0;
  virtual bool SetFileAttributes(const std::wstring& path, uint32_t winAttributes) = 0;
  // Windows attribute values, -1 on failure.
  virtual int32_t GetFileAttributes(const std::string& path) = 0;
  virtual int32_t GetFileAttributes(const std::wstring& path) = 0;
  // The code left by the last operation of this thread on this object.
  virtual uint32_t GetLastError() = 0;
  // flags: kOpen*; attributes: kCreate*. Null on failure; access bits 0 give
  // null and leave the last error unchanged. With create-always or
  // open-always the file's last error is 183 when the file existed, else 0.
  virtual IFile* Open(const std::string& path, uint32_t flags, uint32_t attributes) = 0;
  virtual IFile* Open(const std::wstring& path, uint32_t flags, uint32_t attributes) = 0;
  // Lists every entry of `folder`, "." and ".." first; the first entry is
  // written into `data`.
  virtual IFileFinder* FindFirst(const std::string& folder, FindDataA* data) = 0;
  virtual IFileFinder* FindFirst(const std::wstring& folder, FindDataW* data) = 0;
};

class implFS;

}  // namespace fs

namespace cmn {

// The holder of the process file-system object. Its first reference keeps
// the object alive until the process ends.
template <>
class SharedInstance<fs::implFS> {
 public:
  SharedInstance();
  ~SharedInstance();
  SharedInstance(const SharedInstance&) = delete;
  SharedInstance& operator=(const SharedInstance&) = delete;

  // The file-system object, made on first use; never null.
  fs::IFS* Get();
};

}  // namespace cmn
