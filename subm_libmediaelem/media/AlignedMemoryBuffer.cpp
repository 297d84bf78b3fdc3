/*
 * Manages a resizable byte buffer that either owns an aligned heap block or works in memory
 * supplied by the caller. Growth goes through Reserve, which allocates a new block, copies the
 * content and frees the old one. Caller-supplied memory is never resized or freed, so requests
 * beyond its capacity fail.
 */
#include "media/AlignedMemoryBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/MediaEnvironment.h"

namespace media {

namespace {

// Failures since the last successful allocation: only the first of a run is
// logged.
std::atomic<uint64_t> g_failedAllocations{0};

// Only the call that finds the counter at zero logs; the next successful allocation rearms it.
void ReportAllocationFailure(uint64_t size) {
  if (g_failedAllocations.fetch_add(1) != 0) return;
  wchar_t hex[24];
  std::swprintf(hex, sizeof(hex) / sizeof(hex[0]), L"%llX", static_cast<unsigned long long>(size));
  impl::WriteToDebugLog(L"AlignedMemoryBuffer::_AllocateBufferMemory - aligned_malloc() has failed to allocate " +
                        std::to_wstring(size) + L" (0x" + hex + L") bytes");
}

// Undoes the offset of the leading pad, giving the pointer that free needs. Valid only for owned
// blocks.
uint8_t* BlockStart(uint8_t* data) { return data - AlignedMemoryBuffer::kAlignment; }

}  // namespace

AlignedMemoryBuffer::~AlignedMemoryBuffer() { FreeOwned(); }

// Leaves size_ and capacity_ as they were, so a caller that goes on using the object must set
// them.
void AlignedMemoryBuffer::FreeOwned() {
  if (data_ != nullptr && !callerOwned_) std::free(BlockStart(data_));
  data_ = nullptr;
}

// Puts one zeroed pad of kAlignment bytes before the data and one after it. If kAlignment were 16,
// a request for 20 bytes would get a capacity of 32 in a block of 64. It overwrites data_ without
// freeing it, so Reserve saves the old pointer first.
bool AlignedMemoryBuffer::_AllocateBufferMemory(uint64_t size) {
  void* block = nullptr;
  const uint64_t capacity = (size + kAlignment - 1) / kAlignment * kAlignment;
  if (size > kMaxCapacity || posix_memalign(&block, kAlignment, size_t(capacity + 2 * kAlignment)) != 0) {
    ReportAllocationFailure(size);
    return false;
  }
  g_failedAllocations.store(0);
  uint8_t* start = static_cast<uint8_t*>(block);
  std::memset(start, 0, kAlignment);
  std::memset(start + kAlignment + capacity, 0, kAlignment);
  data_ = start + kAlignment;
  capacity_ = capacity;
  callerOwned_ = false;
  return true;
}

void AlignedMemoryBuffer::AttachExternal(uint8_t* data, uint64_t size, uint64_t capacity) {
  FreeOwned();
  data_ = data;
  size_ = size;
  capacity_ = capacity;
  callerOwned_ = true;
}

// Without exact the buffer only grows; with it an owned buffer is reallocated to the given
// capacity, which may shrink it, and 0 frees it. On failure the old content stays.
bool AlignedMemoryBuffer::Reserve(uint64_t capacity, bool exact) {
  if (!exact || callerOwned_) {
    if (capacity <= capacity_) return true;
    if (callerOwned_) return false;
  }
  if (capacity == 0) {
    FreeOwned();
    capacity_ = 0;
    size_ = 0;
    callerOwned_ = false;
    return true;
  }
  uint8_t* oldData = data_;
  const uint64_t oldCapacity = capacity_;
  if (!_AllocateBufferMemory(capacity)) {
    data_ = oldData;
    capacity_ = oldCapacity;
    return false;
  }
  // When shrinking, the content is cut to the rounded-up capacity, not to the number requested.
  const uint64_t kept = std::min(size_, capacity_);
  if (oldData != nullptr) {
    if (kept > 0) std::memcpy(data_, oldData, size_t(kept));
    std::free(BlockStart(oldData));
  }
  size_ = kept;
  return true;
}

bool AlignedMemoryBuffer::SetSize(uint64_t size) {
  if (size > capacity_ && !Reserve(size, false)) return false;
  size_ = size;
  return true;
}

// Moves the remaining bytes to the front: dropping 30 of 100 leaves 70. Asking for more than is
// there empties the buffer and returns false.
bool AlignedMemoryBuffer::DiscardFront(uint64_t bytes) {
  if (bytes == 0) return true;
  if (bytes < size_) {
    std::memmove(data_, data_ + bytes, size_t(size_ - bytes));
    size_ -= bytes;
    return true;
  }
  const bool wasWithin = bytes == size_;
  size_ = 0;
  return wasWithin;
}

bool AlignedMemoryBuffer::PutDataToBuffer(uint64_t offset, const void* source, uint64_t length) {
  if (offset > capacity_ && !Reserve(offset, false)) return false;
  // Cuts the content at offset before any growth, so Reserve copies only the bytes that are kept.
  // The cut remains if a later step fails.
  size_ = offset;
  if (length == 0) return true;
  if (source == nullptr) {
    impl::WriteToDebugLog(L"AlignedMemoryBuffer::PutDataToBuffer(): !pt_data");
    return false;
  }
  if (length > kMaxCapacity || !Reserve(offset + length, false)) return false;
  const uint64_t copied = std::min(length, capacity_ - offset);
  std::memcpy(data_ + offset, source, size_t(copied));
  size_ = offset + copied;
  return true;
}

}  // namespace media
