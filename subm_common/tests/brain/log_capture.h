/*
 * Adds itself to the debug log as a sink, keeps the text of each entry it receives, and lets a
 * test count entries by substring or wait until enough have arrived. One mutex guards the list,
 * and each new entry wakes the waiters to count again.
 */
#pragma once
// Captures the entries of the process debug log for tests.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Environment.h"
#include "diag/IDebugLog.h"

namespace TestSupport {

class LogCapture : public IDebugLogSink {
 public:
  LogCapture() {
    log_ = environment_.Get()->GetDebugLog();
    if (log_) sinkId_ = log_->AddSink(this);
  }
  ~LogCapture() override {
    // Done in the body, while the mutex and the list that OnEntry uses still exist.
    if (log_) log_->RemoveSink(sinkId_);
  }

  void OnEntry(const DebugLogEntry& entry) override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry.text);
    changed_.notify_all();
  }

  size_t Count(const std::wstring& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(part);
  }

  // Waits (generously) until at least `count` entries contain `part`.
  bool WaitFor(const std::wstring& part, size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return CountLocked(part) >= count; });
  }

  bool HasLog() const { return log_ != nullptr; }

 private:
  // The caller must hold mutex_. An entry containing `part` twice counts once, and an empty `part`
  // matches every entry.
  size_t CountLocked(const std::wstring& part) const {
    size_t n = 0;
    for (const std::wstring& text : entries_) {
      if (text.find(part) != std::wstring::npos) ++n;
    }
    return n;
  }

  cmn::SharedInstance<EnvironmentCommon> environment_;
  std::shared_ptr<IDebugLog> log_;
  uint64_t sinkId_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::wstring> entries_;
};

}  // namespace TestSupport
