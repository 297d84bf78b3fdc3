#pragma once
// The POSIX implementation of the file-system layer. Most code needs only
// fs/IFS.h; this header is for the holder and for tests that look at the
// handle table.

#include <dirent.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "fs/IFS.h"

namespace fs {

class implFS;

// An operating-system handle owned by an open file or search. It enters
// itself in its file-system object's handle table, so that the object can
// close whatever is still open when it is destroyed.
class OsFileHandle {
 public:
  static constexpr uint32_t kNoSlot = 0xFFFFFFFF;

  OsFileHandle(implFS* owner, int fd);
  virtual ~OsFileHandle();
  OsFileHandle(const OsFileHandle&) = delete;
  OsFileHandle& operator=(const OsFileHandle&) = delete;

  virtual bool IsRegistered() const { return slot_ != kNoSlot; }
  uint32_t GetSlot() const { return slot_; }

 protected:
  int fd_;  // -1 when closed
  implFS* owner_;
  uint32_t slot_;
  uint32_t lastError_ = 0;

 private:
  friend class implFS;
};

class implFS : public IFS {
 public:
  implFS() = default;
  // Closes every file and search that is still open.
  ~implFS() override;
  implFS(const implFS&) = delete;
  implFS& operator=(const implFS&) = delete;

  bool DeleteFile(const std::string& path) override;
  bool DeleteFile(const std::wstring& path) override;
  bool CopyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) override;
  bool MoveFile(const std::string& from, const std::string& to, uint32_t flags) override;
  bool MoveFile(const std::wstring& from, const std::wstring& to, uint32_t flags) override;
  bool CreateDirectory(const std::string& path) override;
  bool CreateDirectory(const std::wstring& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool RemoveDirectory(const std::wstring& path) override;
  bool SetFileAttributes(const std::string& path, uint32_t winAttributes) override;
  bool SetFileAttributes(const std::wstring& path, uint32_t winAttributes) override;
  int32_t GetFileAttributes(const std::string& path) override;
  int32_t GetFileAttributes(const std::wstring& path) override;
  uint32_t GetLastError() override;
  IFile* Open(const std::string& path, uint32_t flags, uint32_t attributes) override;
  IFile* Open(const std::wstring& path, uint32_t flags, uint32_t attributes) override;
  IFileFinder* FindFirst(const std::string& folder, FindDataA* data) override;
  IFileFinder* FindFirst(const std::wstring& folder, FindDataW* data) override;

  // Handle table (called by OsFileHandle). Enter returns the slot, or kNoSlot
  // when the table could not grow.
  uint32_t EnterHandle(OsFileHandle* handle);
  void LeaveHandle(uint32_t slot);

  // For tests.
  uint32_t GetOccupiedSlots();
  size_t GetTableSize();

 private:
  void SetLastError(uint32_t code);
  bool ToNative(const std::wstring& path, std::string* native);
  bool CopyFileNative(const std::string& from, const std::string& to, bool failIfExists, uint32_t* error);

  std::mutex tableMutex_;
  std::vector<OsFileHandle*> table_;
  uint64_t hint_ = 0;
  uint32_t occupied_ = 0;
  // The last error is kept per thread (see implFS.cpp), so that a caller
  // reads its own code even when other threads use the object meanwhile.
};

// An open file.
class implFile final : public OsFileHandle, public IFile {
 public:
  implFile(implFS* owner, int fd) : OsFileHandle(owner, fd) {}
  ~implFile() override;

  void SetOwnLastError(uint32_t code) { lastError_ = code; }

  uint32_t GetLastError() override { return lastError_; }
  void Close() override;
  bool Read(void* buffer, uint32_t count, uint32_t* read) override;
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read, bool restorePosition) override;
  bool Write(const void* data, uint32_t count, uint32_t* written) override;
  bool WriteAt(uint64_t offset, const void* data, uint32_t count, uint32_t* written, bool restorePosition) override;
  bool Flush() override;
  bool Seek(int64_t distance, uint32_t method, uint64_t* newPosition) override;
  bool Seek(int64_t distance, uint32_t method) override;
  bool Tell(uint64_t* position) override;
  bool GetSize(uint64_t* size) override;
  bool Truncate() override;
  bool Lock(bool exclusive) override;
  bool TryLock(bool exclusive) override;
  bool Unlock() override;
  FileTime GetModifiedTime() override;
  uint64_t GetModifiedTimeRaw() override;
  bool GetTimes(FileTime* created, FileTime* lastAccessed, FileTime* lastWritten) override;
  bool GetTimesRaw(uint64_t* created, uint64_t* lastAccessed, uint64_t* lastWritten) override;

 private:
  bool Fail(uint32_t code);
  bool FailErrno(int err);
  bool SetLock(short type, bool wait);

  bool locked_ = false;
};

// A running directory search: ".", "..", then the folder's other entries in
// the order the system gives them.
class implFileFinder final : public OsFileHandle, public IFileFinder {
 public:
  // Takes the open folder.
  implFileFinder(implFS* owner, DIR* dir, std::wstring pattern);
  ~implFileFinder() override;

  // Fills `data` with the next entry; false with 18 after the last one.
  bool Next(FindDataW* data);

  uint32_t GetLastError() override { return lastError_; }
  void Close() override;
  bool FindNext(FindDataA* data) override;
  bool FindNext(FindDataW* data) override;

  const std::wstring& GetPattern() const { return pattern_; }

 private:
  DIR* dir_;
  std::wstring pattern_;
  int stage_ = 0;  // 0 ".", 1 "..", 2 the other entries
  FindDataW current_;
};

// Fills a record from an entry's name and stat values.
void FillFindData(const std::wstring& name, uint64_t size, uint64_t created, uint64_t accessed, uint64_t written,
                  uint32_t winAttributes, FindDataW* data);
void CopyFindData(const FindDataW& from, FindDataA* to);

}  // namespace fs
