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
    std::string bytes;
    ErrInfo read = fs::ReadWholeFile(path, bytes);
    if (!read.IsOk()) {
      read.SetChecked();
      _QuarantineEditFile(path, read.ToShortString());
      result = 1;
      continue;
    }
    JSON::Value record;
    if (!JSON::ParseUtf8(bytes, record)) {
      _QuarantineEditFile(path, L"not valid JSON");
      result = 1;
      continue;
    }
    std::wstring key;
    std::shared_ptr<ValueBase> value = ReadValueFromJson(record, &key);
    if (!value) {
      _QuarantineEditFile(path, L"no storage record of a registered type");
      result = 1;
      continue;
    }
    auto info = MakeOperationInfo();
    info->Operation = L"StorageEdit";
    info->Details = cmn::FormatW(L"Editing storage %ls from file: %ls", key, path);

    // The file goes only once its value is in the storage; a call that did
    // not get through leaves it for the next pass.
    bool stored = false;
    std::wstring failure;
    try {
      storage->SetValue(key, value, info);
      std::shared_ptr<ValueBase> now = storage->GetValue(key);
      stored = now == value || (now && WriteValueToText(*now, &key) == WriteValueToText(*value, &key));
      if (!stored) failure = L"the storage did not keep the value";
    } catch (const std::exception& e) {
      failure = cmn::Utf8ToWide(e.what());
    }
    if (!stored) {
      _Write(L"Storage edit file not imported, kept for the next pass. file:" + path + L" err:" + failure);
      result = 1;
      continue;
    }
    FileSystem()->DeleteFile(path);
  }
  return result;
}

}  // namespace Storage
