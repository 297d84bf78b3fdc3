#pragma once
// The file system as the key storage filer reaches it.
//
// Storage::IFilerFileOps holds the operations by which the filer changes the
// files of its storage folders: writing a new file, renaming it into place,
// deleting, and flushing a folder. A batch is crash-safe only because these
// run in the right order (each file flushed before its rename, each folder
// flushed before the next step), so they go through one seam: the filer uses
// the process file system by default, and a test puts a recording or failing
// implementation in its place (KeyStorageFiler::SetFileOps) to see that
// order, which no crash test can see (the page cache survives a killed
// process).
//
// detail::FileSystem() is the process file-system object for everything
// else the filer does (listings, the edit import, backups).
//
// Thread affinity: every operation may be called from any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "core/ErrInfo.h"
#include "fs/IFS.h"

namespace Storage {

class IFilerFileOps {
 public:
  virtual ~IFilerFileOps() = default;
  // Creates `path` (or empties it) and writes `bytes`; with `flushToDisk`
  // the data is on the disk before the call returns.
  virtual ErrInfo WriteNewFile(const std::wstring& path, const std::string& bytes, bool flushToDisk) = 0;
  // Renames `from` to `to`, replacing `to`; false with the Windows error
  // number in `*error`.
  virtual bool Rename(const std::wstring& from, const std::wstring& to, uint32_t* error) = 0;
  // False with the Windows error number in `*error`.
  virtual bool Delete(const std::wstring& path, uint32_t* error) = 0;
  // Flushes the folder that holds `path`, so that the renames, new entries
  // and deletions in it reach the disk; 0, or the errno of the failure.
  virtual int SyncFolderOf(const std::wstring& path) = 0;
};

// The operations over the process file system.
std::shared_ptr<IFilerFileOps> ProcessFilerFileOps();

namespace detail {

fs::IFS* FileSystem();

}  // namespace detail
}  // namespace Storage
