#include "core/SharedInstance.h"

#include <chrono>
#include <thread>

#include "core/SpinLock.h"

namespace cmn {

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::mutex* SharedInstanceBase::AddRef(bool keepAlive) {
  std::lock_guard<std::mutex> lock(lock_);
  ++count_;
  if (mutex_ == nullptr) {
    mutex_ = new std::mutex();
    if (keepAlive) ++count_;
  }
  return mutex_;
}

bool SharedInstanceBase::Release(void** taken) {
  std::mutex* retired = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (count_ == 0 || --count_ != 0) return false;
    retired = mutex_;
    mutex_ = nullptr;
    void* instance = instance_.exchange(nullptr, std::memory_order_acq_rel);
    if (taken != nullptr) *taken = instance;
  }
  // Nobody holds a reference, so nobody can reach the old mutex any more.
  delete retired;
  return true;
}

std::mutex* SharedInstanceBase::GetMutex() const {
  std::lock_guard<std::mutex> lock(lock_);
  return mutex_;
}

uint32_t SharedInstanceBase::GetRefCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return count_;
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
