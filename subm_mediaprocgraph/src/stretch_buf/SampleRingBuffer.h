#pragma once
// A ring FIFO of float samples: the buffered audio of the stretch buffers
// and of the RTP audio client. It never loses samples on its own: appending
// more than fits grows the storage, keeping the samples in order (a wrapped
// ring is unrolled so that it starts at index 0 again).
//
// The ring counts samples, not frames; its owners multiply by their channel
// count.
//
// Thread affinity: no lock; the owner guards it.

#include <cstddef>
#include <functional>
#include <vector>

namespace Media {

class SampleRingBuffer {
 public:
  // Writes `count` samples at `dst`, which lie `offset` samples into the
  // region being appended.
  using Filler = std::function<void(float* dst, size_t count, size_t offset)>;

  // Makes the capacity at least `len` samples; never shrinks.
  void Reserve(size_t len);
  // Copies `len` samples in at the write position, growing when needed.
  // Nothing for a null pointer or len 0.
  void Append(const float* src, size_t len);
  // As Append, the samples written in place by `filler` (once, or twice when
  // the room wraps).
  void AppendFrom(const Filler& filler, size_t len);
  // Consumes up to `len` samples into dst; returns how many.
  size_t Read(float* dst, size_t len);
  // Copies up to `len` samples from `offset` samples after the oldest one,
  // without consuming; 0 when offset >= Size().
  size_t Peek(float* dst, size_t offset, size_t len) const;
  // Drops the oldest min(k, Size()) samples.
  void Drop(size_t k);
  // Drops everything.
  void Clear() { read_ = 0; count_ = 0; }

  size_t Size() const { return count_; }
  size_t Capacity() const { return storage_.size(); }
  size_t Free() const { return storage_.size() - count_; }
  size_t ReadIndex() const { return read_; }

  // Scratch space for the owner; the ring itself never touches it.
  std::vector<float>& Scratch() { return scratch_; }

 private:
  size_t WriteIndex() const;

  std::vector<float> storage_;
  std::vector<float> scratch_;
  size_t read_ = 0;
  size_t count_ = 0;
};

}  // namespace Media
