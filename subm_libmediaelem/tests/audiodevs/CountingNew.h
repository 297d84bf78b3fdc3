#pragma once
// Replaces the global allocation functions of a test program so that a test
// can count the allocations of its own thread. Include it in exactly one
// source file of the program.

#include <cstdlib>
#include <new>

namespace TestSupport {
inline thread_local bool g_countAllocations = false;
inline thread_local long g_allocations = 0;
}  // namespace TestSupport

void* operator new(std::size_t size) {
  if (TestSupport::g_countAllocations) ++TestSupport::g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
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
