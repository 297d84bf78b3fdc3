// The import of record files dropped into a storage's edit folder. It runs on
// the writer thread after a quiet period; the values it sets are queued, and
// the writer thread deletes their files once it has written them.

#include <algorithm>
#include <exception>
#include <tuple>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "fs/DirList.h"
#include "fs/FileHelpers.h"
#include "fs/IFS.h"
#include "fs/Paths.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "storage/FilerFileSystem.h"
#include "storage/KeyStorageFiler.h"
#include "storage/RecordFieldTypes.h"

namespace Storage {

using detail::FileSystem;

namespace {

bool EndsWithJson(const std::wstring& name) {
  static const std::wstring kSuffix = L".json";
  return name.size() >= kSuffix.size() &&
         cmn::EqualsNoCaseAscii(std::wstring_view(name).substr(name.size() - kSuffix.size()), kSuffix);
}

// The files of the folder whose names end in ".json" (any letter case), with
// their modification times and sizes.
class EditFileSink final : public Dir::detail::ScanSink {
 public:
  explicit EditFileSink(std::vector<detail::EditFileInfo>& files) : files_(files) {}
  bool Accepts(const std::wstring& name) override { return EndsWithJson(name); }
  void Take(std::wstring&& fullPath, const fs::FileDescription& description) override {
    files_.push_back({std::move(fullPath), description.lastWritten, description.size});
  }

 private:
  std::vector<detail::EditFileInfo>& files_;
};

std::vector<detail::EditFileInfo> ListEditFiles(const std::wstring& folder) {
  std::vector<detail::EditFileInfo> files;
  std::wstring scanned = folder;
  EditFileSink sink(files);
  Dir::detail::Scan(scanned, Dir::kFiles, sink);
  return files;
}

bool SameFileTime(const fs::FileTime& a, const fs::FileTime& b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

}  // namespace

std::wstring KeyStorageFiler::_SetEditFileAside(const std::wstring& path) {
  const std::wstring errorPath = _MakeErrorFileName(path);
  fs::IFS* fsys = FileSystem();
  if (fsys->MoveFile(path, errorPath, fs::kMoveReplaceExisting)) return L"moved to " + fs::GetFileNamePart(errorPath);
  return cmn::FormatW(L"cannot be moved aside, error %u", fsys->GetLastError());
}

void KeyStorageFiler::_QuarantineEditFile(const std::wstring& path, const std::wstring& reason) {
  _Write(L"Error importing storage edit file. file:" + path + L" err:" + reason + L" (" + _SetEditFileAside(path) +
         L")");
}

int KeyStorageFiler::_ImportEditFiles(size_t index) {
  std::shared_ptr<IKeyStorage> storage;
  SharedText folder;
  SharedText editFolder;
  bool editFolderExists = false;
  {
    std::lock_guard<std::mutex> lock(_storagesMutex);
    if (index >= _storages.size()) return -1;
    const StorageEntry& entry = _storages[index];
    storage = entry.ThreadSafeStorage;
    folder = entry.Folder;
    editFolder = entry.EditFolder;
    editFolderExists = entry.EditFolderExists;
  }
  if (!editFolderExists || !storage || !editFolder || !folder) return 1;

  std::vector<EditFileInfo> files = ListEditFiles(*editFolder);
  if (files.empty()) return 1;
  // Oldest first, so that of two edits of one key the newer one is set last
  // and stays; the listing's own order says nothing.
  std::sort(files.begin(), files.end(), [](const EditFileInfo& a, const EditFileInfo& b) {
    return std::tie(a.Modified.seconds, a.Modified.nanoseconds, a.Path) <
           std::tie(b.Modified.seconds, b.Modified.nanoseconds, b.Path);
  });

  int result = 0;
  for (const EditFileInfo& file : files) {
    try {
      if (_ImportEditFile(storage, folder, file) != 0) result = 1;
    } catch (...) {
      // Nothing of one file may end the writer thread.
      _Write(L"Storage edit file not imported, kept for the next pass. file:" + file.Path + L" err:unexpected exception");
      result = 1;
    }
  }
  return result;
}

int KeyStorageFiler::_ImportEditFile(const std::shared_ptr<IKeyStorage>& storage, const SharedText& folder,
                                     const EditFileInfo& file) {
  const std::wstring& path = file.Path;
  std::wstring key;
  std::shared_ptr<ValueBase> value;
  try {
    // The size is checked before anything is read: the text is widened for
    // parsing, so an edit file costs several times its size.
    std::string bytes;
    ErrInfo read = fs::ReadWholeFile(path, bytes, _editFileSizeLimit);
    if (!read.IsOk()) {
      read.SetChecked();
      _QuarantineEditFile(path, read.ToShortString());
      return 1;
    }
    JSON::Value record;
    if (!JSON::ParseUtf8(bytes, record)) {
      _QuarantineEditFile(path, L"not valid JSON");
      return 1;
    }
    value = ReadValueFromJson(record, &key);
    if (value) {
      // A member the field cannot hold (of another type, out of its range,
      // outside its table) reads as the field's default: the edit would
      // replace what the user wrote with it.
      const std::wstring refused = FindRefusedFieldOfRecord(record, *value);
      if (!refused.empty()) {
        _QuarantineEditFile(path, refused);
        return 1;
      }
    }
  } catch (const std::exception& e) {
    _QuarantineEditFile(path, L"cannot be read: " + cmn::Utf8ToWide(e.what()));
    return 1;
  }
  if (!value) {
    _QuarantineEditFile(path, L"no storage record of a registered type");
    return 1;
  }
  auto info = MakeOperationInfo();
  info->Operation = L"StorageEdit";
  info->Details = cmn::FormatW(L"Editing storage %ls from file: %ls", key, path);

  // A SetValue that did not get through (the storage's thread did not answer
  // in time, or a subscriber threw) leaves the file for the next pass.
  try {
    storage->SetValue(key, value, info);
  } catch (const std::exception& e) {
    _Write(L"Storage edit file not imported, kept for the next pass. file:" + path + L" err:" +
           cmn::Utf8ToWide(e.what()));
    return 1;
  }
  // One that returned has queued the change (only this thread takes the
  // queue), and the file goes once that is written. A change that was not
  // queued (a type kept out of the files, a value that is not to be written)
  // lives in memory only: the file goes now.
  const WriteQueueKey queueKey{folder, value->GetTypeId(), key};
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(_queueMutex);
    queued = _writeQueue->count(queueKey) != 0;
  }
  if (queued) {
    _editFilesAwaitingWrite[queueKey].push_back(file);
  } else {
    FileSystem()->DeleteFile(path);
  }
  return 0;
}

bool KeyStorageFiler::_EditFileAsRead(const EditFileInfo& file) {
  for (const EditFileInfo& now : ListEditFiles(fs::GetDirPart(file.Path))) {
    if (now.Path == file.Path) return SameFileTime(now.Modified, file.Modified) && now.Size == file.Size;
  }
  return false;
}

void KeyStorageFiler::_DeleteEditFilesOf(const WriteQueueKey& key) {
  auto it = _editFilesAwaitingWrite.find(key);
  if (it == _editFilesAwaitingWrite.end()) return;
  const std::vector<EditFileInfo> files = std::move(it->second);
  _editFilesAwaitingWrite.erase(it);
  // A file put there again since it was read holds a newer edit: it stays
  // for the next pass.
  for (const EditFileInfo& file : files) {
    if (_EditFileAsRead(file)) FileSystem()->DeleteFile(file.Path);
  }
}

std::vector<std::wstring> KeyStorageFiler::_SetEditFilesAsideOf(const WriteQueueKey& key) {
  std::vector<std::wstring> notes;
  auto it = _editFilesAwaitingWrite.find(key);
  if (it == _editFilesAwaitingWrite.end()) return notes;
  const std::vector<EditFileInfo> files = std::move(it->second);
  _editFilesAwaitingWrite.erase(it);
  for (const EditFileInfo& file : files) {
    if (_EditFileAsRead(file)) notes.push_back(file.Path + L" " + _SetEditFileAside(file.Path));
  }
  return notes;
}

void KeyStorageFiler::_QuarantineEditFilesOf(const WriteQueueKey& key, const std::wstring& reason) {
  auto it = _editFilesAwaitingWrite.find(key);
  if (it == _editFilesAwaitingWrite.end()) return;
  const std::vector<EditFileInfo> files = std::move(it->second);
  _editFilesAwaitingWrite.erase(it);
  for (const EditFileInfo& file : files) _QuarantineEditFile(file.Path, reason);
}

}  // namespace Storage
