#include "diag/DebugLog.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>

#include "core/CrashHandler.h"
#include "core/DateTime.h"
#include "core/FormatW.h"
#include "core/MyThread.h"
#include "core/TextConv.h"

namespace {

std::atomic<CDebugLog::TimeSource> g_timeSource{nullptr};

// The log whose writer thread this is, if any.
thread_local const CDebugLog* t_writerOf = nullptr;

// Bumped in the child of a fork, whose thread has another id than the one
// its parent's thread kept.
std::atomic<unsigned> g_forkGeneration{0};
const int g_atForkRegistered = pthread_atfork(nullptr, nullptr, [] { g_forkGeneration.fetch_add(1); });

// Continuation lines start under the text: 23 characters of time, " @ ",
// eight hexadecimal digits, " @ ".
constexpr size_t kPrefixWidth = 37;

}  // namespace

void CDebugLog::SetTimeSourceForTesting(TimeSource source) { g_timeSource.store(source); }

uint32_t CDebugLog::ThisThreadId() {
  thread_local uint32_t id = 0;
  thread_local unsigned generation = ~0u;
  const unsigned now = g_forkGeneration.load(std::memory_order_relaxed);
  if (generation != now) {
    (void)g_atForkRegistered;
    id = static_cast<uint32_t>(os::GetCurrentThreadId());
    generation = now;
  }
  return id;
}

int64_t CDebugLog::Now() {
  TimeSource source = g_timeSource.load(std::memory_order_relaxed);
  return source ? source() : os::GetSystemTime100ns();
}

CDebugLog::CDebugLog() { lineBreak_ = L"\r\n" + std::wstring(kPrefixWidth, L' '); }

std::shared_ptr<IDebugLog> CDebugLog::Create(const wchar_t* name, const wchar_t* appFolder) {
  std::shared_ptr<CDebugLog> log(new CDebugLog(), &CDebugLog::Release);
  log->InitNames(name, appFolder);
  log->ReadSettingsFile();
  log->level_ = log->settings_.LoggingLevel;
  log->entriesPerMinute_ = log->settings_.EntriesPerMinute;
  log->Start();
  return log;
}

std::shared_ptr<IDebugLog> CDebugLog::CreateWithSettings(const DebugLogSettings& settings, const wchar_t* appFolder) {
  std::shared_ptr<CDebugLog> log(new CDebugLog(), &CDebugLog::Release);
  log->settings_ = settings;
  log->InitNames(settings.DebugLogName.empty() ? nullptr : settings.DebugLogName.c_str(), appFolder);
  log->logFolder_ = settings.LogFolderPath;
  log->ResolveLogFolder();
  log->level_ = settings.LoggingLevel;
  log->entriesPerMinute_ = settings.EntriesPerMinute;
  if (settings.OnNewFile) log->newFileCallbacks_.push_back(settings.OnNewFile);
  if (settings.Synchronous) {
    std::lock_guard<std::recursive_mutex> lock(log->syncMutex_);
    if (settings.WriteToDisk) log->OpenLogFile();
  } else {
    log->Start();
  }
  return log;
}

void CDebugLog::Start() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  running_ = true;
  writer_ = std::thread([this] {
    WriterThread();
    if (deleteOnExit_) {
      writer_.detach();
      delete this;
    }
  });
}

// The last reference may go on the writer thread itself, from a sink or a
// new-file callback that held it. The thread cannot join itself, and the log
// cannot be freed under it, so it is told to stop and deletes the log when
// it has finished (draining the queue and closing the file as usual).
void CDebugLog::Release(CDebugLog* log) {
  if (t_writerOf == log) {
    log->destroying_ = true;
    {
      std::lock_guard<std::mutex> lock(log->queueMutex_);
      log->stop_ = true;
    }
    log->deleteOnExit_ = true;
    return;
  }
  delete log;
}

CDebugLog::~CDebugLog() {
  destroying_ = true;
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      stop_ = true;
    }
    queueCv_.notify_all();
    // Joined, never abandoned: the thread uses this object to the end. (On
    // the writer thread itself the log is deleted only after the thread has
    // detached itself, see Release.)
    writer_.join();
  } else if (settings_.Synchronous) {
    std::lock_guard<std::recursive_mutex> lock(syncMutex_);
    if (settings_.WriteToDisk) CloseLogFile();
  }
  while (cleanupState_.load() != kCleanupIdle) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// ---- settings accessors ----------------------------------------------------

int CDebugLog::SetLoggingLevel(int level) { return level_.exchange(level); }
int CDebugLog::GetLoggingLevel() { return level_.load(); }

unsigned CDebugLog::SetEntriesPerMinute(unsigned entries) {
  unsigned previous = 0;
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    previous = entriesPerMinute_.exchange(entries);
    // The drops of the window that ends here are counted now.
    queued = !settings_.Synchronous && QueueDropCountLocked(static_cast<uint64_t>(Now()));
    if (entries != 0) {
      minuteCount_ = 0;
      minuteWindowEnd_ = Now() / 10000000 / 60 + 1;
    }
  }
  if (queued) queueCv_.notify_one();
  return previous;
}

unsigned CDebugLog::GetEntriesPerMinute() { return entriesPerMinute_.load(); }
unsigned CDebugLog::GetMaxDaysKeepAlive() { return settings_.MaxDaysKeepAlive; }
bool CDebugLog::GetStackDumpInDebug() { return settings_.StackDumpInDebug; }

std::wstring CDebugLog::GetSettingsFilePath() {
  return appFolder_ + L"/" + settings_.DebugLogName + L".log_settings.json";
}

// ---- named streams -------------------------------------------------------------

// True when `id` had not been queried before (caller holds the stream lock).
bool CDebugLog::FirstQuery(const std::wstring& id) { return queried_.insert(id).second; }

bool CDebugLog::IsLogEnabled(const std::wstring& id) {
  bool on = false;
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    auto it = streams_.find(id);
    on = it != streams_.end() && it->second;
    first = FirstQuery(id);
  }
  if (first)
    Write(cmn::FormatW(L"IsLogEnabled() check for log-id = \"%ls\"; logging is %ls", id, on ? L"ON" : L"OFF"));
  return on;
}

int CDebugLog::GetLogStreamState(const std::wstring& id) {
  int state = 0;
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    auto it = streams_.find(id);
    if (it != streams_.end()) state = it->second ? 2 : 1;
    first = FirstQuery(id);
  }
  if (first) {
    if (state == 0)
      Write(cmn::FormatW(L"GetLogStreamState() check for log-id = \"%ls\"; not found in log_settings; logging is not set",
                         id));
    else
      Write(cmn::FormatW(L"GetLogStreamState() check for log-id = \"%ls\"; found in log_settings; logging is %ls", id,
                         state == 2 ? L"ON" : L"OFF"));
  }
  return state;
}

void CDebugLog::ForEachQueriedLogId(const QueriedLogIdCallback& callback) {
  std::lock_guard<std::mutex> lock(streamMutex_);
  for (const std::wstring& id : queried_) callback(id);
}

bool CDebugLog::SetLogStreamState(const std::wstring& id, bool on) {
  std::lock_guard<std::mutex> lock(streamMutex_);
  auto [it, inserted] = streams_.try_emplace(id, on);
  if (inserted) return false;
  return std::exchange(it->second, on);
}

// ---- writing ---------------------------------------------------------------------

void CDebugLog::WriteLevel(std::wstring&& text, int level) {
  if (level > level_.load(std::memory_order_relaxed)) return;
  Enqueue(&text, {}, level);
}

void CDebugLog::WriteLevel(std::wstring_view text, int level) {
  if (level > level_.load(std::memory_order_relaxed)) return;
  Enqueue(nullptr, text, level);
}

void CDebugLog::WriteLevel(std::string_view utf8, int level) {
  if (level > level_.load(std::memory_order_relaxed)) return;
  std::wstring wide = cmn::Utf8ToWide(utf8);
  Enqueue(&wide, {}, level);
}

void CDebugLog::WriteWithIds(const wchar_t* id, const wchar_t* subId, const wchar_t* msg) {
  std::wstring text =
      cmn::FormatW(L"ID=%ls SUB_ID=%ls MSG=%ls", id ? id : L"", subId ? subId : L"", msg ? msg : L"");
  Enqueue(&text, {}, -1);
}

void CDebugLog::Write(std::wstring&& text) { Enqueue(&text, {}, -1); }
void CDebugLog::Write(std::wstring_view text) { Enqueue(nullptr, text, -1); }
void CDebugLog::Write(std::string_view utf8) {
  std::wstring wide = cmn::Utf8ToWide(utf8);
  Enqueue(&wide, {}, -1);
}

namespace {
// Bounds of the kept texts: enough for a burst, without hoarding big ones.
constexpr size_t kMaxSpareTexts = 1024;
constexpr size_t kMaxSpareCapacity = 512;
}  // namespace

void CDebugLog::Enqueue(std::wstring* moved, std::wstring_view view, int level) {
  DebugLogEntry entry;
  entry.timeStamp = static_cast<uint64_t>(Now());
  entry.threadId = ThisThreadId();
  entry.level = level;

  if (settings_.Synchronous) {
    // Not counted: the per-minute limit does not cut in this mode.
    entry.text = moved ? std::move(*moved) : std::wstring(view);
    std::lock_guard<std::recursive_mutex> lock(syncMutex_);
    Emit(entry);
    return;
  }

  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    const unsigned limit = entriesPerMinute_.load(std::memory_order_relaxed);
    bool cut = false;
    if (limit != 0) {
      const int64_t minute = static_cast<int64_t>(entry.timeStamp / 10000000 / 60);
      if (minute >= minuteWindowEnd_) {
        QueueDropCountLocked(entry.timeStamp);
        minuteWindowEnd_ = minute + 1;
        minuteCount_ = 0;
      }
      if (minuteCount_ >= limit) {
        // Over the limit: dropped, and counted in one line when the minute
        // ends or the log stops.
        ++droppedEntries_;
        droppedLimit_ = limit;
        return;
      }
      cut = ++minuteCount_ == limit;
    }
    if (moved) {
      entry.text = std::move(*moved);
    } else {
      if (!spareTexts_.empty()) {
        entry.text = std::move(spareTexts_.back());
        spareTexts_.pop_back();
      }
      entry.text.assign(view);
    }
    if (cut) {
      // An empty line marks where this minute's entries were cut.
      DebugLogEntry mark;
      mark.timeStamp = entry.timeStamp;
      mark.threadId = entry.threadId;
      mark.level = entry.level;
      queue_.push_back(std::move(entry));
      queue_.push_back(std::move(mark));
    } else {
      queue_.push_back(std::move(entry));
    }
  }
  queueCv_.notify_one();
}

bool CDebugLog::QueueDropCountLocked(uint64_t timeStamp) {
  if (droppedEntries_ == 0) return false;
  DebugLogEntry count;
  count.timeStamp = timeStamp;
  count.threadId = ThisThreadId();
  count.text = cmn::FormatW(L"Debug log: %llu entries dropped by the limit of %u a minute",
                            static_cast<unsigned long long>(droppedEntries_), droppedLimit_);
  queue_.push_back(std::move(count));
  droppedEntries_ = 0;
  return true;
}

void CDebugLog::Emit(const DebugLogEntry& entry) {
  const std::wstring line = FormatLine(entry);
  {
    std::lock_guard<std::recursive_mutex> lock(sinkMutex_);
    if (sniffer_) sniffer_->OnLine(line);
    for (auto& [id, sink] : sinks_) sink->OnEntry(entry);
  }
  if (!settings_.WriteToDisk) return;
  KeepFileOpen();
  if (settings_.Synchronous && !settings_.RotateAfterWrite) {
    CheckRotation();
    WriteEntryLine(line);
  } else {
    WriteEntryLine(line);
    CheckRotation();
  }
}

void CDebugLog::WriterThread() {
  os::ScopedAltSignalStack altStack;
  t_writerOf = this;
  os::SetCurrentThreadName("DebugLogWriter");
  if (settings_.WriteToDisk) {
    OpenLogFile();
    StartCleanup();
  }
  std::vector<DebugLogEntry> batch;
  std::unique_lock<std::mutex> lock(queueMutex_);
  for (;;) {
    // The whole queue is taken at once, so writers and this thread meet on
    // the lock once per batch rather than once per entry.
    while (!queue_.empty()) {
      batch.swap(queue_);
      lock.unlock();
      for (const DebugLogEntry& entry : batch) Emit(entry);
      lock.lock();
      for (DebugLogEntry& entry : batch) {
        if (spareTexts_.size() >= kMaxSpareTexts) break;
        if (entry.text.capacity() > kMaxSpareCapacity) continue;
        entry.text.clear();
        spareTexts_.push_back(std::move(entry.text));
      }
      batch.clear();
    }
    // A new segment starts after everything queued before the request, and
    // without the queue lock, so the new-file callbacks may write to this log.
    if (segmentRequested_.load() && !rotating_.load()) {
      lock.unlock();
      Rotate();
      lock.lock();
      continue;
    }
    // The drops of a minute are counted once it has ended, even when no
    // entry comes after it, and at the latest before the closing banner.
    if (droppedEntries_ != 0 && (stop_ || Now() / 10000000 / 60 >= minuteWindowEnd_)) {
      QueueDropCountLocked(static_cast<uint64_t>(Now()));
      continue;
    }
    if (stop_) break;  // the queue is drained
    if (settings_.WriteToDisk) {
      // A file that could not be opened, or was removed, comes back
      // without waiting for an entry.
      lock.unlock();
      KeepFileOpen();
      lock.lock();
      if (!queue_.empty() || stop_) continue;
    }
    queueCv_.wait_for(lock, std::chrono::seconds(1));
  }
  lock.unlock();
  if (settings_.WriteToDisk) CloseLogFile();
  running_ = false;
}

// ---- sniffer and sinks ------------------------------------------------------------

void CDebugLog::SetSniffer(IDebugLogSniffer* sniffer) {
  std::lock_guard<std::recursive_mutex> lock(sinkMutex_);
  sniffer_ = sniffer;
}

IDebugLogSniffer* CDebugLog::GetSniffer() {
  std::lock_guard<std::recursive_mutex> lock(sinkMutex_);
  return sniffer_;
}

uint64_t CDebugLog::AddSink(IDebugLogSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(sinkMutex_);
  const uint64_t id = nextSinkId_++;
  sinks_.emplace_back(id, sink);
  return id;
}

IDebugLogSink* CDebugLog::FindSink(uint64_t id) {
  std::lock_guard<std::recursive_mutex> lock(sinkMutex_);
  for (auto& [sinkId, sink] : sinks_)
    if (sinkId == id) return sink;
  return nullptr;
}

void CDebugLog::RemoveSink(uint64_t id) {
  std::lock_guard<std::recursive_mutex> lock(sinkMutex_);
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->first == id) {
      sinks_.erase(it);
      return;
    }
  }
}

// ---- files seen from outside ----------------------------------------------------------

void CDebugLog::AddNewFileCallback(NewFileCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  newFileCallbacks_.push_back(std::move(callback));
}

std::wstring CDebugLog::StartNewSegment() {
  std::wstring path = GetCurrentFilePath();
  if (!segmentRequested_.exchange(true)) queueCv_.notify_one();
  return path;
}

std::wstring CDebugLog::GetCurrentFilePath() {
  std::lock_guard<std::mutex> lock(pathMutex_);
  return filePath_;
}
