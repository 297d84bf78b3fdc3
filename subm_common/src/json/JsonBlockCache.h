#pragma once
// Allocation of the small blocks a JSON tree is made of (map nodes, short
// element arrays). Each thread keeps the blocks it freed in per-size lists
// and hands them out again, so building and dropping documents does not go
// through the general allocator for every member. A thread keeps at most
// kMaxCachedBytes; the rest goes back to the heap, and so does everything
// when the thread ends. The AddressSanitizer build keeps none: every block
// comes from the heap and goes back to it.
//
// Thread affinity: the lists are per thread; a block may be freed on a
// thread other than the one that allocated it.

#include <cstddef>
#include <new>

namespace JSON::detail {

inline constexpr size_t kBlockGranule = 16;
inline constexpr size_t kMaxCachedBlock = 1024;
inline constexpr size_t kMaxCachedBytes = size_t{1} << 20;

void* AllocateBlock(size_t bytes);
void FreeBlock(void* block, size_t bytes) noexcept;

// A stateless allocator over the block cache. Blocks larger than
// kMaxCachedBlock come from the heap directly.
template <typename T>
struct CachingAllocator {
  using value_type = T;
  CachingAllocator() noexcept = default;
  template <typename U>
  CachingAllocator(const CachingAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeBlock(p, n * sizeof(T)); }

  template <typename U>
  bool operator==(const CachingAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace JSON::detail
