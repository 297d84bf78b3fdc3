#pragma once
// Storage::KeyStorageLogger writes the audit trail of a key storage: one line
// for every operation that changed the storage, saying when it started, who
// made it, what made it and why. Changes are grouped by the Id of the
// OperationInfo they carry; all changes filed under one Id before its line is
// written make that one line, written one to two seconds after the first of
// them. Changes without an OperationInfo (loading, unattributed stores) are
// not logged. The lines go to a debug log of their own, whose files rotate
// and age out like those of any other debug log.
//
// Line: "<local time of the first change> @ <Initiator> @ <Operation> @
// <Details>", the time as "YYYY/MM/DD HH:MM:SS.mmm". The count of lines the
// log could not write (its folder deleted, the disk full) reads the same,
// with "System" and "KeyStorageLogger" for initiator and operation.
//
// Thread affinity: Start and Stop are called on the storage's thread (the
// brain thread, or the runner's thread while the brain thread does not run),
// because they subscribe to and unsubscribe from the storage. The change
// callback runs on that thread too and only files copies of the changes; all
// formatting happens on the logger's own thread, and the operation log writes
// its files on its writer thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/DateTime.h"
#include "storage/IKeyStorage.h"

class IDebugLog;

namespace Storage {

class KeyStorageLogger {
  struct Tag {};

 public:
  struct Settings {
    // The log folder itself, made by the caller; the operation log makes it
    // again if it is deleted while the log runs.
    std::wstring Folder;
    std::wstring Name;    // first part of the log file names
    uint32_t RetentionDays = 365;
    uint64_t TotalBytesLimit = 0;  // 0: no size limit
  };

  // The changes filed under one operation Id until its line is written.
  struct PendingOperation {
    UnpackedValue FirstSeen;    // local time
    int64_t FirstSeenTicks = 0;  // 100-ns units since 1970-01-01 UTC
    std::vector<NotifyStruct> Changes;
  };

  // The wall clock, 100-ns units since 1970-01-01 UTC.
  using Clock = std::function<int64_t()>;

  static constexpr int64_t kLineDelayTicks = 10'000'000;  // one second
  static constexpr uint64_t kSegmentSize = 52'428'800;

  static std::shared_ptr<KeyStorageLogger> Create();
  explicit KeyStorageLogger(Tag) {}
  KeyStorageLogger(const KeyStorageLogger&) = delete;
  KeyStorageLogger& operator=(const KeyStorageLogger&) = delete;
  // Stop.
  ~KeyStorageLogger();

  // Opens the operation log in settings.Folder, subscribes to every change of
  // `storage` and starts the logger thread. Nothing when already running (the
  // first storage and settings stay) or when `storage` is empty.
  void Start(std::shared_ptr<IKeyStorage> storage, const Settings& settings);
  // Ends the subscription, writes the lines of every pending operation,
  // however young, ends the logger thread and closes the operation log, which
  // writes out its queue. Nothing when not running. May be started again.
  void Stop();
  bool IsRunning() const { return running_.load(); }

  // The operation log while running (tests read its file path); else empty.
  std::shared_ptr<IDebugLog> GetOperationLog() const;

  // Replaces the wall clock (tests); call before Start. Null restores it.
  void SetClock(Clock clock);

  // The line of one operation: its first change's info and first-seen time.
  static std::wstring FormatLine(const PendingOperation& operation);
  // A line of the operation log's own in the layout of the others, from
  // "System" and "KeyStorageLogger" at `ticks` (100-ns units since 1970 UTC):
  // the count of the lines it could not write.
  static std::wstring FormatOwnLine(int64_t ticks, std::wstring_view text);

 private:
  void _OnStorageChanged(const std::vector<NotifyStruct>& changes);
  void _ThreadProc();
  // Writes and removes the pending operations first seen at least a second
  // before now, or all of them; under mutex_.
  void _WriteDue(bool all);
  int64_t _Now() const;

  std::shared_ptr<IKeyStorage> storage_;
  std::shared_ptr<IDebugLog> operationLog_;
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  std::map<std::wstring, PendingOperation> pending_;
  std::atomic<bool> running_{false};
  bool pendingFlag_ = false;
  std::thread thread_;
  NotifyHandle subscription_ = 0;
  bool subscribed_ = false;
  Clock clock_;
};

}  // namespace Storage
