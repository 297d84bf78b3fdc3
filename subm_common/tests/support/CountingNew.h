#pragma once
// Replaces the global allocation functions of a test or benchmark program so
// that it can count allocations: those of its own thread while
// g_countAllocations is set (other threads, such as socket services, do not
// disturb the count), and every allocation of the program on any thread.
// Include it in exactly one source file of the program.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace TestSupport {
inline thread_local bool g_countAllocations = false;
inline thread_local long g_allocations = 0;
inline std::atomic<uint64_t> g_programAllocations{0};

// Counts this thread's allocations while it lives.
class ThreadAllocationCount {
 public:
  ThreadAllocationCount() : before_(g_allocations), wasCounting_(g_countAllocations) { g_countAllocations = true; }
  ~ThreadAllocationCount() { g_countAllocations = wasCounting_; }
  ThreadAllocationCount(const ThreadAllocationCount&) = delete;
  ThreadAllocationCount& operator=(const ThreadAllocationCount&) = delete;
  long Count() const { return g_allocations - before_; }

 private:
  long before_;
  bool wasCounting_;
};
}  // namespace TestSupport

void* operator new(std::size_t size) {
  TestSupport::g_programAllocations.fetch_add(1, std::memory_order_relaxed);
  if (TestSupport::g_countAllocations) ++TestSupport::g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  TestSupport::g_programAllocations.fetch_add(1, std::memory_order_relaxed);
  if (TestSupport::g_countAllocations) ++TestSupport::g_allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Through a pointer, so that the compiler does not pair the replaced
// operators with the built-in ones.
inline void (*volatile g_testRelease)(void*) = std::free;
void operator delete(void* p) noexcept { g_testRelease(p); }
void operator delete(void* p, std::size_t) noexcept { g_testRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { g_testRelease(p); }
void operator delete[](void* p) noexcept { g_testRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { g_testRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { g_testRelease(p); }
