#pragma once
// A sequence counter for data that one thread writes and others snapshot:
// the writer never waits, and a reader retries until it read a set of fields
// that no write overlapped. The fields are atomics stored with release and
// loaded with acquire: a reader that sees any field of a later write also
// sees that write's odd count on its recheck. On x86 these compile to plain
// moves, and unlike stand-alone fences ThreadSanitizer understands them.

#include <atomic>
#include <cstdint>
#include <thread>

namespace metrics::detail {

class SeqCount {
 public:
  // Returns the token for EndWrite. A second writer overlapping the first
  // (a misuse) can tear a snapshot but never leaves the count odd.
  uint64_t BeginWrite() {
    const uint64_t s = seq_.load(std::memory_order_relaxed) & ~uint64_t{1};
    seq_.store(s + 1, std::memory_order_relaxed);
    return s;
  }
  void EndWrite(uint64_t token) { seq_.store(token + 2, std::memory_order_release); }

  uint64_t BeginRead() const {
    uint64_t s = seq_.load(std::memory_order_acquire);
    for (unsigned spins = 0; s & 1; ++spins) {
      if (spins >= 64) std::this_thread::yield();
      s = seq_.load(std::memory_order_acquire);
    }
    return s;
  }
  // True when a write overlapped the read that began with `token`.
  bool ReadRetry(uint64_t token) const { return seq_.load(std::memory_order_relaxed) != token; }

 private:
  std::atomic<uint64_t> seq_{0};
};

// Access to a field guarded by a SeqCount (see the ordering note above).
template <typename T>
inline T Ld(const std::atomic<T>& a) {
  return a.load(std::memory_order_acquire);
}
template <typename T>
inline void St(std::atomic<T>& a, T v) {
  a.store(v, std::memory_order_release);
}

}  // namespace metrics::detail
