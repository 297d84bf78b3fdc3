#pragma once
// Storage::KeyStorageFiler keeps key storages in files: one JSON record file
// per value in the storage folder, a twin of it in the sub-folder "copy", and
// a transaction marker that makes each batch of writes crash-safe. Changes of
// a registered storage arrive through a subscription, are coalesced per key
// in a write queue and written in batches by the filer's writer thread. After
// every quiet period (a second without changes) the writer thread makes due
// backups through an archiver, when one is set, and imports record files
// dropped into the storage's edit folder.
//
// Every file is replaced whole and atomically: the text goes to a new file
// ("<name>.tmp"), which is flushed to disk and renamed over the old one, and
// the folder is flushed after the renames of each step. A batch whose marker
// cannot be written, or whose folder cannot be flushed between two steps, is
// not finished and is queued again. A load or clear of a storage folder
// waits for the batch in flight.
//
// A batch that cannot be written is queued again and tried after a quiet
// period, for as long as it fails; its first failure, and then one a minute,
// is logged with the files of the records it holds.
//
// The edit import takes the files of a pass oldest first (by modification
// time, then by name), so that of two edits of one key the newer stays. An
// edit file is deleted only once the batch that holds its value is written;
// until then it stays in the folder, and a program stopped or killed before
// takes it again at its next start.
//
// Backups and the edit import reach the storage through its thread-safe
// view, which runs the calls on the storage's thread. The owner pauses them
// while that thread does not run (the brain: from construction to Start and
// from Stop on), so that they never run the calls on the writer thread
// beside the owner's own use of the storage.
//
// Thread affinity: AddStorage, RemoveStorage, ExcludeType, SetBackupSettings
// and WaitForWrites may be called from any thread (AddStorage and
// RemoveStorage not at the same time: they start and join the writer thread). ClearStorage,
// ClearAllStorages, LoadStorage, ReloadAllStorages, SaveStorage and
// SaveAllStorages call the storage itself and belong on the storage's thread.
// PauseBackupsAndImport and ResumeBackupsAndImport may be called from any
// thread but the writer thread (a pause waits for a running pass, whose
// storage calls wait for the storage's thread: the storage's thread must not
// pause). SetBackupArchiver, SetQuietPeriod, SetUtcClock, SetFileOps and
// SetEditFileSizeLimit are called before the first AddStorage. Files are
// written on the writer thread only, and changed by the load and clear
// calls while no batch is in flight.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/DateTime.h"
#include "core/ErrInfo.h"
#include "diag/Statistics.h"
#include "fs/IFS.h"
#include "storage/FilerFileSystem.h"
#include "storage/IKeyStorage.h"

class IDebugLog;

namespace Storage {

struct KeyStorageBackupSettings {
  bool Enabled = true;
  uint32_t PeriodHours = 1;  // 0 counts as 1
  uint32_t KeepDays = 30;
};

// One archive file of a backup; the filer calls Open, AddFile for every value
// and Close, and then destroys it.
class IBackupArchive {
 public:
  virtual ~IBackupArchive() = default;
  virtual ErrInfo Open(const std::wstring& path) = 0;
  virtual ErrInfo AddFile(const char* bytes, size_t length, const std::wstring& entryName) = 0;
  virtual ErrInfo Close() = 0;
};

class IBackupArchiver {
 public:
  virtual ~IBackupArchiver() = default;
  // A new archive owned by the caller; never null.
  virtual IBackupArchive* CreateArchive() = 0;
};

class IKeyStorageFiler {
 public:
  virtual ~IKeyStorageFiler() = default;
  // The storage index, or -1 when the storage is empty or a folder text is
  // null or empty. Creates the sub-folder "copy" of `folder`.
  virtual int64_t AddStorage(std::shared_ptr<IKeyStorage> storage, const wchar_t* folder,
                             const wchar_t* backupFolder, const wchar_t* editFolder,
                             std::shared_ptr<IKeyStorage> threadSafeStorage) = 0;
  // Ends the subscription; the last removal writes what is queued and stops
  // the writer thread before it returns.
  virtual void RemoveStorage(int64_t index) = 0;
  virtual void SetBackupArchiver(std::shared_ptr<IBackupArchiver> archiver) = 0;
  virtual void SetBackupSettings(const KeyStorageBackupSettings& settings) = 0;
  // Values of the type are no longer written, saved or backed up.
  virtual void ExcludeType(int64_t index, const std::wstring& typeId) = 0;
  virtual void ClearAllStorages() = 0;
  virtual bool ClearStorage(int64_t index) = 0;
  virtual void ReloadAllStorages() = 0;
  // False for an index past the list or when a value could not be loaded.
  virtual bool LoadStorage(int64_t index) = 0;
  // Why the storage's last load was incomplete: the short text of each
  // failure of the files of which neither twin loaded (each names its file
  // and says why), in load order. Empty after a complete load, for a free
  // entry and for an index past the list.
  virtual std::vector<std::wstring> GetLoadFailures(int64_t index) const = 0;
  virtual bool SaveAllStorages() = 0;
  virtual bool SaveStorage(int64_t index) = 0;
  // True when the queue is empty; returns once the writer thread has taken
  // every queued change (that batch may still be on its way to the disk).
  virtual bool WaitForWrites() = 0;
  // Holds back the backups and the edit import until ResumeBackupsAndImport;
  // returns once a pass that was running has ended. A new filer runs them.
  virtual void PauseBackupsAndImport() = 0;
  virtual void ResumeBackupsAndImport() = 0;
};

// Edit files above this size are refused unread (KeyStorageFiler::
// SetEditFileSizeLimit); any record fits many times over.
inline constexpr uint64_t kDefaultEditFileSizeLimit = uint64_t{1} << 20;

namespace detail {
// An edit file as a pass of the edit import listed it.
struct EditFileInfo {
  std::wstring Path;
  fs::FileTime Modified;
  uint64_t Size = 0;
};
}  // namespace detail

class KeyStorageFiler final : public IKeyStorageFiler {
 public:
  static std::shared_ptr<IKeyStorageFiler> Create();

  KeyStorageFiler();
  // Stops and joins the writer thread when storages are still registered.
  ~KeyStorageFiler() override;
  KeyStorageFiler(const KeyStorageFiler&) = delete;
  KeyStorageFiler& operator=(const KeyStorageFiler&) = delete;

  int64_t AddStorage(std::shared_ptr<IKeyStorage> storage, const wchar_t* folder, const wchar_t* backupFolder,
                     const wchar_t* editFolder, std::shared_ptr<IKeyStorage> threadSafeStorage) override;
  void RemoveStorage(int64_t index) override;
  void SetBackupArchiver(std::shared_ptr<IBackupArchiver> archiver) override;
  void SetBackupSettings(const KeyStorageBackupSettings& settings) override;
  void ExcludeType(int64_t index, const std::wstring& typeId) override;
  void ClearAllStorages() override;
  bool ClearStorage(int64_t index) override;
  void ReloadAllStorages() override;
  bool LoadStorage(int64_t index) override;
  std::vector<std::wstring> GetLoadFailures(int64_t index) const override;
  bool SaveAllStorages() override;
  bool SaveStorage(int64_t index) override;
  bool WaitForWrites() override;
  void PauseBackupsAndImport() override;
  void ResumeBackupsAndImport() override;

  // How long the writer thread must see no change before it runs backups and
  // the edit import (one second; tests shorten it).
  void SetQuietPeriod(std::chrono::milliseconds period) { _quietPeriod = period; }
  // The UTC clock of the backup schedule (tests set a manual one).
  void SetUtcClock(std::function<UnpackedValue()> clock);
  // The operations that change the files of the storage folders (tests set
  // recording or failing ones); the process file system by default.
  void SetFileOps(std::shared_ptr<IFilerFileOps> ops) { _fileOps = std::move(ops); }
  // Edit files larger than this are moved aside unread, with a logged reason.
  void SetEditFileSizeLimit(uint64_t bytes) { _editFileSizeLimit = bytes; }

 private:
  friend struct KeyStorageFilerTestAccess;

  using SharedText = std::shared_ptr<const std::wstring>;
  using TypeSet = std::set<std::wstring>;

  struct StorageEntry {
    std::shared_ptr<IKeyStorage> Storage;
    std::shared_ptr<IKeyStorage> ThreadSafeStorage;
    SharedText Folder;
    NotifyHandle SubscriptionHandle = 0;
    UnpackedValue LastChange;
    SharedText BackupFolder;
    UnpackedValue LastBackup;
    bool BackupDue = false;
    UnpackedValue DueSince;
    SharedText EditFolder;
    bool EditFolderExists = false;
    std::shared_ptr<TypeSet> ExcludedTypes;
    bool Loading = false;  // removals announced while it is reloaded are not queued
    std::vector<std::wstring> LoadFailures;  // of its last load
  };

  struct WriteQueueKey {
    SharedText Folder;
    std::wstring TypeId;
    std::wstring Key;
    bool operator<(const WriteQueueKey& other) const;
  };
  using WriteQueue = std::map<WriteQueueKey, std::shared_ptr<ValueBase>>;

  // One file change of a batch; an empty text deletes the file.
  struct BatchEntry {
    std::wstring MainPath;
    std::wstring CopyPath;
    std::string Text;
    const WriteQueue::value_type* Source = nullptr;  // the queue entry it came from
  };

  // Registration and the write queue (KeyStorageFiler.cpp).
  void _EnqueueChanges(int64_t index, const std::vector<NotifyStruct>& changes);
  void _WriterThread();
  void _WriteQueue(WriteQueue& batch);
  void _Requeue(const std::vector<BatchEntry>& entries);
  // Backups and edit imports of every storage, unless paused.
  void _RunQuietWork();
  void _LogStatistics();
  UnpackedValue _UtcNow() const;
  bool _IsIndexValid(int64_t index) const;
  // Under the storages lock: copies the storage and folder of slot `index`
  // and marks the slot changed now; false for an index that names no slot.
  bool _TakeSlotMarkingChange(int64_t index, std::shared_ptr<IKeyStorage>& storage, SharedText& folder);
  void _SetLoading(int64_t index, bool loading);

  // Files of one storage folder (KeyStorageFiles.cpp).
  // False when the batch is not written as a whole (its marker or a folder
  // flush failed): every entry is to be written again. Otherwise
  // `failedEntries` (may be null) receives the positions of the entries
  // whose main or copy file could not be written; the others are on disk.
  bool _WriteTransaction(const std::wstring& folder, const std::vector<BatchEntry>& entries,
                         std::vector<size_t>* failedEntries = nullptr);
  bool _WriteValue(const std::wstring& path, const std::string& text);
  bool _LoadFolder(const std::wstring& folder, const std::shared_ptr<IKeyStorage>& storage);
  bool _ReadFilePair(const std::wstring& primaryPath, const std::wstring& secondaryPath,
                     const std::shared_ptr<IKeyStorage>& storage);
  bool _ReadTextFromFromFile(const std::wstring& path, std::string& text);
  bool _ReadKeyValueFromStringToStorage(const std::wstring& path, const std::string& text,
                                        const std::shared_ptr<IKeyStorage>& storage);
  ErrInfo _ReplaceFile(const std::wstring& path, const std::string& bytes, bool syncFolder);
  // Flushes the folder of `path`; a failure is logged with `step`, unless
  // `quiet`.
  bool _SyncFolder(const std::wstring& path, const wchar_t* step, bool quiet = false);
  void _DeleteMatching(const std::wstring& folder, const wchar_t* regex);
  static std::wstring _MakeFileName(const std::wstring& typeId, const std::wstring& key);
  static std::wstring _MakeErrorFileName(const std::wstring& path) { return path + L".err"; }
  static std::wstring _TransactionFile(const std::wstring& folder);

  // A failed batch of `folder`, with the files of its records: logged the
  // first time of a run of failures and then once a minute.
  void _ReportUnwrittenBatch(const std::wstring& folder, const std::vector<BatchEntry>& entries);
  // Whether the file errors of a batch for `folder` go unwritten now: the
  // folder failed before, and its pace's minute has not passed.
  bool _WriteFailuresQuietNow(const std::wstring& folder);
  // Marks `failure` checked (so it is not written) while a batch's file
  // errors are quiet. Writer thread only.
  void _Quiet(ErrInfo& failure) const;
  // Entries given up after their tries: once a minute a folder, and always
  // when edit files were set aside.
  void _ReportDroppedEntries(const std::wstring& folder, const std::vector<std::wstring>& records,
                             const std::vector<std::wstring>& editFilesSetAside);
  // The names of the records' files, a few of them when they are many.
  static std::wstring _DescribeRecords(const std::vector<std::wstring>& names);

  // Backups (KeyStorageBackup.cpp).
  bool _MakeBackup(size_t index);
  void _DeleteOldBackups(const std::wstring& folder, int64_t limitDay);

  // The edit import (KeyStorageEditImport.cpp).
  using EditFileInfo = detail::EditFileInfo;
  int _ImportEditFiles(size_t index);
  // Moves an edit file aside as <name>.err; says where it went, or why not.
  std::wstring _SetEditFileAside(const std::wstring& path);
  void _QuarantineEditFile(const std::wstring& path, const std::wstring& reason);
  // Whether the edit file is still the one that was read.
  static bool _EditFileAsRead(const EditFileInfo& file);
  // One edit file: 0 imported, 1 kept or moved aside.
  int _ImportEditFile(const std::shared_ptr<IKeyStorage>& storage, const SharedText& folder, const EditFileInfo& file);
  // The queue entry `key` is written, or will never be: the edit files that
  // set it go (those changed since they were read stay for the next pass).
  void _DeleteEditFilesOf(const WriteQueueKey& key);
  // The queue entry `key` is given up: its edit files (those still as read)
  // are set aside, so that no later pass takes them again. Says, per file,
  // where it went.
  std::vector<std::wstring> _SetEditFilesAsideOf(const WriteQueueKey& key);
  // The queue entry `key` has no record text: its edit files are set aside.
  void _QuarantineEditFilesOf(const WriteQueueKey& key, const std::wstring& reason);

  void _Write(const std::wstring& text);

  std::vector<StorageEntry> _storages;
  mutable std::mutex _storagesMutex;
  std::thread _writerThread;
  std::mutex _queueMutex;
  std::condition_variable _queueCondition;
  std::unique_ptr<WriteQueue> _writeQueue;
  bool _writerRunning = true;
  bool _stopRequest = false;
  // Set after a batch could not be written: the writer waits a quiet period
  // before it tries the queue again.
  bool _retryPending = false;
  std::chrono::steady_clock::time_point _retryAt;
  std::shared_ptr<IBackupArchiver> _archiver;
  KeyStorageBackupSettings _backupSettings;
  std::mutex _settingsMutex;
  std::shared_ptr<IDebugLog> _log;
  bool _statisticsOn = true;
  PeriodTrigger _statisticsPeriod{1};
  ValueStatistics _statWriteQueueLen{L"STATISTICS: KvsFiler: WriteQueueLen   ", 1.0, 0};
  DurationStatistics _statWriteTotal{L"STATISTICS: KvsFiler: WriteTotal (mks)"};
  DurationStatistics _statSerialize{L"STATISTICS: KvsFiler: Serialize (mks) "};
  DurationStatistics _statWriteFile{L"STATISTICS: KvsFiler: WriteFile (mks) "};
  DurationStatistics _statDelFile{L"STATISTICS: KvsFiler: DelFile (mks)   "};
  std::chrono::milliseconds _quietPeriod{1000};
  std::function<UnpackedValue()> _utcClock;
  std::shared_ptr<IFilerFileOps> _fileOps;
  uint64_t _editFileSizeLimit = kDefaultEditFileSizeLimit;
  // Writer thread only: the edit files whose values wait in the queue (or
  // in the batch in flight), by queue entry.
  std::map<WriteQueueKey, std::vector<EditFileInfo>> _editFilesAwaitingWrite;
  // Writer thread only: storage folders whose last batch failed.
  std::set<std::wstring> _failingFolders;
  // Writer thread only: set for the time of one batch's writes.
  bool _quietWriteFailures = false;
  // Writer thread only: queue entries whose own file failed, with the number
  // of tries in a row.
  std::map<WriteQueueKey, unsigned> _entryFailures;
  // Held by the writer thread while it writes a batch, and by a load or
  // clear of a folder. Taken before _queueMutex, never after it.
  std::mutex _batchMutex;
  // The file failures of the load in progress (under _batchMutex); a pair
  // that loads from either twin takes its own back out.
  std::vector<std::wstring> _loadFailures;
  // Held by the writer thread for a whole pass of backups and imports.
  std::mutex _quietWorkMutex;
  bool _quietWorkPaused = false;  // guarded by _quietWorkMutex
};

}  // namespace Storage
