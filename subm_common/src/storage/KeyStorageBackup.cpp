// Backups of the persisted values into archives, and the import of record
// files dropped into a storage's edit folder. Both run on the writer thread
// after a quiet period.

#include <exception>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/TextConv.h"
#include "core/IDebugLog.h"
#include "fs/DirList.h"
#include "fs/FileHelpers.h"
#include "fs/IFS.h"
#include "fs/Paths.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "storage/FilerFileSystem.h"
#include "storage/KeyStorageFiler.h"

namespace Storage {

namespace {

using detail::FileSystem;

// Days and seconds since 1970; -1 for a value before 1970 (a zero value
// included), which counts as long ago.
int64_t DayOf(const UnpackedValue& value) {
  if (value.year < 1970) return -1;
  try {
    return static_cast<int64_t>(value.GetDateAsInteger());
  } catch (const std::exception&) {
    return -1;
  }
}

int64_t SecondsOf(const UnpackedValue& value) {
  if (value.year < 1970) return -1;
  try {
    return static_cast<int64_t>(value.GetSecondsAsInteger());
  } catch (const std::exception&) {
    return -1;
  }
}

int64_t ElapsedMs(int64_t startUs) { return (os::GetTimeUs() - startUs) / 1000; }

}  // namespace

bool KeyStorageFiler::_MakeBackup(size_t index) {
  std::shared_ptr<IKeyStorage> storage;
  SharedText backupFolder;
  std::shared_ptr<TypeSet> excluded;
  UnpackedValue now;
  uint32_t keepDays = 0;
  {
    std::scoped_lock lock(_storagesMutex, _settingsMutex);
    if (index >= _storages.size()) return false;
    if (!_archiver || !_backupSettings.Enabled) return true;
    StorageEntry& entry = _storages[index];
    if (!entry.Storage) return true;
    now = _UtcNow();
    if (!entry.BackupDue) {
      const uint32_t period = _backupSettings.PeriodHours == 0 ? 1 : _backupSettings.PeriodHours;
      const int64_t day = DayOf(now);
      const int64_t lastDay = DayOf(entry.LastBackup);
      const bool due = day > lastDay || (day == lastDay && now.hour / period > entry.LastBackup.hour / period);
      if (!due) return true;
      entry.BackupDue = true;
      entry.DueSince = now;
    }
    const int64_t nowSeconds = SecondsOf(now);
    const bool waitedLongEnough = nowSeconds - SecondsOf(entry.DueSince) > 60;
    const bool quiet = nowSeconds - SecondsOf(entry.LastChange) > 10;
    if (!waitedLongEnough && !quiet) return true;

    storage = entry.ThreadSafeStorage;
    backupFolder = entry.BackupFolder;
    excluded = entry.ExcludedTypes;
    entry.LastBackup = now;
    entry.BackupDue = false;
    entry.DueSince = UnpackedValue();
    keepDays = _backupSettings.KeepDays;
  }
  if (!storage || !backupFolder) return true;

  wchar_t stamp[UnpackedValue::kTextBufferSize];
  now.FormatCompact(stamp);
  const std::wstring path = fs::CombinePath(*backupFolder, (std::wstring(stamp) + L".zip").c_str());
  const int64_t startUs = os::GetTimeUs();

  std::unique_ptr<IBackupArchive> archive(_archiver->CreateArchive());
  ErrInfo opened = archive->Open(path);

  struct Item {
    std::wstring typeId;
    std::wstring key;
    std::shared_ptr<const ValueBase> value;
  };
  std::vector<Item> items;
  try {
    storage->ForEachValue([&](const std::wstring& key, std::shared_ptr<const ValueBase> value) {
      if (value && !(excluded && excluded->count(value->GetTypeId()) != 0)) {
        items.push_back(Item{value->GetTypeId(), key, std::move(value)});
      }
      return true;
    });
  } catch (const std::exception& e) {
    ErrInfo walk("Storage::KeyStorageFiler::_MakeBackup", __FILE__, __LINE__);
    walk.SetAppErrorUtf8(std::string("Backup cannot read the storage: ") + e.what());
  }
  for (const Item& item : items) {
    const std::string text = WriteValueToText(*item.value, &item.key);
    ErrInfo added = archive->AddFile(text.data(), text.size(), _MakeFileName(item.typeId, item.key));
  }
  ErrInfo closed = archive->Close();
  _Write(cmn::FormatW(L"Backup to %ls elapsed: %lld ms", path, static_cast<long long>(ElapsedMs(startUs))));

  const int64_t cleanupStartUs = os::GetTimeUs();
  const int64_t today = DayOf(now);
  _DeleteOldBackups(*backupFolder, today - static_cast<int64_t>(keepDays));
  _Write(cmn::FormatW(L"Cleanup in %ls elapsed: %lld ms", *backupFolder,
                      static_cast<long long>(ElapsedMs(cleanupStartUs))));
  return true;
}

void KeyStorageFiler::_DeleteOldBackups(const std::wstring& folder, int64_t limitDay) {
  // A limit before 1970 would otherwise delete every archive.
  if (limitDay <= 0) return;
  Dir::ListFileNames list(folder, L"*.zip", Dir::kFiles);
  const Dir::FileList& files = *list.GetResult();
  if (files.size() <= 1) return;
  for (const std::wstring& path : files) {
    const std::wstring name = fs::GetFileNamePart(path);
    if (name.size() < 8) continue;
    bool digits = true;
    for (size_t i = 0; i < 8; ++i) digits = digits && name[i] >= L'0' && name[i] <= L'9';
    if (!digits) continue;
    UnpackedValue date;
    if (!date.ParseCompact(name.c_str())) continue;
    const int64_t day = DayOf(date);
    if (day < 0) continue;
    if (day < limitDay) FileSystem()->DeleteFile(path);
  }
}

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
