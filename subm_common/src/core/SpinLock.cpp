/*
 * Takes, clears and reads a shared flag word with sequentially consistent atomics.
 */
#include "core/SpinLock.h"

#include <chrono>
#include <thread>

namespace cmn {

uint32_t SpinLockAcquire(std::atomic<uint32_t>* word) {
  uint32_t seen = 0;
  while (!word->compare_exchange_strong(seen, 1)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The failed exchange wrote the word's value here; the next try must expect 0 again.
    seen = 0;
  }
  return seen;
}

uint32_t SpinLockRelease(std::atomic<uint32_t>* word) { return word->exchange(0); }

bool SpinLockIsHeld(const std::atomic<uint32_t>* word) { return word->load() != 0; }

}  // namespace cmn
