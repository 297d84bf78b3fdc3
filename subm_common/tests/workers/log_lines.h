#pragma once
// Records the entries of the process debug log for tests, through a sink.
// Entries arrive on the log's writer thread, so checks wait for them.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Environment.h"
#include "diag/IDebugLog.h"

namespace TestSupport {

class LogLines : public IDebugLogSink {
 public:
  // `verbose` lets every level through and lifts the per-minute limit.
  explicit LogLines(bool verbose = true) {
    log_ = environment_.Get()->GetDebugLog();
    if (!log_) return;
    if (verbose) {
      log_->SetLoggingLevel(5);
      log_->SetEntriesPerMinute(0);
    }
    sinkId_ = log_->AddSink(this);
  }
  ~LogLines() override {
    if (log_) log_->RemoveSink(sinkId_);
  }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  void OnEntry(const DebugLogEntry& entry) override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry.text);
    changed_.notify_all();
  }

  std::shared_ptr<IDebugLog> Log() const { return log_; }

  // The entries that contain `part`, in order.
  std::vector<std::wstring> Matching(const std::wstring& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    return MatchingLocked(part);
  }
  size_t Count(const std::wstring& part) { return Matching(part).size(); }

  // Waits (generously) until at least `count` entries contain `part`.
  bool WaitFor(const std::wstring& part, size_t count = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return MatchingLocked(part).size() >= count; });
  }

  // Writes a marker and waits for it: every entry written before has arrived.
  bool Flush(const std::wstring& marker) {
    if (!log_) return false;
    log_->Write(std::wstring_view(marker));
    return WaitFor(marker, 1);
  }

 private:
  std::vector<std::wstring> MatchingLocked(const std::wstring& part) const {
    std::vector<std::wstring> out;
    for (const std::wstring& text : entries_) {
      if (text.find(part) != std::wstring::npos) out.push_back(text);
    }
    return out;
  }

  cmn::SharedInstance<EnvironmentCommon> environment_;
  std::shared_ptr<IDebugLog> log_;
  uint64_t sinkId_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::wstring> entries_;
};

}  // namespace TestSupport
