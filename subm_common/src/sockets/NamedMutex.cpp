/*
 * Locks and unlocks the named mutex in both kinds and turns the counter readings of a slow guarded
 * use into one line of the process debug log. A recursive mutex is built from a plain std::mutex
 * plus an owner id and a depth, so the owner passes through without touching the inner lock. The
 * guard takes four readings around lock and unlock, and FormatLockReport makes the text once the
 * mutex is free again.
 */
#include "sockets/NamedMutex.h"

#include <memory>

#include "diag/Environment.h"
#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/TextConv.h"
#include "core/IDebugLog.h"

void NamedMutex::lock() {
  if (kind_ == kRecursive) {
    const std::thread::id self = std::this_thread::get_id();
    // A match can only be the caller's own earlier store, so relaxed order is enough. The test
    // must come before mutex_.lock(), because locking a std::mutex twice on one thread is
    // undefined.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return;
  }
  mutex_.lock();
}

bool NamedMutex::try_lock() {
  if (kind_ == kRecursive) {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    if (!mutex_.try_lock()) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }
  return mutex_.try_lock();
}

// For the recursive kind, only the release that brings depth_ from 1 to 0 frees the inner mutex.
// The caller must hold the lock, since neither kind checks this.
void NamedMutex::unlock() {
  if (kind_ == kRecursive) {
    if (--depth_ != 0) return;
    // The owner is cleared while the mutex is still held. After the unlock, this store could wipe
    // out the id of the next owner.
    owner_.store(std::thread::id(), std::memory_order_relaxed);
  }
  mutex_.unlock();
}

bool IsLockProfilingOn() { return true; }

NamedMutexGuard::NamedMutexGuard(NamedMutex& mutex, uint32_t thresholdMs, std::wstring_view label,
                                 const char* method, const char* file, int line)
    : mutex_(mutex),
      requested_(os::GetPerfCounter()),
      obtained_(0),
      thresholdMs_(thresholdMs),
      label_(label),
      method_(method),
      file_(file),
      line_(line) {
  mutex_.lock();
  obtained_ = os::GetPerfCounter();
}

NamedMutexGuard::~NamedMutexGuard() {
  Network::LockTimes times;
  times.requested = requested_;
  times.obtained = obtained_;
  times.releaseStart = os::GetPerfCounter();
  mutex_.unlock();
  times.releaseEnd = os::GetPerfCounter();

  // Cheap test first: below the threshold nothing else happens.
  if (times.releaseEnd - times.requested < os::MsToPerfTicks(thresholdMs_) || !IsLockProfilingOn()) return;
  std::shared_ptr<IDebugLog> log = GetExistingProcessDebugLog();
  if (!log) return;
  std::optional<std::wstring> text =
      Network::FormatLockReport(mutex_.GetName(), label_, times, thresholdMs_, method_, file_, line_);
  if (text) log->Write(std::move(*text));
}

namespace Network {

std::optional<std::wstring> FormatLockReport(const std::wstring& mutexName, std::wstring_view label,
                                             const LockTimes& times, uint32_t thresholdMs, const char* method,
                                             const char* file, int line) {
  if (os::GetPerfFrequency() == 0) return std::nullopt;
  if (times.releaseEnd - times.requested < os::MsToPerfTicks(thresholdMs)) return std::nullopt;
  // Each span is cut to whole milliseconds by itself. Readings at 0, 3, 10 and 11 ms give Total=11
  // Waiting=3 Owning=7 Release=1, but with fractions the parts may add up to less than Total.
  const auto ms = [](uint64_t from, uint64_t to) { return static_cast<int>(os::PerfTicksToMs(to - from)); };
  const std::wstring labelText(label);
  std::wstring text = cmn::FormatW(L"LOCK: %ls %ls: Total=%d Waiting=%d Owning=%d Release=%d", mutexName, labelText,
                                   ms(times.requested, times.releaseEnd), ms(times.requested, times.obtained),
                                   ms(times.obtained, times.releaseStart), ms(times.releaseStart, times.releaseEnd));
  if (method != nullptr && file != nullptr && line > 0) {
    text += cmn::FormatW(L" Method=%ls File=%ls Line=%d", cmn::Utf8ToWide(method), cmn::Utf8ToWide(file), line);
  }
  return text;
}

}  // namespace Network
