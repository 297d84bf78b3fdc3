/*
 * Keeps one flag under a mutex: Signal sets it and a finished wait clears it, so several signals
 * before a wait count as one.
 */
#include "core/Waiter.h"

#include <algorithm>

namespace {
// Longer waits are capped so the deadline arithmetic cannot overflow.
constexpr int64_t kMaxWaitMs = int64_t{100} * 365 * 24 * 3600 * 1000;
}  // namespace

void EventWaiter::Signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = true;
  condition_.notify_one();
}

void EventWaiter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate lets an earlier signal through at once and ignores spurious wake-ups.
  condition_.wait(lock, [this] { return signalled_; });
  signalled_ = false;
}

bool EventWaiter::WaitFor(const std::chrono::seconds& timeout) {
  // Capped before the multiplication, which could overflow otherwise.
  const int64_t seconds = std::min<int64_t>(timeout.count(), kMaxWaitMs / 1000);
  return WaitForMs(seconds * 1000);
}

bool EventWaiter::WaitForMs(int64_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!signalled_ && timeoutMs > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(timeoutMs, kMaxWaitMs));
    condition_.wait_until(lock, deadline, [this] { return signalled_; });
  }
  const bool wasSignalled = signalled_;
  signalled_ = false;
  return wasSignalled;
}
