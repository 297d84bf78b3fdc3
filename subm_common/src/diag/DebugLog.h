#pragma once
// CDebugLog: the debug log. Writers on any thread hand over entries, which
// are stamped, filtered by level, limited per wall-clock minute and queued;
// one writer thread formats each entry, passes the line to the sniffer and
// the entry to the sinks, and writes the line to the current log file, which
// it rotates by size. Old files are removed by total size and by age on a
// separate cleanup thread.
//
// In synchronous mode (explicit settings only) there is no writer thread:
// each accepted entry is written in the calling thread under a re-entrant
// lock, so a sink or callback may write to the same log.
//
// Locks: writers take only the queue lock, briefly; the writer thread never
// holds it while calling the sniffer, sinks, callbacks or file code. The
// stream lock and the sink lock are independent of it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "diag/DebugLogSettings.h"
#include "core/IDebugLog.h"

class CDebugLog final : public IDebugLog {
 public:
  // Settings-file construction: reads (or first writes) the settings file
  // "<appFolder>/<name>.log_settings.json", then starts the writer thread.
  // A null or empty name is the program file name; a null app folder is
  // the program's folder.
  static std::shared_ptr<IDebugLog> Create(const wchar_t* name, const wchar_t* appFolder);
  // Explicit construction; starts the writer thread unless Synchronous,
  // else opens the first file at once (when writing to disk).
  static std::shared_ptr<IDebugLog> CreateWithSettings(const DebugLogSettings& settings,
                                                       const wchar_t* appFolder);

  // The wall-clock time source (100-ns units since 1970-01-01 UTC) used for
  // entry stamps, the per-minute window, file names and the age cleanup.
  // Tests replace it; null restores the system clock. Not synchronised:
  // set it while no log is in use.
  using TimeSource = int64_t (*)();
  static void SetTimeSourceForTesting(TimeSource source);

  // The calling thread's kernel id as lines show it, kept per thread (and
  // asked again in the child of a fork).
  static uint32_t ThisThreadId();

  // Pause after each deletion of the cleanup, 100 ms normally.
  static void SetCleanupPauseMsForTesting(unsigned ms);

  // Called by WriteRaw between loading the descriptor and writing to it, so
  // that tests can widen that window; null (the default) for none.
  using RawWriteHook = void (*)();
  static void SetRawWriteHookForTesting(RawWriteHook hook);

  ~CDebugLog() override;

  using IDebugLog::Write;
  using IDebugLog::WriteAlt;
  using IDebugLog::WriteLevel;
  using IDebugLog::WriteRaw;

  int SetLoggingLevel(int level) override;
  int GetLoggingLevel() override;
  unsigned SetEntriesPerMinute(unsigned entries) override;
  unsigned GetEntriesPerMinute() override;
  unsigned GetMaxDaysKeepAlive() override;
  bool IsLogEnabled(const std::wstring& id) override;
  int GetLogStreamState(const std::wstring& id) override;
  void ForEachQueriedLogId(const QueriedLogIdCallback& callback) override;
  bool SetLogStreamState(const std::wstring& id, bool on) override;
  bool GetStackDumpInDebug() override;
  std::wstring GetSettingsFilePath() override;
  void WriteLevel(std::wstring&& text, int level) override;
  void WriteLevel(std::wstring_view text, int level) override;
  void WriteLevel(std::string_view utf8, int level) override;
  void WriteWithIds(const wchar_t* id, const wchar_t* subId, const wchar_t* msg) override;
  void Write(std::wstring&& text) override;
  void Write(std::wstring_view text) override;
  void Write(std::string_view utf8) override;
  void WriteRaw(const char* data, size_t length) override;
  void SetSniffer(IDebugLogSniffer* sniffer) override;
  IDebugLogSniffer* GetSniffer() override;
  uint64_t AddSink(IDebugLogSink* sink) override;
  IDebugLogSink* FindSink(uint64_t id) override;
  void RemoveSink(uint64_t id) override;
  void AddNewFileCallback(NewFileCallback callback) override;
  std::wstring StartNewSegment() override;
  std::wstring GetCurrentFilePath() override;

  // Where the files go and how they are named (fixed after construction).
  const std::wstring& GetLogFolder() const { return logFolder_; }
  const std::wstring& GetAppFolder() const { return appFolder_; }
  const std::wstring& GetDebugLogName() const { return settings_.DebugLogName; }
  // True while a cleanup pass runs (or one more is due after it).
  bool IsCleanupRunning() const { return cleanupState_.load() != kCleanupIdle; }

  // The two line formats: an entry's line (its own time and thread, lower-
  // case id) and a stamped line (now, the calling thread, upper-case id).
  std::wstring FormatLine(const DebugLogEntry& entry);
  std::wstring FormatNowLine(std::wstring_view text);

 private:
  CDebugLog();
  // The deleter of the shared pointers Create and CreateWithSettings give.
  static void Release(CDebugLog* log);

  static int64_t Now();

  // Settings and files (DebugLogFiles.cpp).
  void InitNames(const wchar_t* name, const wchar_t* appFolder);
  void ReadSettingsFile();
  void WriteDefaultSettingsFile(const std::wstring& path);
  void ResolveLogFolder();
  // One level: its parent must exist; an existing folder is fine.
  void MakeLogFolder();
  void OpenLogFile();
  void CloseLogFile();
  void CheckRotation();
  void Rotate();
  void StartCleanup();
  // One pass; `catchingUp` when rotations came during the pass before.
  void CleanupOldFiles(bool catchingUp);
  // Keeps a file open while writing to disk: after a failed open tries
  // again (making the folder again first, see remakeFolder_), and replaces a
  // file removed under the log; at most once a second.
  void KeepFileOpen();
  // An entry's line: counted as not written when no file takes it, and
  // preceded by the count of those once a file takes lines again.
  void WriteEntryLine(const std::wstring& line);
  // The line counting the entries not written, when there are any; false
  // when it could not be written either.
  bool WriteUnwrittenCount();
  // Writes whole lines; after a write that failed part way the next write
  // first ends the broken line. False when not all bytes were written.
  bool WriteLineToFile(const std::wstring& line);
  void WriteStamped(std::wstring_view text);
  void ReportFileFailure(const std::wstring& what, int error);
  void RunNewFileCallbacks();

  // Entries (DebugLog.cpp).
  // The text is either moved in (`moved`) or copied from `view`.
  void Enqueue(std::wstring* moved, std::wstring_view view, int level);
  void Emit(const DebugLogEntry& entry);
  void WriterThread();
  void Start();
  bool FirstQuery(const std::wstring& id);
  // Queues the line that counts the entries the per-minute limit dropped,
  // when there are any (caller holds the queue lock). True when queued.
  bool QueueDropCountLocked(uint64_t timeStamp);

  DebugLogSettings settings_;
  std::wstring appFolder_;
  std::wstring logFolder_;
  std::atomic<int> level_{2};
  std::atomic<unsigned> entriesPerMinute_{10000};

  // Sniffer and sinks.
  // Re-entrant: in synchronous mode a sink that writes emits again inside.
  std::recursive_mutex sinkMutex_;
  IDebugLogSniffer* sniffer_ = nullptr;
  std::vector<std::pair<uint64_t, IDebugLogSink*>> sinks_;
  uint64_t nextSinkId_ = 0;

  // Queue, per-minute window and writer handshake.
  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  // The writer swaps the whole vector out, so both keep their capacity.
  std::vector<DebugLogEntry> queue_;
  // Texts of written entries, kept for copies into new entries, so that
  // writers and the writer thread do not meet in the allocator.
  std::vector<std::wstring> spareTexts_;
  int64_t minuteWindowEnd_ = 0;
  unsigned minuteCount_ = 0;
  // Entries the limit dropped since the last count line, and the limit
  // that dropped them.
  uint64_t droppedEntries_ = 0;
  unsigned droppedLimit_ = 0;
  std::thread writer_;
  std::atomic<bool> running_{false};
  bool stop_ = false;
  std::atomic<bool> destroying_{false};
  // Set on the writer thread when the last reference went there: the thread
  // deletes the log when it ends. Used by the writer thread only.
  bool deleteOnExit_ = false;
  // Synchronous mode: taken instead of the queue lock, re-entrant.
  std::recursive_mutex syncMutex_;

  // Rotation and cleanup.
  std::atomic<bool> segmentRequested_{false};
  std::atomic<bool> rotating_{false};
  // Idle, running, or running with another pass due when it ends (a
  // rotation came during the pass).
  static constexpr int kCleanupIdle = 0;
  static constexpr int kCleanupRunning = 1;
  static constexpr int kCleanupAgain = 2;
  std::atomic<int> cleanupState_{kCleanupIdle};

  // Named streams.
  std::mutex streamMutex_;
  std::map<std::wstring, bool> streams_;
  std::set<std::wstring> queried_;

  // New-file callbacks.
  std::mutex callbackMutex_;
  std::vector<NewFileCallback> newFileCallbacks_;

  // The current file. The descriptor is atomic because WriteRaw writes from
  // any thread; rawWriters_ counts those writes in the slot rawSlot_ names,
  // so that the descriptor is closed only when none is using it (see
  // WriteRaw). The path is guarded by pathMutex_.
  std::atomic<int> fd_{-1};
  std::atomic<unsigned> rawSlot_{0};
  std::atomic<int> rawWriters_[2] = {0, 0};
  std::atomic<uint64_t> fileBytes_{0};
  std::mutex pathMutex_;
  std::wstring filePath_;

  // File health, used by the thread that writes the file (the writer
  // thread, or in synchronous mode the writing thread under its lock).
  // Steady milliseconds of the last open attempt or check of the file.
  int64_t lastFileCheckMs_ = 0;
  // A retry makes the log folder first: a folder deleted under the log comes
  // back as it was at the start. The settings-file log makes its folder at
  // the start; a log with explicit settings does not, but once a file was
  // opened in its folder, that folder is known to be wanted (its owner made
  // it). A folder missing from the start is left to the owner.
  bool remakeFolder_ = false;
  // A failure was said on standard error; cleared when lines reach a file.
  bool failureReported_ = false;
  // The file ends inside a line (a write failed part way).
  bool lineBroken_ = false;
  // Entries not written since the last line that reached the file, and why.
  uint64_t unwrittenEntries_ = 0;
  int unwrittenError_ = 0;
  // Entry lines written since the file was last seen linked: lost with it
  // when it turns out removed, so counted as not written then.
  uint64_t linesSinceCheck_ = 0;
};
