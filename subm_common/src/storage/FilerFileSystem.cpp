/*
 * Carries out the key storage filer's file changes on the process file system, through one shared,
 * stateless object. Rename and Delete report Windows error numbers, while SyncFolderOf returns an
 * errno.
 */
#include "storage/FilerFileSystem.h"

#include <cerrno>

#include "fs/FileHelpers.h"
#include "fs/PosixFs.h"

namespace Storage {

namespace detail {

fs::IFS* FileSystem() {
  static cmn::SharedInstance<fs::implFS> holder;
  return holder.Get();
}

}  // namespace detail

namespace {

class ProcessFileOps final : public IFilerFileOps {
 public:
  ErrInfo WriteNewFile(const std::wstring& path, const std::string& bytes, bool flushToDisk) override {
    return fs::WriteToFile(path, bytes.data(), bytes.size(), true, flushToDisk);
  }

  bool Rename(const std::wstring& from, const std::wstring& to, uint32_t* error) override {
    // A file already at `to` is replaced. `error` may be null and is written only on failure, so
    // callers must not read it after success.
    fs::IFS* fsys = detail::FileSystem();
    if (fsys->MoveFile(from, to, fs::kMoveReplaceExisting)) return true;
    if (error != nullptr) *error = fsys->GetLastError();
    return false;
  }

  bool Delete(const std::wstring& path, uint32_t* error) override {
    fs::IFS* fsys = detail::FileSystem();
    if (fsys->DeleteFile(path)) return true;
    if (error != nullptr) *error = fsys->GetLastError();
    return false;
  }

  int SyncFolderOf(const std::wstring& path) override {
    std::string native;
    // A path with no native form gives EINVAL, and no folder is flushed.
    if (!fs::posix::ToNativePath(path, &native)) return EINVAL;
    return fs::posix::SyncParentFolder(native);
  }
};

}  // namespace

std::shared_ptr<IFilerFileOps> ProcessFilerFileOps() {
  static const std::shared_ptr<IFilerFileOps> ops = std::make_shared<ProcessFileOps>();
  return ops;
}

}  // namespace Storage
