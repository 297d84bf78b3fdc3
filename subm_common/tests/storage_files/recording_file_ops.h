#pragma once
// File operations for the filer that record every write, rename, deletion
// and folder flush before they do it on the real file system, and can be
// told to fail a folder flush or to stop before a rename.

#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fs/Paths.h"
#include "storage/FilerFileSystem.h"

namespace FilerTest {

class RecordingFileOps final : public Storage::IFilerFileOps {
 public:
  enum class Kind { kWrite, kRename, kDelete, kSyncFolder };
  struct Op {
    Kind kind;
    std::wstring path;  // the folder (with a trailing separator) for kSyncFolder
    std::wstring to;    // kRename only
    bool flushed = false;
    std::string bytes;  // kWrite only
  };

  // Returns an errno to fail the flush of `folder`, or 0.
  std::function<int(const std::wstring& folder)> failSync;
  // Runs before a rename is carried out (on the caller's thread).
  std::function<void(const std::wstring& from)> beforeRename;

  ErrInfo WriteNewFile(const std::wstring& path, const std::string& bytes, bool flushToDisk) override {
    Record({Kind::kWrite, path, {}, flushToDisk, bytes});
    return real_->WriteNewFile(path, bytes, flushToDisk);
  }
  bool Rename(const std::wstring& from, const std::wstring& to, uint32_t* error) override {
    if (beforeRename) beforeRename(from);
    Record({Kind::kRename, from, to, false, {}});
    return real_->Rename(from, to, error);
  }
  bool Delete(const std::wstring& path, uint32_t* error) override {
    Record({Kind::kDelete, path, {}, false, {}});
    return real_->Delete(path, error);
  }
  int SyncFolderOf(const std::wstring& path) override {
    const std::wstring folder = FolderOf(path);
    Record({Kind::kSyncFolder, folder, {}, false, {}});
    if (failSync) {
      if (const int err = failSync(folder)) return err;
    }
    return real_->SyncFolderOf(path);
  }

  std::vector<Op> Ops() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ops_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    ops_.clear();
  }

  static std::wstring FolderOf(const std::wstring& path) {
    std::wstring folder = fs::GetDirPart(path);
    fs::AddTrailingSeparator(folder);
    return folder;
  }

 private:
  void Record(Op op) {
    std::lock_guard<std::mutex> lock(mutex_);
    ops_.push_back(std::move(op));
  }

  std::shared_ptr<Storage::IFilerFileOps> real_ = Storage::ProcessFilerFileOps();
  std::mutex mutex_;
  std::vector<Op> ops_;
};

}  // namespace FilerTest
