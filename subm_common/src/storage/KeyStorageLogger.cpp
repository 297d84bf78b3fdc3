/*
 * Turns storage change notifications into a log with one line per operation. Changes are filed
 * under their operation's id in a pending list that the notifying thread and a writer thread share
 * under one mutex; the writer wakes at least once a second and writes each operation whose delay
 * has run out. Start opens the log before it subscribes, so the first change already has somewhere
 * to go, and Stop undoes this in reverse and writes what is still pending.
 */
#include "storage/KeyStorageLogger.h"

#include <chrono>
#include <utility>

#include "core/CrashHandler.h"
#include "core/FormatW.h"
#include "core/MyThread.h"
#include "diag/DebugLog.h"
#include "diag/DebugLogSettings.h"
#include "storage/StorageValue.h"

namespace Storage {
namespace {

// Converts the zero-based fields of the C time struct: tm_year 124 and tm_mon 0 become year 2024
// and month 1. A time that cannot be converted gives a default value.
UnpackedValue LocalTimeOf(int64_t ticks) {
  UnpackedValue value;
  const cmn::LocalTimeValue local = cmn::MakeLocalTimeMs(ticks, L"");
  if (local.IsEmpty()) return value;
  value.year = static_cast<uint16_t>(local.tm.tm_year + 1900);
  value.month = static_cast<uint16_t>(local.tm.tm_mon + 1);
  value.dayOfWeek = static_cast<uint16_t>(local.tm.tm_wday);
  value.day = static_cast<uint16_t>(local.tm.tm_mday);
  value.hour = static_cast<uint16_t>(local.tm.tm_hour);
  value.minute = static_cast<uint16_t>(local.tm.tm_min);
  // tm_sec may be 60 in a leap second; it is held at 59.
  value.second = static_cast<uint16_t>(local.tm.tm_sec > 59 ? 59 : local.tm.tm_sec);
  value.milliseconds = static_cast<uint16_t>(local.milliseconds.value_or(0));
  return value;
}

DebugLogSettings MakeLogSettings(const KeyStorageLogger::Settings& settings) {
  DebugLogSettings log;
  log.LogFolderPath = settings.Folder;
  log.DebugLogName = settings.Name;
  log.LogSegmentSize = KeyStorageLogger::kSegmentSize;
  log.TotalBytesLimit = settings.TotalBytesLimit;
  log.MaxDaysKeepAlive = settings.RetentionDays;
  log.LoggingLevel = 2;
  log.TimeLogging = false;
  log.ThreadIdLogging = false;
  log.UseFilesFilter = false;
  log.EntriesPerMinute = 10000;
  log.WriteToDisk = true;
  log.StackDumpInDebug = false;
  log.Synchronous = false;  // it has its own writer thread
  log.RotateAfterWrite = true;
  // Without a time column its lines bring their own time and names; so does
  // the count of the lines it could not write.
  log.UnwrittenCountText = &KeyStorageLogger::FormatOwnLine;
  return log;
}

}  // namespace

std::shared_ptr<KeyStorageLogger> KeyStorageLogger::Create() { return std::make_shared<KeyStorageLogger>(Tag{}); }

KeyStorageLogger::~KeyStorageLogger() { Stop(); }

void KeyStorageLogger::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

// The caller holds mutex_, which guards clock_. The clock runs under that lock, so it must not
// call back into this object.
int64_t KeyStorageLogger::_Now() const { return clock_ ? clock_() : os::GetSystemTime100ns(); }

// Null before Start and after Stop. A caller that keeps the pointer keeps the log open beyond
// Stop.
std::shared_ptr<IDebugLog> KeyStorageLogger::GetOperationLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return operationLog_;
}

void KeyStorageLogger::Start(std::shared_ptr<IKeyStorage> storage, const Settings& settings) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_.load() || !storage) return;
    storage_ = storage;
    operationLog_ = CDebugLog::CreateWithSettings(MakeLogSettings(settings), nullptr);
  }
  // Outside the lock: a storage that runs the call elsewhere waits for that
  // thread, which may be filing a change under the lock. The subscription is
  // ended by Stop, so the plain pointer never outlives this object.
  subscription_ = storage->SubscribeAll([this](const std::vector<NotifyStruct>& changes) { _OnStorageChanged(changes); });
  subscribed_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = true;
  // Changes filed since the subscription are not lost by this reset: the thread looks at pending_
  // after each timed wait, whatever the flag says.
  pendingFlag_ = false;
  thread_ = std::thread([this] { _ThreadProc(); });
}

void KeyStorageLogger::Stop() {
  std::shared_ptr<IKeyStorage> storage;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Makes a second call harmless, such as the destructor's after an explicit Stop.
    if (!running_.load()) return;
    storage = storage_;
  }
  // First no new changes, then the thread, then whatever is still pending:
  // the last second of changes is written, not dropped.
  if (subscribed_ && storage) storage->Unsubscribe(subscription_);
  subscribed_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    // Ends the thread's wait at once instead of after the rest of its second. The join below is
    // outside the lock because the thread needs the mutex to leave its wait.
    pendingFlag_ = true;
  }
  condition_.notify_all();
  if (thread_.joinable()) thread_.join();

  std::shared_ptr<IDebugLog> log;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    _WriteDue(true);
    log = std::move(operationLog_);
    storage_.reset();
  }
  // The last holder closes the log, which first writes out its queue.
  log.reset();
}

void KeyStorageLogger::_OnStorageChanged(const std::vector<NotifyStruct>& changes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t now = 0;
    for (const NotifyStruct& change : changes) {
      if (!change.OperationInfo) continue;
      auto found = pending_.find(change.OperationInfo->Id);
      if (found == pending_.end()) {
        // Read at most once per call, so operations first seen in the same notification share one
        // time. Later changes do not move it, and the delay counts from the first.
        if (now == 0) now = _Now();
        PendingOperation operation;
        operation.FirstSeen = LocalTimeOf(now);
        operation.FirstSeenTicks = now;
        found = pending_.emplace(change.OperationInfo->Id, std::move(operation)).first;
      }
      found->second.Changes.push_back(change);
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingFlag_ = true;
  }
  condition_.notify_all();
}

void KeyStorageLogger::_ThreadProc() {
  os::ScopedAltSignalStack altStack;
  os::SetCurrentThreadName("KvsOperationLog");
  std::unique_lock<std::mutex> lock(mutex_);
  while (running_.load()) {
    // The timeout matters as much as the flag: an operation that is not due yet stays pending with
    // the flag cleared, and only a later pass writes it.
    condition_.wait_for(lock, std::chrono::seconds(1), [this] { return pendingFlag_; });
    pendingFlag_ = false;
    if (pending_.empty()) continue;
    _WriteDue(false);
  }
}

// The caller holds mutex_. With all set, the age is ignored and everything goes out. A change that
// arrives after its operation was written starts a new entry, and so a second line.
void KeyStorageLogger::_WriteDue(bool all) {
  if (pending_.empty()) return;
  const int64_t now = all ? 0 : _Now();
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!all && now - it->second.FirstSeenTicks < kLineDelayTicks) {
      ++it;
      continue;
    }
    if (operationLog_) operationLog_->Write(std::wstring_view(FormatLine(it->second)));
    it = pending_.erase(it);
  }
}

// The names come from the first change that carries operation info; without one the three fields
// stay empty but the separators remain.
std::wstring KeyStorageLogger::FormatLine(const PendingOperation& operation) {
  wchar_t time[UnpackedValue::kTextBufferSize];
  operation.FirstSeen.FormatDateTime(time, L'/', L':', L' ');
  const OperationInfo* info = nullptr;
  for (const NotifyStruct& change : operation.Changes) {
    if (change.OperationInfo) {
      info = change.OperationInfo.get();
      break;
    }
  }
  return cmn::FormatW(L"%ls @ %ls @ %ls @ %ls", time, info ? info->Initiator.c_str() : L"",
                      info ? info->Operation.c_str() : L"", info ? info->Details.c_str() : L"");
}

// Wraps the text as the details of a made-up operation with a single change, so the log's own
// messages get the same columns as the rest. It takes no lock and leaves pending_ alone.
std::wstring KeyStorageLogger::FormatOwnLine(int64_t ticks, std::wstring_view text) {
  PendingOperation own;
  own.FirstSeen = LocalTimeOf(ticks);
  own.FirstSeenTicks = ticks;
  NotifyStruct change;
  change.OperationInfo = MakeSystemOperationInfo(L"KeyStorageLogger");
  change.OperationInfo->Details = text;
  own.Changes.push_back(std::move(change));
  return FormatLine(own);
}

}  // namespace Storage
