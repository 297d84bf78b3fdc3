#pragma once
// A spin flag in a 32-bit word, for one-time initialisation that must work
// before any other synchronisation object exists. Contended waiters sleep
// 1 ms between tries.

#include <atomic>
#include <cstdint>

namespace cmn {

// Takes the flag (0 -> 1), sleeping 1 ms between tries. Returns the last
// value seen, 0 once acquired.
uint32_t SpinLockAcquire(std::atomic<uint32_t>* word);
// Clears the flag and returns its old value.
uint32_t SpinLockRelease(std::atomic<uint32_t>* word);
bool SpinLockIsHeld(const std::atomic<uint32_t>* word);

}  // namespace cmn
