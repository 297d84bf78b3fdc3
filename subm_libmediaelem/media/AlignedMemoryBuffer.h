#pragma once
// The byte block behind every audio buffer: a 32-byte aligned heap block with
// a size (the valid data) and a capacity, or memory that a caller lends.
//
// An owned block has a capacity of the requested size rounded up to 32 and
// lies 32 bytes into one aligned allocation of capacity + 64 bytes; the 32
// bytes before the data and after the capacity are zeroed when the block is
// made. Setting a size grows the block only when needed and never shrinks it
// (an exact reservation may), so a buffer that is refilled keeps its block.
//
// Caller-owned memory (AttachExternal) is never freed, reallocated or grown;
// it must outlive the buffer.
//
// Failures: an allocation that fails answers false and leaves the old block
// and data in place; the debug log gets one line per run of failures.
//
// Thread affinity: none; a block is used by one thread at a time.

#include <cstdint>

namespace media {

class AlignedMemoryBuffer {
 public:
  static constexpr uint64_t kAlignment = 32;
  // Larger blocks are refused before the allocator is asked.
  static constexpr uint64_t kMaxCapacity = uint64_t(1) << 40;

  AlignedMemoryBuffer() = default;
  virtual ~AlignedMemoryBuffer();
  AlignedMemoryBuffer(const AlignedMemoryBuffer&) = delete;
  AlignedMemoryBuffer& operator=(const AlignedMemoryBuffer&) = delete;

  uint8_t* GetData() const { return data_; }
  uint64_t GetSize() const { return size_; }
  uint64_t GetCapacity() const { return capacity_; }
  bool IsCallerOwned() const { return callerOwned_; }

  // Frees an owned block and lends the caller's memory with its size and
  // capacity; the buffer is caller-owned from then on.
  void AttachExternal(uint8_t* data, uint64_t size, uint64_t capacity);

  // Makes room for `capacity` bytes. Without `exact`, or for caller-owned
  // memory, a capacity at or below the current one changes nothing (true);
  // a larger one reallocates owned memory and fails for caller-owned memory.
  // With `exact`, owned memory is always reallocated to `capacity` (0 frees
  // it). Reallocation keeps min(size, new capacity) bytes of data.
  bool Reserve(uint64_t capacity, bool exact);
  // The size becomes `size`, growing the block when needed; false (size
  // unchanged) when it cannot grow.
  bool SetSize(uint64_t size);
  // Drops `bytes` from the front. More bytes than the size empties the data
  // and answers false.
  bool DiscardFront(uint64_t bytes);
  // Cuts the data at `offset` (reserving up to it first) and appends `length`
  // bytes of `source` there, cut at the capacity.
  bool PutDataToBuffer(uint64_t offset, const void* source, uint64_t length);

 private:
  // A new owned block for `size` bytes replaces the pointer and capacity; the
  // old block is the caller's to free. The size field is left alone.
  bool _AllocateBufferMemory(uint64_t size);
  void FreeOwned();

  uint8_t* data_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;
  bool callerOwned_ = false;
};

}  // namespace media
