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
  count_.fetch_add(1);
  // Whoever takes the spin word first while the library is not initialised
  // runs init; the others wait for it. When init throws, the word is freed
  // again and a waiting acquirer runs its own init, so nobody waits for an
  // init that will never finish.
  while (initialized_.load() == 0) {
    uint32_t expected = 0;
    if (!spin_.compare_exchange_strong(expected, 1)) {
      waiting_.fetch_add(1);
      SleepMs(1);
      waiting_.fetch_sub(1);
      continue;
    }
    if (initialized_.load() == 0) {
      try {
        init();
      } catch (...) {
        SpinLockRelease(&spin_);
        count_.fetch_sub(1);
        throw;
      }
      initialized_.store(1);
    }
    SpinLockRelease(&spin_);
  }
  init = nullptr;
}

bool SharedInit::Release(std::function<void()> deinit) {
  bool ran = false;
  // A release without an acquire leaves the count at 0: a wrapped count
  // would make the next Acquire wait for an init that never comes.
  uint32_t old = count_.load();
  while (old != 0 && !count_.compare_exchange_weak(old, old - 1)) {
  }
  if (old <= 1) {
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
