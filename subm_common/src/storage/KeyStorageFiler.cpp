// Registration of storages, the write queue and the writer thread.

#include "storage/KeyStorageFiler.h"

#include <sstream>

#include "diag/Environment.h"
#include "core/CrashHandler.h"
#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/MyThread.h"
#include "core/TextConv.h"
#include "core/IDebugLog.h"
#include "diag/RefusalPace.h"
#include "fs/DirList.h"
#include "fs/IFS.h"
#include "fs/Paths.h"
#include "storage/FilerFileSystem.h"

namespace Storage {

namespace {

using detail::FileSystem;

// Tries of a queue entry whose own file fails, before it is given up.
constexpr unsigned kEntryTries = 10;

std::wstring NormalizedFolder(const wchar_t* text) {
  std::wstring folder(text);
  fs::NormalizePath(folder);
  return folder;
}

bool IsEmptyText(const wchar_t* text) { return text == nullptr || *text == 0; }

// The result is three-way, below, equal to or above zero, so the caller orders two texts and
// detects equality with a single comparison.
int CompareText(const std::wstring& a, const std::wstring& b) { return a.compare(b); }

}  // namespace

// Folders compare by text, not by pointer, so two registrations of the same folder lead to the
// same queue entry; a null folder counts as an empty text. The folder comes first in the order
// because _WriteQueue needs the entries of a folder next to each other: (/a/, T1, K1), (/a/, T2,
// K1), (/b/, T1, K1) makes two runs, not three.
bool KeyStorageFiler::WriteQueueKey::operator<(const WriteQueueKey& other) const {
  static const std::wstring kEmpty;
  const std::wstring& folder = Folder ? *Folder : kEmpty;
  const std::wstring& otherFolder = other.Folder ? *other.Folder : kEmpty;
  if (int c = CompareText(folder, otherFolder)) return c < 0;
  if (int c = CompareText(TypeId, other.TypeId)) return c < 0;
  return Key < other.Key;
}

std::shared_ptr<IKeyStorageFiler> KeyStorageFiler::Create() { return std::make_shared<KeyStorageFiler>(); }

KeyStorageFiler::KeyStorageFiler() : _writeQueue(std::make_unique<WriteQueue>()), _fileOps(ProcessFilerFileOps()) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  _log = environment.Get()->GetDebugLog();
  // Without a log the statistics stay on; a stream state of 1 turns them off for the life of the
  // filer.
  _statisticsOn = !(_log && _log->GetLogStreamState(L"KvsFilerStatistics") == 1);
  // The factor turns counter ticks into microseconds: at a frequency of 1,000,000,000 ticks a
  // second it is 0.001, so 2500 ticks are 2.5 microseconds.
  const double scale = 1000000.0 / static_cast<double>(os::GetPerfFrequency());
  for (DurationStatistics* statistic : {&_statWriteTotal, &_statSerialize, &_statWriteFile, &_statDelFile}) {
    statistic->Init(1, scale);
  }
}

KeyStorageFiler::~KeyStorageFiler() {
  // A filer dropped with storages still registered: end the subscriptions
  // and let the writer thread write what is queued.
  std::vector<int64_t> registered;
  {
    std::lock_guard<std::mutex> lock(_storagesMutex);
    // The indices are collected first because RemoveStorage locks _storagesMutex itself, and the
    // mutex is not recursive.
    for (size_t i = 0; i < _storages.size(); ++i) {
      if (_storages[i].Storage) registered.push_back(static_cast<int64_t>(i));
    }
  }
  for (int64_t index : registered) RemoveStorage(index);
  // Removing the last storage has normally joined the thread by now. This covers a thread that is
  // still joinable, since destroying a joinable std::thread ends the process.
  if (_writerThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(_queueMutex);
      _stopRequest = true;
      _queueCondition.notify_all();
    }
    _writerThread.join();
  }
}

void KeyStorageFiler::SetUtcClock(std::function<UnpackedValue()> clock) { _utcClock = std::move(clock); }

UnpackedValue KeyStorageFiler::_UtcNow() const {
  if (_utcClock) return _utcClock();
  UnpackedValue now;
  now.SetUtcNow();
  return now;
}

// The caller holds _storagesMutex. A free slot between used ones is valid here too, so callers
// that need a storage also test the entry's Storage or Folder.
bool KeyStorageFiler::_IsIndexValid(int64_t index) const {
  return index >= 0 && static_cast<uint64_t>(index) < _storages.size();
}

// The arguments are checked before anything is created, so a refused call leaves no folder and no
// slot behind. The index stays the caller's handle until RemoveStorage; afterwards the slot may be
// given to another storage.
int64_t KeyStorageFiler::AddStorage(std::shared_ptr<IKeyStorage> storage, const wchar_t* folder,
                                    const wchar_t* backupFolder, const wchar_t* editFolder,
                                    std::shared_ptr<IKeyStorage> threadSafeStorage) {
  if (!storage || IsEmptyText(folder) || IsEmptyText(backupFolder) || IsEmptyText(editFolder)) return -1;

  std::wstring storageFolder = NormalizedFolder(folder);
  fs::AddTrailingSeparator(storageFolder);
  FileSystem()->CreateDirectory(fs::CombinePath(storageFolder, L"copy"));

  std::wstring backup = NormalizedFolder(backupFolder);
  fs::AddTrailingSeparator(backup);

  // The edit folder counts only when it exists at registration. Its name is
  // matched literally (it may hold characters that mean something in a
  // regular expression), and letter case is ignored.
  std::wstring edit = NormalizedFolder(editFolder);
  // Without its trailing separator the path splits into parent and name: for /data/edit the name
  // is edit, which is then looked for among the folders of the parent.
  fs::RemoveTrailingSeparator(edit);
  bool editExists = false;
  {
    const std::wstring parent = fs::GetDirPart(edit);
    const std::wstring name = fs::GetFileNamePart(edit);
    if (!name.empty()) {
      Dir::ListFiles list(parent.empty() ? std::wstring(L"/") : parent, Dir::kFolders);
      int matches = 0;
      for (const auto& [path, description] : *list.GetResult()) {
        (void)description;
        if (cmn::EqualsNoCaseAscii(fs::GetFileNamePart(path), name)) ++matches;
      }
      // Exactly one match is required. On a file system that tells letter case apart, Edit and
      // edit side by side give two matches, and the edit folder then counts as missing.
      editExists = matches == 1;
    }
  }
  fs::AddTrailingSeparator(edit);

  int64_t index = -1;
  bool wasEmpty = false;
  {
    std::lock_guard<std::mutex> lock(_storagesMutex);
    wasEmpty = _storages.empty();
    // The lowest free slot is reused: with slots 0, 1 and 2 and storage 1 removed, the next
    // storage gets index 1, and the list grows only when no slot is free.
    size_t position = 0;
    while (position < _storages.size() && _storages[position].Storage) ++position;
    if (position == _storages.size()) _storages.emplace_back();
    index = static_cast<int64_t>(position);

    StorageEntry& entry = _storages[position];
    entry = StorageEntry();
    entry.Storage = storage;
    entry.ThreadSafeStorage = std::move(threadSafeStorage);
    entry.Folder = std::make_shared<const std::wstring>(std::move(storageFolder));
    entry.BackupFolder = std::make_shared<const std::wstring>(std::move(backup));
    entry.EditFolder = std::make_shared<const std::wstring>(std::move(edit));
    entry.EditFolderExists = editExists;
    entry.LastBackup = _UtcNow();
    // The callback locks _storagesMutex, which is held here, so a change announced by another
    // thread waits until the slot is complete. For the same reason SubscribeAll must not announce
    // anything on this thread before it returns. The callback keeps a plain pointer to the filer,
    // so the subscription has to end before the filer does.
    entry.SubscriptionHandle = storage->SubscribeAll(
        [this, index](const std::vector<NotifyStruct>& changes) { _EnqueueChanges(index, changes); });
  }
  // The writer thread lives as long as the list has storages, so only the first registration
  // starts it. Changes that arrive before it runs wait in the queue and are found by its first
  // check.
  if (wasEmpty) {
    if (_writerThread.joinable()) _writerThread.join();  // a thread that ended on its own
    _writerThread = std::thread([this] { _WriterThread(); });
  }
  return index;
}

void KeyStorageFiler::RemoveStorage(int64_t index) {
  std::unique_lock<std::mutex> lock(_storagesMutex);
  if (_IsIndexValid(index)) {
    StorageEntry& entry = _storages[static_cast<size_t>(index)];
    if (entry.Storage) {
      entry.Storage->Unsubscribe(entry.SubscriptionHandle);
      // The slot is emptied, not erased, because erasing would shift the indices that other owners
      // and their subscription callbacks hold.
      entry = StorageEntry();
    }
  }
  while (!_storages.empty() && !_storages.back().Storage) _storages.pop_back();
  // Free slots at the end are gone by now: of used, free, used, removing index 2 leaves a list of
  // one. An empty list therefore means that no storage is registered.
  if (!_storages.empty()) return;
  // The join below can last as long as the remaining writes, and holding the list's lock for that
  // time would block the other calls that need it.
  lock.unlock();

  if (!_writerThread.joinable()) return;
  {
    std::lock_guard<std::mutex> queueLock(_queueMutex);
    _stopRequest = true;
    _queueCondition.notify_all();
  }
  _writerThread.join();
  std::lock_guard<std::mutex> queueLock(_queueMutex);
  // The flag is cleared once the thread has ended; left set, it would make the thread of a later
  // AddStorage stop as soon as its queue is empty.
  _stopRequest = false;
}

void KeyStorageFiler::SetBackupArchiver(std::shared_ptr<IBackupArchiver> archiver) { _archiver = std::move(archiver); }

void KeyStorageFiler::SetBackupSettings(const KeyStorageBackupSettings& settings) {
  std::lock_guard<std::mutex> lock(_settingsMutex);
  _backupSettings = settings;
}

// The exclusion acts when changes are queued or saved. An entry of the type that is already in the
// queue is still handled by the writer.
void KeyStorageFiler::ExcludeType(int64_t index, const std::wstring& typeId) {
  std::lock_guard<std::mutex> lock(_storagesMutex);
  if (!_IsIndexValid(index)) return;
  StorageEntry& entry = _storages[static_cast<size_t>(index)];
  if (!entry.Storage) return;
  // The set is shared with queue writers that copied it: replace, never change.
  auto types = entry.ExcludedTypes ? std::make_shared<TypeSet>(*entry.ExcludedTypes) : std::make_shared<TypeSet>();
  types->insert(typeId);
  entry.ExcludedTypes = std::move(types);
}

// The two locks are taken one after the other, never nested: the slot's data is copied under the
// first, the queue is filled under the second. The newest state of a key replaces the older one,
// so setting it to 1, then to 2, then deleting it leaves one entry with a null value, which
// deletes the files.
void KeyStorageFiler::_EnqueueChanges(int64_t index, const std::vector<NotifyStruct>& changes) {
  SharedText folder;
  std::shared_ptr<TypeSet> excluded;
  {
    std::lock_guard<std::mutex> lock(_storagesMutex);
    if (!_IsIndexValid(index)) return;
    StorageEntry& entry = _storages[static_cast<size_t>(index)];
    if (!entry.Folder) return;
    // The time is noted before the loading test and the filters below, so changes that are not
    // queued also count as a change of the storage.
    entry.LastChange = _UtcNow();
    if (entry.Loading) return;
    folder = entry.Folder;
    excluded = entry.ExcludedTypes;
  }
  bool queued = false;
  std::lock_guard<std::mutex> lock(_queueMutex);
  for (const NotifyStruct& change : changes) {
    // A null value passes both tests, since a null NewValue is a removal and must be queued; only
    // a present but invalid value skips the change.
    if (change.NewValue && !change.NewValue->IsValid()) continue;
    if (change.OldValue && !change.OldValue->IsValid()) continue;
    if (excluded && excluded->count(change.TypeId) != 0) continue;
    (*_writeQueue)[WriteQueueKey{folder, change.TypeId, change.Key}] = change.NewValue;
    queued = true;
  }
  // The writer is not woken for nothing, because a wake-up starts its quiet period anew and would
  // put off backups and the edit import.
  if (queued) _queueCondition.notify_all();
}

void KeyStorageFiler::_WriterThread() {
  os::ScopedAltSignalStack altStack;
  os::SetCurrentThreadName("KvsFiler");
  std::unique_lock<std::mutex> lock(_queueMutex);
  // The flag changes under _queueMutex, where WaitForWrites reads it together with the queue.
  _writerRunning = true;
  for (;;) {
    if (_statisticsOn && _statisticsPeriod.IsNewPeriod()) _LogStatistics();

    // A batch that could not be written waits a quiet period before it is
    // tried again, however often new changes arrive.
    if (_retryPending && !_stopRequest) {
      // A new change notifies the condition and ends the wait early; the loop then comes back here
      // and waits for the rest of the period. A stop request skips the wait altogether.
      if (std::chrono::steady_clock::now() < _retryAt) {
        _queueCondition.wait_until(lock, _retryAt);
        continue;
      }
      _retryPending = false;
    }

    if (_writeQueue->empty()) {
      // A stop is obeyed here only when the queue is empty, so changes queued before the request
      // get their write first.
      if (_stopRequest) break;
      // Quiet work needs a full period without a notification. With a period of one second, a
      // change after 0.9 seconds is written and a whole new second begins; a spurious wake-up
      // restarts the period as well.
      const bool woken = _queueCondition.wait_for(lock, _quietPeriod) == std::cv_status::no_timeout;
      if (!_writeQueue->empty() || _stopRequest || woken) continue;
      // The lock must be off during quiet work: an import sets values in the storage, whose
      // subscription callback needs _queueMutex to queue them.
      lock.unlock();
      _RunQuietWork();
      lock.lock();
      continue;
    }

    _statWriteQueueLen.AddValue(_writeQueue->size());
    // The whole map is taken and a fresh one put in its place, so other threads can queue changes
    // while the files of this batch are written.
    auto batch = std::move(_writeQueue);
    _writeQueue = std::make_unique<WriteQueue>();
    lock.unlock();
    {
      // A load or clear of a folder waits for the batch in flight.
      std::lock_guard<std::mutex> batchLock(_batchMutex);
      _WriteQueue(*batch);
    }
    // The old values are destroyed before the lock is taken again, so that freeing a large batch
    // does not hold up threads that queue changes.
    batch.reset();
    lock.lock();
    if (_stopRequest && _retryPending) {
      // Stopping, and the last try failed as well: what is left is lost.
      ErrInfo lost("Storage::KeyStorageFiler::_WriterThread", __FILE__, __LINE__);
      std::vector<std::wstring> names;
      for (const auto& item : *_writeQueue) names.push_back(_MakeFileName(item.first.TypeId, item.first.Key));
      lost.SetAppError(cmn::FormatW(L"Storage writer stopped with %u changes not written: ",
                                    static_cast<unsigned>(_writeQueue->size())) +
                       _DescribeRecords(names));
      _writeQueue->clear();
      // Their edit files stay, for the import of the next start.
      _editFilesAwaitingWrite.clear();
      _retryPending = false;
      break;
    }
  }
  // WaitForWrites stops waiting once this is false; with entries left in the queue it would
  // otherwise never return.
  _writerRunning = false;
}

void KeyStorageFiler::_RunQuietWork() {
  // Held for the whole pass, so that PauseBackupsAndImport returns only once
  // no pass touches the thread-safe storages any more.
  std::lock_guard<std::mutex> quietLock(_quietWorkMutex);
  if (_quietWorkPaused) return;
  // Both loops leave it to the called method to report the end of the list, by false and by -1.
  // All backup calls of a pass come before its first import.
  size_t i = 0;
  while (_MakeBackup(i)) ++i;
  i = 0;
  while (_ImportEditFiles(i) != -1) ++i;
}

void KeyStorageFiler::PauseBackupsAndImport() {
  std::lock_guard<std::mutex> quietLock(_quietWorkMutex);
  _quietWorkPaused = true;
}

void KeyStorageFiler::ResumeBackupsAndImport() {
  std::lock_guard<std::mutex> quietLock(_quietWorkMutex);
  _quietWorkPaused = false;
}

void KeyStorageFiler::_LogStatistics() {
  if (_statWriteQueueLen.GetSteps() == 0 && _statWriteTotal.GetSteps() == 0 && _statSerialize.GetSteps() == 0 &&
      _statWriteFile.GetSteps() == 0 && _statDelFile.GetSteps() == 0) {
    _statWriteQueueLen.Reset();
    _statWriteTotal.Reset();
    _statSerialize.Reset();
    _statWriteFile.Reset();
    _statDelFile.Reset();
    _Write(L"STATISTICS: KvsFiler: No events");
    return;
  }
  // The report has several lines and uses the log's own line break; a plain newline stands in when
  // there is no log.
  const std::wstring lineBreak = _log ? _log->GetLineBreak() : std::wstring(L"\n");
  std::wostringstream text;
  _statWriteTotal.PrintAndReset(text);
  text << lineBreak << _statWriteQueueLen.TakeSnapshot(true).ToString() << lineBreak;
  _statSerialize.PrintAndReset(text);
  text << lineBreak;
  _statWriteFile.PrintAndReset(text);
  text << lineBreak;
  _statDelFile.PrintAndReset(text);
  _Write(text.str());
}

// The batch is split into runs of one folder, and each run is a transaction of its own: three
// records of /a/ and two of /b/ give two transactions, and a failure in /a/ does not keep /b/ from
// being written. Runs on the writer thread with _batchMutex held.
void KeyStorageFiler::_WriteQueue(WriteQueue& batch) {
  const bool timed = _statisticsOn;
  if (timed) _statWriteTotal.SetTimePoint(static_cast<int64_t>(os::GetPerfCounter()));

  std::vector<BatchEntry> group;
  SharedText groupFolder;
  bool failed = false;
  auto flush = [&] {
    if (group.empty()) return;
    std::vector<size_t> failedEntries;
    // The decision is made before the transaction, so that it holds for all its file errors, and
    // is withdrawn right after it.
    _quietWriteFailures = _WriteFailuresQuietNow(*groupFolder);
    const bool transactionWritten = _WriteTransaction(*groupFolder, group, &failedEntries);
    _quietWriteFailures = false;
    // Here the whole group goes back to the queue and _entryFailures is left alone, so a full disk
    // does not use up the tries of single records.
    if (!transactionWritten) {
      _ReportUnwrittenBatch(*groupFolder, group);
      _Requeue(group);
      failed = true;
      group.clear();
      return;
    }
    std::vector<BatchEntry> retry;
    std::vector<std::wstring> dropped;
    std::vector<std::wstring> setAside;
    // This position moves through failedEntries in step with i, which needs the failed positions
    // in ascending order. With failures 1 and 3 in a group of four, entries 0 and 2 take the
    // success path; an unordered list would let failed entries pass as written.
    size_t next = 0;
    for (size_t i = 0; i < group.size(); ++i) {
      const WriteQueueKey& key = group[i].Source->first;
      if (next < failedEntries.size() && failedEntries[next] == i) {
        ++next;
        // A file that fails on its own may never be written (a name the
        // file system refuses): after some tries it stays in memory only,
        // so that it does not hold off the other storage work for ever.
        if (++_entryFailures[key] < kEntryTries) {
          // The count starts at zero and is raised before the test, so with a limit of 10 the
          // failures 1 to 9 lead here and the tenth gives the entry up.
          retry.push_back(group[i]);
        } else {
          // Forgetting the count gives a later change of the same key its full number of tries
          // again.
          _entryFailures.erase(key);
          // Taken again, its edit file would fail the same way for ever.
          for (std::wstring& note : _SetEditFilesAsideOf(key)) setAside.push_back(std::move(note));
          dropped.push_back(fs::GetFileNamePart(group[i].MainPath));
        }
        continue;
      }
      // A success ends the run of failures, and the value is now in its files, so the edit files
      // it came from are no longer needed.
      _entryFailures.erase(key);
      _DeleteEditFilesOf(key);
    }
    if (!dropped.empty()) _ReportDroppedEntries(*groupFolder, dropped, setAside);
    if (!retry.empty()) {
      _ReportUnwrittenBatch(*groupFolder, retry);
      _Requeue(retry);
      failed = true;
    } else if (dropped.empty() && _failingFolders.erase(*groupFolder) != 0) {
      // Said only when the folder had failed before and this group left nothing to retry or give
      // up, so ordinary batches log nothing.
      _Write(L"Storage batch written again. folder:" + *groupFolder);
    }
    group.clear();
  };

  for (const auto& item : batch) {
    const WriteQueueKey& key = item.first;
    // The texts are compared because equal folders may come from different shared pointers. The
    // folder must not be null here; the calls that fill the queue take it from slots that have
    // one.
    if (!groupFolder || *groupFolder != *key.Folder) {
      // The flush comes before the new folder is set, because it still reads groupFolder for the
      // entries collected so far.
      flush();
      groupFolder = key.Folder;
    }
    BatchEntry entry;
    const std::wstring name = _MakeFileName(key.TypeId, key.Key);
    entry.MainPath = fs::CombinePath(*key.Folder, name.c_str());
    entry.CopyPath = fs::CombinePath(fs::CombinePath(*key.Folder, L"copy"), name.c_str());
    // The pointer stays good while the batch lives, since map nodes do not move; _Requeue and the
    // failure counts read the key through it.
    entry.Source = &item;
    // A null value leaves the text empty, and an empty text means that the files are to be
    // deleted.
    if (item.second) {
      if (timed) _statSerialize.SetTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
      entry.Text = WriteValueToText(*item.second, &key.Key);
      if (timed) _statSerialize.AddTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
      if (entry.Text.empty()) {
        // A present value without a record text must not delete its files.
        ErrInfo skipped("Storage::KeyStorageFiler::_WriteQueue", __FILE__, __LINE__);
        skipped.SetAppError(L"Storage item has no record text, not written: " + entry.MainPath);
        _QuarantineEditFilesOf(key, L"its value has no record text");
        continue;
      }
    }
    group.push_back(std::move(entry));
  }
  // The last folder has no following key that would trigger its flush.
  flush();

  if (timed) _statWriteTotal.AddTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
  if (failed) {
    // The writer loop reads both fields under this lock. The pause applies to the whole queue, so
    // one failing folder also delays new changes of the others by a quiet period.
    std::lock_guard<std::mutex> lock(_queueMutex);
    _retryPending = true;
    _retryAt = std::chrono::steady_clock::now() + _quietPeriod;
  }
}

bool KeyStorageFiler::_WriteFailuresQuietNow(const std::wstring& folder) {
  // A folder that keeps failing (a full disk) fails every try the same way,
  // about once a second: its file errors are written with the first failure
  // of a run and then once a minute, like the line that names the records.
  const bool firstOfRun = _failingFolders.count(folder) == 0;
  // The set is only read here. _ReportUnwrittenBatch adds the folder after the failure, so on the
  // first failure of a run both the file errors and the summary line are written.
  return !diag::LogRefusalNow(L"Storage batch file errors. folder:" + folder, firstOfRun);
}

void KeyStorageFiler::_Quiet(ErrInfo& failure) const {
  if (_quietWriteFailures) failure.SetChecked();
}

void KeyStorageFiler::_ReportUnwrittenBatch(const std::wstring& folder, const std::vector<BatchEntry>& entries) {
  // The first failure of a run is news; its repeats come once a minute.
  const bool firstOfRun = _failingFolders.insert(folder).second;
  // The folder is already marked as failing at this point, even when the line itself is held back;
  // the later message about a batch written again depends on that mark.
  if (!diag::LogRefusalNow(L"Storage batch not written. folder:" + folder, firstOfRun)) return;
  std::vector<std::wstring> names;
  names.reserve(entries.size());
  for (const BatchEntry& entry : entries) names.push_back(fs::GetFileNamePart(entry.MainPath));
  _Write(cmn::FormatW(L"Storage batch not written, kept to be written again: %u records. folder:",
                      static_cast<unsigned>(entries.size())) +
         folder + L" records:" + _DescribeRecords(names));
}

void KeyStorageFiler::_ReportDroppedEntries(const std::wstring& folder, const std::vector<std::wstring>& records,
                                            const std::vector<std::wstring>& editFilesSetAside) {
  // Values the program sets again and again would say it each time; an edit
  // file set aside is said every time, and is set aside once.
  if (editFilesSetAside.empty() && !diag::LogRefusalNow(L"Storage items not written after tries. folder:" + folder))
    return;
  std::wstring text =
      cmn::FormatW(L"Storage items not written after %u tries, kept in memory only: ", kEntryTries) +
      _DescribeRecords(records);
  if (!editFilesSetAside.empty()) text += L"; edit files set aside: " + _DescribeRecords(editFilesSetAside);
  ErrInfo lost("Storage::KeyStorageFiler::_WriteQueue", __FILE__, __LINE__);
  lost.SetAppError(text);
}

// With 23 names the text holds the first 20, separated by commas, and then says that there are 3
// more; an empty list gives an empty text.
std::wstring KeyStorageFiler::_DescribeRecords(const std::vector<std::wstring>& names) {
  constexpr size_t kNamed = 20;
  std::wstring text;
  for (size_t i = 0; i < names.size() && i < kNamed; ++i) {
    if (i != 0) text += L", ";
    text += names[i];
  }
  if (names.size() > kNamed) text += cmn::FormatW(L" and %u more", static_cast<unsigned>(names.size() - kNamed));
  return text;
}

// Keys and value pointers are copied back, because the batch they point into is destroyed soon
// after. If 1 could not be written for a key and 2 was queued meanwhile, 2 stays.
void KeyStorageFiler::_Requeue(const std::vector<BatchEntry>& entries) {
  std::lock_guard<std::mutex> lock(_queueMutex);
  for (const BatchEntry& entry : entries) {
    // A change queued since the batch was taken is newer and stays.
    _writeQueue->emplace(entry.Source->first, entry.Source->second);
  }
}

// The queue is polled once a millisecond with the lock released in between, so the writer can take
// it. False comes back only when the writer has stopped with entries left. The writer thread
// itself must not call this, as it would wait for its own work.
bool KeyStorageFiler::WaitForWrites() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(_queueMutex);
      if (_writeQueue->empty() || !_writerRunning) return _writeQueue->empty();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Deleting the values queues their removal, and the wait lets the writer take it. The sweep then
// deletes record files that no queued removal covers, such as those of excluded types. A free slot
// gives true; false means an index past the list.
bool KeyStorageFiler::ClearStorage(int64_t index) {
  std::shared_ptr<IKeyStorage> storage;
  SharedText folder;
  if (!_TakeSlotMarkingChange(index, storage, folder)) return false;
  if (storage) storage->DeleteAllValues();
  WaitForWrites();
  if (folder) {
    // Taken after the wait, not before it: the writer needs this mutex to get through its batches.
    // While it is held, no batch is written between the listing and the deletions.
    std::lock_guard<std::mutex> batchLock(_batchMutex);
    Dir::ListFileNames list(*folder, L"*.json", Dir::kFiles);
    for (const std::wstring& path : *list.GetResult()) _fileOps->Delete(path, nullptr);
  }
  return true;
}

void KeyStorageFiler::ClearAllStorages() {
  size_t count;
  {
    std::lock_guard<std::mutex> lock(_storagesMutex);
    // Only the count is taken under the lock, because ClearStorage locks the list itself; free
    // slots in between pass without harm.
    count = _storages.size();
  }
  for (size_t i = 0; i < count; ++i) ClearStorage(static_cast<int64_t>(i));
}

bool KeyStorageFiler::LoadStorage(int64_t index) {
  std::shared_ptr<IKeyStorage> storage;
  SharedText folder;
  if (!_TakeSlotMarkingChange(index, storage, folder)) return false;
  if (!storage) return true;
  // A storage that already holds values is emptied first; its removals are
  // not queued, or they would delete the files about to be loaded.
  if (!storage->IsEmpty()) {
    _SetLoading(index, true);
    storage->DeleteAllValues();
    _SetLoading(index, false);
  }
  // The writer's batch in flight ends first: the load clears away new files
  // that never reached their rename, and must not take that batch's for such.
  std::unique_lock<std::mutex> batchLock(_batchMutex);
  _loadFailures.clear();
  const bool loaded = _LoadFolder(*folder, storage);
  std::vector<std::wstring> failures;
  // _loadFailures belongs to _batchMutex and the slot's list to _storagesMutex. Moving the texts
  // into a local variable lets the first lock go before the second is taken.
  failures.swap(_loadFailures);
  batchLock.unlock();
  std::lock_guard<std::mutex> lock(_storagesMutex);
  // The index is tested again because the list may have become shorter while its lock was off.
  if (_IsIndexValid(index)) _storages[static_cast<size_t>(index)].LoadFailures = std::move(failures);
  return loaded;
}

std::vector<std::wstring> KeyStorageFiler::GetLoadFailures(int64_t index) const {
  std::lock_guard<std::mutex> lock(_storagesMutex);
  if (!_IsIndexValid(index)) return {};
  return _storages[static_cast<size_t>(index)].LoadFailures;
}

// The shared pointers are copied, so storage and folder text stay alive for the caller even if the
// slot is removed right afterwards. A free slot gives true with both null.
bool KeyStorageFiler::_TakeSlotMarkingChange(int64_t index, std::shared_ptr<IKeyStorage>& storage, SharedText& folder) {
  std::lock_guard<std::mutex> lock(_storagesMutex);
  if (!_IsIndexValid(index)) return false;
  StorageEntry& entry = _storages[static_cast<size_t>(index)];
  storage = entry.Storage;
  folder = entry.Folder;
  entry.LastChange = _UtcNow();
  return true;
}

void KeyStorageFiler::_SetLoading(int64_t index, bool loading) {
  std::lock_guard<std::mutex> lock(_storagesMutex);
  if (_IsIndexValid(index)) _storages[static_cast<size_t>(index)].Loading = loading;
}

void KeyStorageFiler::ReloadAllStorages() {
  size_t count;
  {
    std::lock_guard<std::mutex> lock(_storagesMutex);
    count = _storages.size();
  }
  for (size_t i = 0; i < count; ++i) {
    if (!LoadStorage(static_cast<int64_t>(i))) break;
  }
}

bool KeyStorageFiler::SaveStorage(int64_t index) {
  SharedText folder;
  std::shared_ptr<IKeyStorage> storage;
  std::shared_ptr<TypeSet> excluded;
  {
    std::lock_guard<std::mutex> lock(_storagesMutex);
    if (!_IsIndexValid(index)) return false;
    const StorageEntry& entry = _storages[static_cast<size_t>(index)];
    folder = entry.Folder;
    storage = entry.Storage;
    excluded = entry.ExcludedTypes;
  }
  // A free slot counts as saved, so that SaveAllStorages walks on over gaps in the list.
  if (!storage) return true;
  // The lock is held for the whole walk, so the writer cannot take half of the values as a batch.
  // The function below must not change the storage: the announcement would need this same lock.
  std::lock_guard<std::mutex> lock(_queueMutex);
  storage->ForEachValue([&](const std::wstring& key, std::shared_ptr<const ValueBase> value) {
    // Returning true keeps the walk going, so a skipped value does not end the save.
    if (!value || !value->IsValid()) return true;
    if (excluded && excluded->count(value->GetTypeId()) != 0) return true;
    (*_writeQueue)[WriteQueueKey{folder, value->GetTypeId(), key}] = std::const_pointer_cast<ValueBase>(value);
    return true;
  });
  _queueCondition.notify_all();
  return true;
}

bool KeyStorageFiler::SaveAllStorages() {
  // SaveStorage gives false just for an index past the list, which is what ends this walk after
  // the last slot.
  int64_t i = 0;
  while (SaveStorage(i)) ++i;
  return false;
}

}  // namespace Storage
