#pragma once
// The logging interface every component writes to. Writers hand over text
// with a level; the log stamps, filters, limits and queues it, and one writer
// thread per log formats each entry and hands it to the sniffer, the sinks and
// the current log file. The virtual operations keep a fixed slot order.
//
// Levels in use: 0 failures and assertions, 1 life cycle, 2 connections and
// state changes, 3 statistics, 4 detailed events and settings, 5 finest
// trace. Entries written without a level (Write) carry -1 and are never
// filtered.
//
// Thread affinity: every operation may be called from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// One queued entry.
struct DebugLogEntry {
  uint64_t timeStamp = 0;  // system time, 100-ns units since 1970-01-01 UTC
  uint32_t threadId = 0;   // id of the writing thread
  std::wstring text;
  int32_t level = -1;
};

// Sees every formatted line (prefix, text and CR LF) on the log's writer
// thread. At most one per log; not owned by the log. Must not throw and must
// not call the sink or sniffer operations of the same log.
class IDebugLogSniffer {
 public:
  virtual ~IDebugLogSniffer() = default;
  virtual void OnLine(const std::wstring& line) = 0;
};

// Receives every entry on the log's writer thread, in registration order.
// Not owned by the log; the same rules as for the sniffer hold.
class IDebugLogSink {
 public:
  virtual ~IDebugLogSink() = default;
  virtual void OnEntry(const DebugLogEntry& entry) = 0;
};

class IDebugLog {
 public:
  // The initial state of one named log stream, as read from the settings.
  struct LogStatesData {
    std::wstring name;
    bool state = false;
  };

  using QueriedLogIdCallback = std::function<void(const std::wstring& id)>;
  using NewFileCallback = std::function<void()>;

  IDebugLog() = default;
  IDebugLog(const IDebugLog&) = delete;
  IDebugLog& operator=(const IDebugLog&) = delete;

  // slot 0
  virtual ~IDebugLog() = default;

  // slots 1-5: returns the previous value where one is set.
  virtual int SetLoggingLevel(int level) = 0;
  virtual int GetLoggingLevel() = 0;
  // 0 switches the limit off; any other value starts a new minute window.
  virtual unsigned SetEntriesPerMinute(unsigned entries) = 0;
  virtual unsigned GetEntriesPerMinute() = 0;
  virtual unsigned GetMaxDaysKeepAlive() = 0;

  // slots 6-10: named log streams ("<name>.Log", ".State", ".Trace", switches).
  // True when the stream is known and switched on.
  virtual bool IsLogEnabled(const std::wstring& id) { (void)id; return false; }
  // 0 not set, 1 off, 2 on.
  virtual int GetLogStreamState(const std::wstring& id) { (void)id; return 0; }
  // Calls `callback` with each name queried so far, in name order.
  virtual void ForEachQueriedLogId(const QueriedLogIdCallback& callback) { (void)callback; }
  // Stores the state; returns the previous one (false for a new name).
  virtual bool SetLogStreamState(const std::wstring& id, bool on) { (void)id; (void)on; return false; }
  virtual bool GetStackDumpInDebug() { return false; }

  // slot 11: app folder + "/" + debug log name + ".log_settings.json".
  virtual std::wstring GetSettingsFilePath() = 0;

  // slots 12-14: dropped when `level` is above the logging level; the test
  // comes before any copy or conversion.
  virtual void WriteLevel(std::wstring&& text, int level) = 0;
  virtual void WriteLevel(std::wstring_view text, int level) = 0;
  virtual void WriteLevel(std::string_view utf8, int level) = 0;
  // slot 15: "ID=%ls SUB_ID=%ls MSG=%ls", without level.
  virtual void WriteWithIds(const wchar_t* id, const wchar_t* subId, const wchar_t* msg) = 0;
  // slots 16-18: without level, never filtered.
  virtual void Write(std::wstring&& text) = 0;
  virtual void Write(std::wstring_view text) = 0;
  virtual void Write(std::string_view utf8) = 0;

  // slots 19-24: an alternative write family kept for its slots; the
  // narrow and wide forms end in slot 23, which does nothing here.
  virtual void WriteAlt(const std::string& text, int arg);
  virtual void WriteAlt(const char* text, int arg);
  virtual void WriteAlt(const char* text, size_t length, int arg);
  virtual void WriteAlt(const std::wstring& text, int arg);
  virtual void WriteAlt(const wchar_t* text, size_t length, int arg) { (void)text; (void)length; (void)arg; }
  virtual void WriteAlt(const wchar_t* text, int arg);

  // slots 25-26: one stamped line written at once from the calling thread,
  // bypassing queue, level, limit, sniffer and sinks (for the crash handler).
  virtual void WriteRaw(const char* data, size_t length) = 0;
  virtual void WriteRaw(const char* text) {
    if (text) WriteRaw(text, std::char_traits<char>::length(text));
  }

  // slots 27-31: sniffer and sinks, neither owned by the log.
  virtual void SetSniffer(IDebugLogSniffer* sniffer) = 0;
  virtual IDebugLogSniffer* GetSniffer() = 0;
  // Ids count up from 0.
  virtual uint64_t AddSink(IDebugLogSink* sink) = 0;
  virtual IDebugLogSink* FindSink(uint64_t id) = 0;
  virtual void RemoveSink(uint64_t id) = 0;

  // slot 32: run after each new file is opened, in the order added.
  virtual void AddNewFileCallback(NewFileCallback callback) { (void)callback; }
  // slot 33: returns the current file path and asks the writer for a new file.
  virtual std::wstring StartNewSegment() { return {}; }
  // slot 34
  virtual std::wstring GetCurrentFilePath() { return {}; }

  // Non-virtual conveniences that pick the wide or narrow slot for C strings
  // (a C string converts equally well to a string and to a view).
  void Write(const wchar_t* text) { Write(std::wstring_view(text ? text : L"")); }
  void Write(const char* utf8) { Write(std::string_view(utf8 ? utf8 : "")); }
  void Write(const std::wstring& text) { Write(std::wstring_view(text)); }
  void WriteLevel(const wchar_t* text, int level) { WriteLevel(std::wstring_view(text ? text : L""), level); }
  void WriteLevel(const char* utf8, int level) { WriteLevel(std::string_view(utf8 ? utf8 : ""), level); }
  void WriteLevel(const std::wstring& text, int level) { WriteLevel(std::wstring_view(text), level); }

  // The text writers put between the lines of a multi-line entry. CR LF
  // here; a log with line prefixes indents continuation lines under the text.
  const std::wstring& GetLineBreak() const { return lineBreak_; }

 protected:
  std::wstring lineBreak_ = L"\r\n";
};

// Helpers for components that keep a possibly empty log pointer.
inline void WriteLog(const std::shared_ptr<IDebugLog>& log, int level, std::wstring text) {
  if (log) log->WriteLevel(std::wstring_view(text), level);
}

inline void WriteLogText(const std::shared_ptr<IDebugLog>& log, int level, const wchar_t* text) {
  if (log) log->WriteLevel(std::wstring_view(text ? text : L""), level);
}
