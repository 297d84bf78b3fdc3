// Backups of the persisted values into archives. They run on the writer
// thread after a quiet period.

#include <exception>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/TextConv.h"
#include "core/IDebugLog.h"
#include "fs/DirList.h"
#include "fs/IFS.h"
#include "fs/Paths.h"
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

// Decides under the locks whether a backup is to run now, then writes it without them. False means
// only that the index is past the last storage; a skipped backup returns true like a finished one.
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
      // The period is a divisor below, so zero counts as one hour.
      const uint32_t period = _backupSettings.PeriodHours == 0 ? 1 : _backupSettings.PeriodHours;
      const int64_t day = DayOf(now);
      const int64_t lastDay = DayOf(entry.LastBackup);
      // Periods are counted from midnight, not from the last backup: with 6 hours, a backup at
      // 05:50 is followed by one due at 06:00, as 6 / 6 = 1 is more than 5 / 6 = 0. A storage
      // without a backup has day -1 and is due at once.
      const bool due = day > lastDay || (day == lastDay && now.hour / period > entry.LastBackup.hour / period);
      if (!due) return true;
      entry.BackupDue = true;
      entry.DueSince = now;
    }
    const int64_t nowSeconds = SecondsOf(now);
    // Due at second 1000 and last changed at 1005, the backup starts at 1016, after more than 10
    // quiet seconds. If changes keep coming, it starts at 1061 all the same.
    const bool waitedLongEnough = nowSeconds - SecondsOf(entry.DueSince) > 60;
    const bool quiet = nowSeconds - SecondsOf(entry.LastChange) > 10;
    if (!waitedLongEnough && !quiet) return true;

    // These shared pointers keep the storage, the folder text and the type set alive after the
    // locks are released.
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
  // The walk only gathers pointers; turning values into text and archiving them comes after it, so
  // that slow work does not prolong the walk.
  std::vector<Item> items;
  try {
    storage->ForEachValue([&](const std::wstring& key, std::shared_ptr<const ValueBase> value) {
      if (value && !(excluded && excluded->count(value->GetTypeId()) != 0)) {
        // Braced initializers are evaluated from left to right, so the type id is read before the
        // value is moved away.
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
  // With today as day 20000 and 7 days to keep, the limit is 19993: an archive of that day stays
  // and one of 19992 goes.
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
  // A sole archive is kept however old it is.
  if (files.size() <= 1) return;
  for (const std::wstring& path : files) {
    const std::wstring name = fs::GetFileNamePart(path);
    if (name.size() < 8) continue;
    bool digits = true;
    // Only names that begin with eight digits are taken for dated backups; other archives in the
    // folder are left alone.
    for (size_t i = 0; i < 8; ++i) digits = digits && name[i] >= L'0' && name[i] <= L'9';
    if (!digits) continue;
    UnpackedValue date;
    if (!date.ParseCompact(name.c_str())) continue;
    const int64_t day = DayOf(date);
    // A date that cannot be converted gives -1, which is below the limit and would get the file
    // deleted.
    if (day < 0) continue;
    if (day < limitDay) FileSystem()->DeleteFile(path);
  }
}

}  // namespace Storage
