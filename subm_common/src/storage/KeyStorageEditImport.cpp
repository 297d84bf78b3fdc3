// The import of record files dropped into a storage's edit folder. It runs on
// the writer thread after a quiet period.

#include <exception>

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

namespace Storage {

using detail::FileSystem;

void KeyStorageFiler::_QuarantineEditFile(const std::wstring& path, const std::wstring& reason) {
  const std::wstring errorPath = _MakeErrorFileName(path);
  fs::IFS* fsys = FileSystem();
  std::wstring text = L"Error importing storage edit file. file:" + path + L" err:" + reason;
  if (fsys->MoveFile(path, errorPath, fs::kMoveReplaceExisting)) {
    text += L" (moved to " + fs::GetFileNamePart(errorPath) + L")";
  } else {
    text += cmn::FormatW(L" (cannot be moved aside, error %u)", fsys->GetLastError());
  }
  _Write(text);
}

int KeyStorageFiler::_ImportEditFiles(size_t index) {
  std::shared_ptr<IKeyStorage> storage;
  SharedText editFolder;
  bool editFolderExists = false;
  {
    std::lock_guard<std::mutex> lock(_storagesMutex);
    if (index >= _storages.size()) return -1;
    const StorageEntry& entry = _storages[index];
    storage = entry.ThreadSafeStorage;
    editFolder = entry.EditFolder;
    editFolderExists = entry.EditFolderExists;
  }
  if (!editFolderExists || !storage || !editFolder) return 1;

  Dir::ListFileNamesByRegex list(*editFolder, L".*\\.json$", Dir::kFiles);
  const Dir::FileList& files = *list.GetResult();
  if (files.empty()) return 1;

  int result = 0;
  for (const std::wstring& path : files) {
    try {
      if (_ImportEditFile(storage, path) != 0) result = 1;
    } catch (...) {
      // Nothing of one file may end the writer thread.
      _Write(L"Storage edit file not imported, kept for the next pass. file:" + path + L" err:unexpected exception");
      result = 1;
    }
  }
  return result;
}

int KeyStorageFiler::_ImportEditFile(const std::shared_ptr<IKeyStorage>& storage, const std::wstring& path) {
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

  // A SetValue that returned has stored the value, even when a subscriber
  // changed or removed it at once: the file goes. One that did not get
  // through (the storage's thread did not answer in time, or a subscriber
  // threw) leaves it for the next pass.
  try {
    storage->SetValue(key, value, info);
  } catch (const std::exception& e) {
    _Write(L"Storage edit file not imported, kept for the next pass. file:" + path + L" err:" +
           cmn::Utf8ToWide(e.what()));
    return 1;
  }
  FileSystem()->DeleteFile(path);
  return 0;
}

}  // namespace Storage
