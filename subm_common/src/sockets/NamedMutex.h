#pragma once
// NamedMutex: a mutex that carries a name, recursive or plain as its owner
// chooses. NamedMutexGuard: the scoped lock that times the wait for the lock,
// the time it was held and the release, and writes one "LOCK: " line to the
// process debug log when the whole span reaches the call site's threshold.
//
//   NamedMutex mutex(L"JsonTcpConnect::RequestsMutex");
//   {
//     NAMED_MUTEX_GUARD(guard, mutex, 5, L"");   // with method, file and line
//     ...
//   }
//
// Thread affinity: a NamedMutex is shared by any threads; a guard lives on
// the thread that took the lock. The line is formatted after the unlock, so
// writing it never lengthens the time the lock is held.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/ErrInfo.h"

class NamedMutex {
 public:
  enum Kind { kPlain, kRecursive };

  explicit NamedMutex(std::wstring name, Kind kind = kPlain) : name_(std::move(name)), kind_(kind) {}
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Lockable, so that std::lock_guard / std::unique_lock work where no
  // timing is wanted. A recursive mutex is free again when every lock taken
  // by its owning thread has been released.
  void lock();
  bool try_lock();
  void unlock();

  const std::wstring& GetName() const { return name_; }
  bool IsRecursive() const { return kind_ == kRecursive; }

 private:
  std::mutex mutex_;
  std::wstring name_;
  Kind kind_;
  // Owner and depth of a recursive mutex; the owner is read without the lock
  // only to compare it with the caller's own id, which only the caller stores.
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;
};

// Whether guards write their "LOCK: " lines (process-wide; on).
bool IsLockProfilingOn();

class NamedMutexGuard {
 public:
  // Locks `mutex`. `label` must outlive the guard (call sites pass literals);
  // `method` and `file` too. The line gets the call-site suffix only when
  // method and file are given and `line` is above 0.
  NamedMutexGuard(NamedMutex& mutex, uint32_t thresholdMs, std::wstring_view label,
                  const char* method = nullptr, const char* file = nullptr, int line = 0);
  ~NamedMutexGuard();
  NamedMutexGuard(const NamedMutexGuard&) = delete;
  NamedMutexGuard& operator=(const NamedMutexGuard&) = delete;

 private:
  NamedMutex& mutex_;
  uint64_t requested_;
  uint64_t obtained_;
  uint32_t thresholdMs_;
  std::wstring_view label_;
  const char* method_;
  const char* file_;
  int line_;
};

namespace Network {

// The four counter readings of one use of a lock.
struct LockTimes {
  uint64_t requested = 0;
  uint64_t obtained = 0;
  uint64_t releaseStart = 0;
  uint64_t releaseEnd = 0;
};

// The "LOCK: " line of one use, or nothing when the span from request to
// release end stays below the threshold (or the counter frequency is 0).
std::optional<std::wstring> FormatLockReport(const std::wstring& mutexName, std::wstring_view label,
                                             const LockTimes& times, uint32_t thresholdMs, const char* method,
                                             const char* file, int line);

}  // namespace Network

// A guard named `var` over `mutex` that reports this call site.
#define NAMED_MUTEX_GUARD(var, mutex, thresholdMs, label) \
  NamedMutexGuard var((mutex), (thresholdMs), (label), ERRINFO_FUNCTION_NAME, __FILE__, __LINE__)
