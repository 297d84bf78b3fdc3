#include "core/SharedInstance.h"

#include <chrono>
#include <thread>

#include "core/SpinLock.h"

namespace cmn {

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void AcquireGuard(std::atomic<uint32_t>& guard, uint32_t value) {
  uint32_t expected = 0;
  while (!guard.compare_exchange_strong(expected, value)) {
    SleepMs(10);
    expected = 0;
  }
}

}  // namespace

std::mutex* SharedInstanceBase::AddRef(bool keepAlive) {
  const uint32_t old = count_.fetch_add(1);
  if (std::mutex* mutex = mutex_.load(std::memory_order_acquire)) return mutex;
  if (old != 0) {
    // Another thread took the first reference and is making the mutex.
    while (guard_.load() != 0 || mutex_.load(std::memory_order_acquire) == nullptr) SleepMs(10);
    return mutex_.load(std::memory_order_acquire);
  }
  AcquireGuard(guard_, 1);
  std::mutex* mutex = new std::mutex();
  mutex_.store(mutex, std::memory_order_release);
  if (keepAlive) count_.fetch_add(1);
  guard_.store(0);
  return mutex;
}

bool SharedInstanceBase::Release() {
  if (count_.fetch_sub(1) != 1) return false;
  AcquireGuard(guard_, 2);
  delete mutex_.exchange(nullptr, std::memory_order_acq_rel);
  guard_.store(0);
  return true;
}

void SharedInit::Acquire(std::function<void()> init) {
  const uint32_t old = count_.fetch_add(1);
  if (initialized_.load() == 0) {
    if (old != 0) {
      waiting_.fetch_add(1);
      while (initialized_.load() == 0 || SpinLockIsHeld(&spin_)) SleepMs(1);
      waiting_.fetch_sub(1);
    } else {
      SpinLockAcquire(&spin_);
      try {
        init();
      } catch (...) {
        // Leave the word free so that waiters are not stuck behind a lock
        // nobody holds, and the count as it was before this call.
        SpinLockRelease(&spin_);
        count_.fetch_sub(1);
        throw;
      }
      initialized_.store(1);
      SpinLockRelease(&spin_);
      while (waiting_.load() != 0) SleepMs(1);
    }
  }
  init = nullptr;
}

bool SharedInit::Release(std::function<void()> deinit) {
  bool ran = false;
  if (count_.fetch_sub(1) <= 1) {
    SpinLockAcquire(&spin_);
    if (initialized_.load() != 0) {
      deinit();
      initialized_.store(0);
      deinitialized_.store(1);
      ran = true;
    }
    SpinLockRelease(&spin_);
  }
  deinit = nullptr;
  return ran;
}

}  // namespace cmn
