/*
 * Keeps a list of named counters owned by others, changes them by index and lists the nonzero ones
 * in the log when the wall-clock minute changes. Registration hands out one-based indexes, which
 * IncrementCounter and DecrementCounter take back; 0 means not registered and kCountingOff means
 * not counted. One mutex guards the list for callers and for the reporting thread, which is
 * started on creation and joined on destruction.
 */
#include "diag/UsageCounters.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "core/CrashHandler.h"
#include "diag/Environment.h"
#include "core/MyThread.h"
#include "core/TextConv.h"
#include "core/IDebugLog.h"

namespace cmn {

namespace {

constexpr const wchar_t* kStatStream = L"UsageCounters-Stat";

// printf-style narrow text; empty on a formatting failure.
__attribute__((format(printf, 1, 2))) std::string FormatNarrow(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Each vsnprintf call uses up its argument list, so the measuring pass gets a copy and the
  // writing pass the original.
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (size > 0) {
    // The extra character is room for the terminating zero and is cut off again after writing.
    text.resize(static_cast<size_t>(size) + 1);
    if (std::vsnprintf(text.data(), text.size(), format, args) == size)
      text.resize(static_cast<size_t>(size));
    else
      text.clear();
  }
  va_end(args);
  return text;
}

void WriteTo(const std::shared_ptr<IDebugLog>& log, const std::string& text) {
  if (log) log->Write(std::string_view(text));
}

int64_t WallMinute() { return static_cast<int64_t>(std::time(nullptr)) / 60; }

}  // namespace

std::shared_ptr<UsageCounterManager> UsageCounterManager::Create() { return CreateWithLog(nullptr); }

std::shared_ptr<UsageCounterManager> UsageCounterManager::CreateWithLog(std::shared_ptr<IDebugLog> log) {
  std::shared_ptr<UsageCounterManager> manager(new UsageCounterManager());
  manager->useProcessLog_ = !log;
  manager->fixedLog_ = std::move(log);
  // Set before the thread starts, which would otherwise find running_ false and end at once.
  manager->running_ = true;
  // The thread gets a plain pointer; a shared one would keep the manager alive and its destructor,
  // which stops the thread, would never run.
  manager->thread_ = std::thread([m = manager.get()] { m->StatisticsThread(); });
  return manager;
}

UsageCounterManager::~UsageCounterManager() {
  {
    // Changing the flag under the mutex keeps the notification from falling between the thread's
    // check of running_ and its wait.
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The process log is looked up, never made: the manager lives inside the
// environment, and asking a holder for it here could bring up a second one
// while the first is being torn down.
std::shared_ptr<IDebugLog> UsageCounterManager::TakeLog() {
  return useProcessLog_ ? GetExistingProcessDebugLog() : fixedLog_;
}

void UsageCounterManager::RegisterCounter(const char* name, std::atomic<int32_t>* counter, size_t* index) {
  if (!name || !index) return;
  std::shared_ptr<IDebugLog> log = TakeLog();
  // State 1 on the common statistics stream or on the counter's own stream, "counter.requests" for
  // "requests", keeps the counter out of the list.
  if (log && (log->GetLogStreamState(kStatStream) == 1 ||
              log->GetLogStreamState(L"counter." + cmn::Utf8ToWide(name)) == 1)) {
    *index = kCountingOff;
    return;
  }

  std::lock_guard<std::mutex> lock(mutex_);
  // A caller may register again with the index it holds: a matching name keeps the entry and its
  // value, anything else is looked up or entered anew.
  if (*index != 0) {
    if (*index <= entries_.size() && entries_[*index - 1].name == name) {
      const Entry& entry = entries_[*index - 1];
      WriteTo(log, FormatNarrow("<> RegisterCounter: Usage counter exists \"%s\" [%zu] = %ld", name, *index,
                                static_cast<long>(entry.counter ? entry.counter->load() : 0)));
      return;
    }
    WriteTo(log, FormatNarrow("<> RegisterCounter: Invalid usage counter index or name mismatch \"%s\" [%zu]; reassign",
                              name, *index));
    *index = 0;
  }
  for (size_t p = 0; p < entries_.size(); ++p) {
    // A second registration of a name shares the first entry. Its own counter pointer is not
    // stored, so changes go to the first counter.
    if (entries_[p].name == name) {
      *index = p + 1;
      WriteTo(log, FormatNarrow("<> RegisterCounter: Duplicate usage counter \"%s\" [%zu] = %ld", name, *index,
                                static_cast<long>(entries_[p].counter ? entries_[p].counter->load() : 0)));
      return;
    }
  }
  // The pointer is kept and read by later reports, so the counter must live as long as it may be
  // used here.
  entries_.push_back(Entry{name, counter});
  if (counter) counter->store(0);
  *index = entries_.size();
  WriteTo(log, FormatNarrow("<> RegisterCounter: Create usage counter \"%s\" [%zu] = %ld", name, *index, 0L));
}

void UsageCounterManager::IncrementCounter(size_t index) { Change(index, 1); }
void UsageCounterManager::DecrementCounter(size_t index) { Change(index, -1); }

void UsageCounterManager::Change(size_t index, int delta) {
  if (index == 0 || index == kCountingOff) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Index 3 stands for entries_[2]; the messages below print the zero-based number.
  if (index - 1 < entries_.size()) {
    if (std::atomic<int32_t>* counter = entries_[index - 1].counter) counter->fetch_add(delta);
    return;
  }
  WriteTo(TakeLog(),
          delta > 0 ? FormatNarrow("<> IncrementCounter: Invalid usage counter index [%zu]; increment ignored", index - 1)
                    : FormatNarrow("<> DecrementCounter: Invalid usage counter index [%zu]; decrement ignored", index - 1));
}

// Call with the mutex held. False means that the statistics stream is in state 1 and the thread
// should end.
bool UsageCounterManager::Report(std::shared_ptr<IDebugLog>& held) {
  std::vector<std::string> lines;
  for (const Entry& entry : entries_) {
    if (!entry.counter) continue;
    const int32_t value = entry.counter->load();
    if (value != 0)
      lines.push_back(FormatNarrow("STATISTICS: <> -- counter \"%s\" = %ld", entry.name.c_str(), static_cast<long>(value)));
  }
  // Returning before the log is looked up means that a process with all counters at zero never
  // asks for one.
  if (lines.empty()) return true;
  if (!held) {
    held = TakeLog();
    // Checked only when the log is first taken; once held, it is used without asking again.
    if (held && held->GetLogStreamState(kStatStream) == 1) return false;
  }
  if (!held) return true;
  WriteTo(held, "<> Usage counter statistics <> ");
  for (const std::string& line : lines) WriteTo(held, line);
  return true;
}

bool UsageCounterManager::ReportForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty log on each call makes Report look it up and check the stream afresh.
  std::shared_ptr<IDebugLog> log;
  return Report(log);
}

void UsageCounterManager::StatisticsThread() {
  os::ScopedAltSignalStack altStack;
  os::SetCurrentThreadName("UsageCounters");
  std::shared_ptr<IDebugLog> log;  // taken at the first report, held to the end
  int64_t minute = WallMinute();
  // Held except while waiting, so registrations and changes pause during a report.
  std::unique_lock<std::mutex> lock(mutex_);
  while (running_.load()) {
    // The wait is timed on the steady clock and the minute on the wall clock, so a new minute is
    // noticed within about a second. Started at 12:00:40, the first report comes shortly after
    // 12:01:00.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      const int64_t now = WallMinute();
      if (now != minute) {
        minute = now;
        if (!Report(log)) {
          running_ = false;
          break;
        }
      }
    }
  }
}

}  // namespace cmn
