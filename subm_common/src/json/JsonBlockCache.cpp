#include "json/JsonBlockCache.h"

#include <cstdint>

namespace JSON::detail {

// The AddressSanitizer build (the tests and the fuzz targets) sends every
// block to the heap at its own size, so that ASan sees each use after free
// and each overrun that the cache's reuse and rounding up would hide.
#ifdef VT_SANITIZER_ADDRESS
void* AllocateBlock(size_t bytes) { return ::operator new(bytes ? bytes : 1); }
void FreeBlock(void* block, size_t) noexcept { ::operator delete(block); }
#else
namespace {

constexpr size_t kClassCount = kMaxCachedBlock / kBlockGranule;

struct FreeBlockLink {
  FreeBlockLink* next;
};

// Trivially destructible, so it stays usable while other thread-local
// objects are destroyed; the flusher below empties it and switches it off.
struct ThreadCache {
  FreeBlockLink* lists[kClassCount];
  size_t cachedBytes;
  bool disabled;
};
thread_local ThreadCache t_cache{};

struct Flusher {
  bool armed = false;
  ~Flusher() {
    t_cache.disabled = true;
    for (size_t i = 0; i < kClassCount; ++i) {
      while (FreeBlockLink* block = t_cache.lists[i]) {
        t_cache.lists[i] = block->next;
        ::operator delete(block);
      }
    }
    t_cache.cachedBytes = 0;
  }
};
thread_local Flusher t_flusher;

// Blocks up to kMaxCachedBlock bytes, rounded up to the granule; class 0 is 16 bytes.
inline size_t ClassOf(size_t bytes) { return (bytes + kBlockGranule - 1) / kBlockGranule - 1; }

}  // namespace

void* AllocateBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > kMaxCachedBlock) return ::operator new(bytes);
  const size_t cls = ClassOf(bytes);
  if (FreeBlockLink* block = t_cache.lists[cls]) {
    t_cache.lists[cls] = block->next;
    t_cache.cachedBytes -= (cls + 1) * kBlockGranule;
    return block;
  }
  return ::operator new((cls + 1) * kBlockGranule);
}

void FreeBlock(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes == 0) bytes = 1;
  if (bytes > kMaxCachedBlock) return ::operator delete(block);
  const size_t cls = ClassOf(bytes);
  const size_t size = (cls + 1) * kBlockGranule;
  if (t_cache.disabled || t_cache.cachedBytes + size > kMaxCachedBytes) return ::operator delete(block);
  if (!t_flusher.armed) t_flusher.armed = true;  // makes sure the flusher exists for this thread
  auto* link = static_cast<FreeBlockLink*>(block);
  link->next = t_cache.lists[cls];
  t_cache.lists[cls] = link;
  t_cache.cachedBytes += size;
}
#endif

}  // namespace JSON::detail
