#pragma once
// Captures the entries of the process debug log for tests, through a sink.
// Entries arrive on the log's writer thread, so checks wait for them. A
// capture holds only what was written after it was made.
// Header-only; a test includes it by path ("../support/LogCapture.h").

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "diag/Environment.h"
#include "core/IDebugLog.h"

namespace TestSupport {

class LogCapture : public IDebugLogSink {
 public:
  // What the capture does with the log's own filters when it attaches.
  enum class Filters {
    kKeep,  // the log's level and per-minute limit stay as they are
    kLift,  // every level passes and the per-minute limit is lifted
  };

  explicit LogCapture(Filters filters = Filters::kKeep) {
    log_ = environment_.Get()->GetDebugLog();
    if (!log_) return;
    if (filters == Filters::kLift) {
      log_->SetLoggingLevel(5);
      log_->SetEntriesPerMinute(0);
    }
    sinkId_ = log_->AddSink(this);
    // Entries still queued from before (an earlier test's objects in the same
    // program) would reach this new sink: a marker of its own, written after
    // them, is waited for and everything up to it dropped.
    const std::wstring start = L"log capture starts " + std::to_wstring(reinterpret_cast<uintptr_t>(this));
    if (Flush(start)) {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.begin();
      while (it != entries_.end() && it->find(start) == std::wstring::npos) ++it;
      entries_.erase(entries_.begin(), it == entries_.end() ? it : it + 1);
    }
  }
  ~LogCapture() override {
    if (log_) log_->RemoveSink(sinkId_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void OnEntry(const DebugLogEntry& entry) override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry.text);
    changed_.notify_all();
  }

  bool HasLog() const { return log_ != nullptr; }
  std::shared_ptr<IDebugLog> Log() const { return log_; }

  // The entries that contain `part`, in order.
  std::vector<std::wstring> Matching(const std::wstring& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::wstring> out;
    for (const std::wstring& text : entries_) {
      if (text.find(part) != std::wstring::npos) out.push_back(text);
    }
    return out;
  }

  size_t Count(const std::wstring& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(part);
  }

  // Waits (generously) until at least `count` entries contain `part`.
  bool WaitFor(const std::wstring& part, size_t count = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return CountLocked(part) >= count; });
  }

  // Writes a marker and waits for it: every entry written before has arrived.
  bool Flush(const std::wstring& marker) {
    if (!log_) return false;
    log_->Write(std::wstring_view(marker));
    return WaitFor(marker, 1);
  }

 private:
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
