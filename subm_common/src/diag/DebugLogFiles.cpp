// CDebugLog: log folder, file names, banners, line formats, rotation and the
// cleanup of old files.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <system_error>

#include "core/CrashHandler.h"
#include "core/DateTime.h"
#include "core/FormatW.h"
#include "core/MyThread.h"
#include "core/TextConv.h"
#include "diag/BuildInfo.h"
#include "diag/DebugLog.h"
#include "diag/DebugLogPaths.h"
#include "fs/IFS.h"

namespace {

std::atomic<unsigned> g_cleanupPauseMs{100};
std::atomic<CDebugLog::RawWriteHook> g_rawWriteHook{nullptr};

// Local calendar time of `t` (100-ns units since 1970 UTC).
UnpackedValue LocalTimeOf(int64_t t) {
  const time_t seconds = static_cast<time_t>(t / 10000000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  UnpackedValue v;
  v.year = static_cast<uint16_t>(tm.tm_year + 1900);
  v.month = static_cast<uint16_t>(tm.tm_mon + 1);
  v.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  v.day = static_cast<uint16_t>(tm.tm_mday);
  v.hour = static_cast<uint16_t>(tm.tm_hour);
  v.minute = static_cast<uint16_t>(tm.tm_min);
  v.second = static_cast<uint16_t>(tm.tm_sec);
  v.milliseconds = static_cast<uint16_t>((t / 10000) % 1000);
  return v;
}

// "YYYY/MM/DD HH:MM:SS.mmm" of `t` into `out` (at least 24 characters).
// The calendar part is kept per thread for the last second seen, since
// lines come in bursts within one second.
template <typename Ch>
size_t FormatStamp(int64_t t, Ch* out) {
  thread_local int64_t cachedSecond = -1;
  thread_local char cached[UnpackedValue::kTextBufferSize];
  const int64_t second = t / 10000000;
  if (second != cachedSecond) {
    UnpackedValue v = LocalTimeOf(t);
    v.FormatDateTimeA(cached, '/', ':', ' ');
    cachedSecond = second;
  }
  // cached = "YYYY/MM/DD HH:MM:SS.mmm"; the milliseconds are this entry's.
  const unsigned ms = static_cast<unsigned>((t / 10000) % 1000);
  size_t n = 0;
  for (; n < 20; ++n) out[n] = static_cast<Ch>(cached[n]);
  out[n++] = static_cast<Ch>('0' + ms / 100);
  out[n++] = static_cast<Ch>('0' + ms / 10 % 10);
  out[n++] = static_cast<Ch>('0' + ms % 10);
  return n;
}

template <typename Ch>
size_t FormatHex8(uint32_t value, bool upper, Ch* out) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<Ch>(digits[value & 0xF]);
    value >>= 4;
  }
  return 8;
}

// Prefix of a line: time, " @ ", thread id, " @ " as enabled. Returns its length.
template <typename Ch>
size_t FormatPrefix(bool withTime, bool withThread, int64_t t, uint32_t threadId, bool upperHex, Ch* out) {
  size_t n = 0;
  auto appendSep = [&] {
    out[n++] = ' ';
    out[n++] = '@';
    out[n++] = ' ';
  };
  if (withTime) {
    n += FormatStamp(t, out + n);
    appendSep();
  }
  if (withThread) {
    n += FormatHex8(threadId, upperHex, out + n);
    appendSep();
  }
  return n;
}

// Appends an entry's text; its line breaks (CR LF, LF or CR alone) become
// the log's continuation break, CR LF and the indent under the text, so that
// every line of a file starts with the prefix or the indent. A text that
// already indents its continuation lines keeps one indent; breaks at the end
// go, the line ends with CR LF anyway.
void AppendEntryText(std::wstring& line, std::wstring_view text, std::wstring_view indent) {
  size_t end = text.find_last_not_of(L"\r\n");
  text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(0, end + 1);
  size_t at = text.find_first_of(L"\r\n");
  if (at == std::wstring_view::npos) {
    line += text;
    return;
  }
  size_t start = 0;
  while (at != std::wstring_view::npos) {
    line.append(text.substr(start, at - start));
    start = at + ((text[at] == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n') ? 2 : 1);
    line += L"\r\n";
    if (text.substr(start, indent.size()) != indent) line += indent;
    at = text.find_first_of(L"\r\n", start);
  }
  line.append(text.substr(start));
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Removes a file of the log folder unless a running log still writes it:
// every log holds a shared lock on its open file, so the exclusive lock is
// refused while one does (also for another program sharing the folder).
// Where locks are not available the file is removed as before. True when
// the file was removed or is gone.
bool RemoveUnlessOpen(const std::wstring& path) {
  const std::string native = cmn::WideToUtf8(path);
  const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return false;
  }
  // Removed while the lock is held, so a log cannot start writing it between.
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(native), ec);
  if (fd >= 0) ::close(fd);
  return true;
}

bool WriteAll(int fd, const char* data, size_t size, uint64_t* written) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    *written += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

void CDebugLog::SetCleanupPauseMsForTesting(unsigned ms) { g_cleanupPauseMs.store(ms); }
void CDebugLog::SetRawWriteHookForTesting(RawWriteHook hook) { g_rawWriteHook.store(hook); }

// ---- names and folders ------------------------------------------------------------

void CDebugLog::InitNames(const wchar_t* name, const wchar_t* appFolder) {
  appFolder_ = appFolder ? std::wstring(appFolder) : diag::ProgramFolder();
  settings_.DebugLogName = (name && *name) ? std::wstring(name) : diag::ProgramFileName();
}

// A backslash is taken for "/" before anything else, so a folder that begins
// with either is absolute.
void CDebugLog::ResolveLogFolder() {
  std::wstring folder = diag::NormalizeSlashes(logFolder_);
  if (!folder.empty() && folder.back() == L'/') folder.pop_back();
  std::wstring app = diag::NormalizeSlashes(appFolder_);
  if (!app.empty() && app.back() == L'/') app.pop_back();
  if (folder.empty() || folder == L".") {
    folder = app;
  } else if (folder.size() > 1 && folder.front() != L'/') {
    folder = app + L"/" + folder;  // relative to the app folder
  }
  // One character other than ".", or absolute: unchanged.
  if (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  logFolder_ = folder;
}

void CDebugLog::MakeLogFolder() {
  cmn::SharedInstance<fs::implFS> fsHolder;
  fsHolder.Get()->CreateDirectory(logFolder_);
}

// ---- line formats -----------------------------------------------------------------------

std::wstring CDebugLog::FormatLine(const DebugLogEntry& entry) {
  std::wstring line;
  line.reserve(entry.text.size() <= 800 ? 1000 : entry.text.size() + 200);
  wchar_t prefix[64];
  const size_t n = FormatPrefix(settings_.TimeLogging, settings_.ThreadIdLogging, static_cast<int64_t>(entry.timeStamp),
                                entry.threadId, false, prefix);
  line.append(prefix, n);
  AppendEntryText(line, entry.text, std::wstring_view(GetLineBreak()).substr(2));
  line += L"\r\n";
  return line;
}

std::wstring CDebugLog::FormatNowLine(std::wstring_view text) {
  std::wstring line;
  line.reserve(text.size() <= 800 ? 1000 : text.size() + 200);
  wchar_t prefix[64];
  const size_t n = FormatPrefix(settings_.TimeLogging, settings_.ThreadIdLogging, Now(), ThisThreadId(), true, prefix);
  line.append(prefix, n);
  AppendEntryText(line, text, std::wstring_view(GetLineBreak()).substr(2));
  line += L"\r\n";
  return line;
}

// ---- file writing ------------------------------------------------------------------------

bool CDebugLog::WriteLineToFile(const std::wstring& line) {
  const int fd = fd_.load();
  if (fd < 0) return false;
  std::string bytes = cmn::WideToUtf8(line);
  // The line a failed write left half done is ended first, so that no two
  // entries share a line.
  if (lineBroken_) bytes.insert(0, "\r\n");
  uint64_t written = 0;
  const bool whole = WriteAll(fd, bytes.data(), bytes.size(), &written);
  const int error = errno;
  fileBytes_ += written;
  if (whole) {
    lineBroken_ = false;
    failureReported_ = false;
    return true;
  }
  if (written > 0) lineBroken_ = bytes[static_cast<size_t>(written) - 1] != '\n';
  unwrittenError_ = error;
  ReportFileFailure(L"cannot write to " + GetCurrentFilePath() + L": %s; the entries not written are counted", error);
  return false;
}

void CDebugLog::WriteEntryLine(const std::wstring& line) {
  if (fd_.load() < 0) {
    ++unwrittenEntries_;
    return;
  }
  if (!WriteUnwrittenCount()) {
    ++unwrittenEntries_;
    return;
  }
  if (WriteLineToFile(line))
    ++linesSinceCheck_;
  else
    ++unwrittenEntries_;
}

bool CDebugLog::WriteUnwrittenCount() {
  if (unwrittenEntries_ == 0) return true;
  const std::wstring reason = cmn::Utf8ToWide(std::generic_category().message(unwrittenError_));
  std::wstring text = cmn::FormatW(L"Debug log: %llu entries not written (%ls)",
                                   static_cast<unsigned long long>(unwrittenEntries_), reason);
  if (settings_.UnwrittenCountText) text = settings_.UnwrittenCountText(Now(), text);
  if (!WriteLineToFile(FormatNowLine(text))) return false;
  unwrittenEntries_ = 0;
  return true;
}

// Said once on standard error for a stretch of failures: the log cannot say
// it in its own file. "%s" in `what` stands for the reason.
void CDebugLog::ReportFileFailure(const std::wstring& what, int error) {
  if (failureReported_) return;
  failureReported_ = true;
  std::string text = "Debug log: " + cmn::WideToUtf8(what) + "\n";
  const size_t at = text.rfind("%s");
  if (at != std::string::npos) text.replace(at, 2, std::generic_category().message(error));
  const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

void CDebugLog::KeepFileOpen() {
  if (rotating_.load()) return;
  const int64_t now = SteadyMs();
  if (now - lastFileCheckMs_ < 1000) return;
  lastFileCheckMs_ = now;
  const int fd = fd_.load();
  if (fd >= 0) {
    struct stat st {};
    // Still linked: lines reach a file someone can read.
    if (::fstat(fd, &st) != 0 || st.st_nlink > 0) {
      linesSinceCheck_ = 0;
      return;
    }
  } else if (remakeFolder_) {
    // A retry after a failed open: the folder may be what is missing.
    MakeLogFolder();
  }
  // No file, or the file was removed under the log (its folder deleted, for
  // example): a new one, as at a rotation.
  Rotate();
}

void CDebugLog::WriteStamped(std::wstring_view text) { WriteLineToFile(FormatNowLine(text)); }

// Runs on any thread, also in a fatal-signal handler: no allocation, no
// lock, one write call.
//
// The descriptor must not be closed (and its number taken by another open)
// between the load and the write. A lock would do it, but a signal handler
// taking it could deadlock on the thread it interrupted. Instead each call
// counts itself in one of two slots before it loads the descriptor, and
// CloseLogFile takes the descriptor away, moves later calls to the other
// slot and closes the descriptor once the old slot is empty. So the closer
// waits only for the calls that may hold the old descriptor, never for a
// stream of new ones, and a call never waits. A call that finds the slot
// changed after counting itself counts again in the new one: once counted in
// the current slot, any descriptor it loads is closed only after a closer
// has waited for that slot. All of it is sequentially consistent.
void CDebugLog::WriteRaw(const char* data, size_t length) {
  unsigned slot = 0;
  for (;;) {
    slot = rawSlot_.load();
    rawWriters_[slot].fetch_add(1);
    if (rawSlot_.load() == slot) break;
    rawWriters_[slot].fetch_sub(1);
  }
  struct Leave {
    std::atomic<int>& writers;
    ~Leave() { writers.fetch_sub(1); }
  } leave{rawWriters_[slot]};
  const int fd = fd_.load();
  if (fd < 0) return;
  if (RawWriteHook hook = g_rawWriteHook.load(std::memory_order_relaxed)) hook();
  char prefix[64];
  const size_t n = FormatPrefix(settings_.TimeLogging, settings_.ThreadIdLogging, Now(), ThisThreadId(), true, prefix);
  char crlf[2] = {'\r', '\n'};
  iovec parts[3] = {{prefix, n}, {const_cast<char*>(data ? data : ""), data ? length : 0}, {crlf, 2}};
  const ssize_t written = ::writev(fd, parts, 3);
  if (written > 0) fileBytes_ += static_cast<uint64_t>(written);
}

// ---- opening, closing, rotating -----------------------------------------------------------

void CDebugLog::OpenLogFile() {
  const bool segmented = settings_.LogSegmentSize != 0;
  std::wstring base = logFolder_;
  if (!base.empty() && base.back() != L'/') base += L'/';
  base += settings_.DebugLogName;
  // A segment never replaces an existing file: when two segments would get
  // the same millisecond in their names (fast rotation, a clock step back),
  // the later one takes the next free millisecond, which keeps the names in
  // order for the cleanup.
  int64_t stampTime = Now();
  std::wstring path;
  int fd = -1;
  int error = 0;
  lastFileCheckMs_ = SteadyMs();
  for (int attempt = 0; attempt < 1000; ++attempt, stampTime += 10000) {
    path = base;
    if (segmented) {
      wchar_t stamp[UnpackedValue::kTextBufferSize];
      LocalTimeOf(stampTime).FormatDateTime(stamp, L'-', L'_', L' ');
      path += L'-';
      path += stamp;
    }
    path += L".log";
    const std::string native = cmn::WideToUtf8(path);
    // The unsegmented file is appended to across runs.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (segmented ? O_EXCL : 0);
    fd = ::open(native.c_str(), flags, 0644);
    error = errno;
    if (fd >= 0) {
      // The shared lock tells every cleanup (also another program's on the
      // same folder) that this file is being written. A cleanup may have
      // removed the file between the open and the lock: then another one.
      (void)::flock(fd, LOCK_SH | LOCK_NB);
      struct stat st {};
      if (::fstat(fd, &st) != 0 || st.st_nlink > 0) break;
      ::close(fd);
      fd = -1;
      error = ENOENT;
      continue;
    }
    if (error != EEXIST) break;
  }
  {
    std::lock_guard<std::mutex> lock(pathMutex_);
    filePath_ = path;
  }
  // Compression of closed files is not available here, so there is nothing
  // to switch off before appending.
  fileBytes_ = 0;
  if (fd < 0) {
    unwrittenError_ = error;
    ReportFileFailure(L"cannot write to " + (logFolder_.empty() ? std::wstring(L".") : logFolder_) +
                          L": %s; trying again once a second",
                      error);
    return;
  }
  const off_t end = ::lseek(fd, 0, SEEK_END);
  fileBytes_ = end > 0 ? static_cast<uint64_t>(end) : 0;
  fd_.store(fd);
  remakeFolder_ = true;

  WriteStamped(L"------------------------<<< BUILD VER >>>------------------------");
  WriteStamped(diag::BuildString());
  WriteStamped(L"-----------------------<<< COMMIT HASH >>>-----------------------");
  WriteStamped(diag::CommitHash());
  WriteStamped(L"----------------------<<< LOG PARAMETERS >>>---------------------");
  auto parameter = [this](const wchar_t* label, const std::wstring& value) {
    std::wstring text = std::wstring(label) + value;
    if (text.size() > 511) text.resize(511);
    WriteStamped(text);
  };
  parameter(L"App Folder Path : ", appFolder_);
  parameter(L"Log Folder Path : ", logFolder_);
  parameter(L"Debug Log Name  : ", settings_.DebugLogName);
  parameter(L"Logger severity level      : ", std::to_wstring(level_.load()));
  parameter(L"Max days to keep files     : ", std::to_wstring(settings_.MaxDaysKeepAlive));
  parameter(L"Max total bytes in files   : ", std::to_wstring(settings_.TotalBytesLimit));
  parameter(L"Max bytes per log file     : ", std::to_wstring(settings_.LogSegmentSize));
  parameter(L"Max log records per minute : ", std::to_wstring(entriesPerMinute_.load()));
  WriteStamped(L"------------------------<<< BEGIN LOG >>>------------------------");
  if (settings_.HeaderText) {
    const std::wstring header = settings_.HeaderText();
    if (!header.empty()) WriteStamped(header);
  }
  RunNewFileCallbacks();
}

void CDebugLog::RunNewFileCallbacks() {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  for (const NewFileCallback& callback : newFileCallbacks_)
    if (callback) callback();
}

void CDebugLog::CloseLogFile() {
  const int fd = fd_.load();
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
    // Removed under the log: the entries it took since it was last seen
    // linked are gone with it, and are counted in the next file with those
    // that find no file.
    unwrittenEntries_ += linesSinceCheck_;
    unwrittenError_ = ENOENT;
  } else {
    // Entries lost to failed writes since the last line are counted in the
    // file they were meant for, when it takes lines again.
    WriteUnwrittenCount();
  }
  linesSinceCheck_ = 0;
  if (settings_.FooterText) WriteStamped(settings_.FooterText());
  WriteStamped(L"-------------------------<<< END LOG >>>-------------------------");
  ::fdatasync(fd);
  fd_.store(-1);
  // Raw writes that may still hold the descriptor finish first (see WriteRaw).
  const unsigned oldSlot = rawSlot_.load();
  rawSlot_.store(oldSlot ^ 1u);
  while (rawWriters_[oldSlot].load() != 0) std::this_thread::yield();
  ::close(fd);
  // Compressing the closed file is not available here: nothing to do.
  std::lock_guard<std::mutex> lock(pathMutex_);
  filePath_.clear();
}

void CDebugLog::CheckRotation() {
  if (rotating_.load()) return;
  const bool bySize = settings_.LogSegmentSize != 0 && fileBytes_.load() > settings_.LogSegmentSize;
  if (segmentRequested_.load() || bySize) Rotate();
}

void CDebugLog::Rotate() {
  if (rotating_.exchange(true)) return;
  // Cleared before the new file is named, so that a request made once the
  // new path is visible starts one more segment rather than being lost.
  segmentRequested_ = false;
  CloseLogFile();
  OpenLogFile();
  StartCleanup();
  rotating_ = false;
}

// ---- cleanup ---------------------------------------------------------------------------------

void CDebugLog::StartCleanup() {
  if (!settings_.WriteToDisk || destroying_.load()) return;
  // Only once a file is open: a folder that is missing or refuses files has
  // nothing of this log's to clean, and the retries, once a second, would
  // each start a pass.
  if (fd_.load() < 0) return;
  // A pass that runs now has listed the folder before this rotation: it runs
  // once more when it ends, so a flood does not outgrow the limits.
  int state = cleanupState_.load();
  for (;;) {
    if (state == kCleanupAgain) return;
    if (state == kCleanupRunning) {
      if (cleanupState_.compare_exchange_weak(state, kCleanupAgain)) return;
      continue;
    }
    // Marked running before the thread exists, so the destructor waits for it.
    if (cleanupState_.compare_exchange_weak(state, kCleanupRunning)) break;
  }
  try {
    std::thread([this] {
      os::ScopedAltSignalStack altStack;
      bool catchingUp = false;
      for (;;) {
        CleanupOldFiles(catchingUp);
        int running = kCleanupRunning;
        // Either is the last touch of this object.
        if (destroying_.load()) {
          cleanupState_ = kCleanupIdle;
          return;
        }
        if (cleanupState_.compare_exchange_strong(running, kCleanupIdle)) return;
        cleanupState_ = kCleanupRunning;  // another pass was asked for
        catchingUp = true;
      }
    }).detach();
  } catch (const std::system_error&) {
    cleanupState_ = kCleanupIdle;
  }
}

void CDebugLog::CleanupOldFiles(bool catchingUp) {
  namespace stdfs = std::filesystem;
  if (destroying_.load()) return;

  std::wregex pattern;
  if (settings_.UseFilesFilter) {
    std::wstring literal;
    for (wchar_t c : settings_.DebugLogName) {
      if (std::wstring_view(L"\\^$.|?*+()[]{}").find(c) != std::wstring_view::npos) literal += L'\\';
      literal += c;
    }
    pattern.assign(L"^" + literal + L"(-[0-9]+)+ ([0-9]{2}_)+[0-9]{2}\\.[0-9]{3}\\.log$",
                   std::regex::ECMAScript | std::regex::icase);
  }
  struct FileInfo {
    std::wstring name;
    uint64_t size;
  };
  std::map<std::wstring, FileInfo> files;  // by full path: the oldest segment first
  std::error_code ec;
  for (stdfs::directory_iterator it(stdfs::path(cmn::WideToUtf8(logFolder_)), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const std::wstring name = cmn::Utf8ToWide(it->path().filename().native());
    if (settings_.UseFilesFilter && !std::regex_match(name, pattern)) continue;
    const uint64_t size = it->file_size(fileEc);
    files.emplace(cmn::Utf8ToWide(it->path().native()), FileInfo{name, fileEc ? 0 : size});
  }

  // Oldest first; the newest listed file always stays, and so does every
  // file a running log still writes.
  auto removable = [&](std::map<std::wstring, FileInfo>::iterator it) {
    return !destroying_.load() && it != files.end() && std::next(it) != files.end();
  };
  // The pause keeps a pass from loading the disk, unless the log makes new
  // files faster than the passes remove old ones (a rotation came during
  // this pass or the one before): then it removes without pausing, or a
  // flood of small segments would grow the folder past its limit whatever
  // the passes do.
  auto pause = [this, catchingUp] {
    if (catchingUp || cleanupState_.load() == kCleanupAgain) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(g_cleanupPauseMs.load()));
  };

  if (settings_.TotalBytesLimit != 0) {
    uint64_t total = 0;
    for (auto& [path, info] : files) total += info.size;
    for (auto it = files.begin(); removable(it) && total > settings_.TotalBytesLimit;) {
      if (!RemoveUnlessOpen(it->first)) {
        ++it;
        continue;
      }
      total -= it->second.size;
      it = files.erase(it);
      pause();
    }
  }

  if (settings_.MaxDaysKeepAlive != 0) {
    int64_t today = 0;
    try {
      today = LocalTimeOf(Now()).GetDateAsInteger();
    } catch (const std::exception&) {
      return;
    }
    for (auto it = files.begin(); removable(it);) {
      const std::wstring& name = it->second.name;
      if (name.size() < 27) break;
      const std::wstring date = name.substr(name.size() - 27, 10);
      UnpackedValue v;
      if (!v.ParseDate(date.c_str(), L'-')) break;
      int64_t day = 0;
      try {
        day = v.GetDateAsInteger();
      } catch (const std::exception&) {
        break;
      }
      if (day >= today - static_cast<int64_t>(settings_.MaxDaysKeepAlive)) break;
      if (!RemoveUnlessOpen(it->first)) {
        ++it;
        continue;
      }
      it = files.erase(it);
      pause();
    }
  }
}
