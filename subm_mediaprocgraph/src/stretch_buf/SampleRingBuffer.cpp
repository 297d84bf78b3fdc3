/*
 * Holds queued samples in a vector used as a ring, described by a read index and a sample count.
 * The write index is derived from these two. Appending reserves room first and then fills one or
 * two contiguous stretches, while reading copies by Peek and then releases by Drop.
 */
#include "stretch_buf/SampleRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace Media {

size_t SampleRingBuffer::WriteIndex() const {
  const size_t capacity = storage_.size();
  if (capacity == 0) return 0;
  const size_t end = read_ + count_;
  // With capacity 8, read_ 6 and count_ 5 the end is 11, so writing goes on at index 3.
  return end >= capacity ? end - capacity : end;
}

void SampleRingBuffer::Reserve(size_t len) {
  const size_t capacity = storage_.size();
  if (capacity >= len) return;
  if (read_ + count_ <= capacity) {
    // Content that doesn't wrap keeps its indexes when room is added at the end.
    storage_.resize(len, 0.0f);
    return;
  }
  // The content wraps: unroll it into new storage that starts at index 0.
  std::vector<float> grown(len, 0.0f);
  const size_t head = capacity - read_;
  std::memcpy(grown.data(), storage_.data() + read_, head * sizeof(float));
  std::memcpy(grown.data() + head, storage_.data(), (count_ - head) * sizeof(float));
  storage_.swap(grown);
  read_ = 0;
}

void SampleRingBuffer::Append(const float* src, size_t len) {
  if (!src || len == 0) return;
  AppendFrom([src](float* dst, size_t count, size_t offset) { std::memcpy(dst, src + offset, count * sizeof(float)); },
             len);
}

void SampleRingBuffer::AppendFrom(const Filler& filler, size_t len) {
  if (len == 0) return;
  if (count_ + len > storage_.size()) Reserve(count_ + len);
  const size_t capacity = storage_.size();
  // Taken after Reserve, which may move the content and with it the write position.
  const size_t write = WriteIndex();
  const size_t first = std::min(len, capacity - write);
  filler(storage_.data() + write, first, 0);
  if (first < len) filler(storage_.data(), len - first, first);
  // Counted only once filled, so a filler that throws leaves the queued samples as they were.
  count_ += len;
}

size_t SampleRingBuffer::Peek(float* dst, size_t offset, size_t len) const {
  if (offset >= count_) return 0;
  const size_t m = std::min(len, count_ - offset);
  const size_t capacity = storage_.size();
  size_t start = read_ + offset;
  if (start >= capacity) start -= capacity;
  const size_t first = std::min(m, capacity - start);
  std::memcpy(dst, storage_.data() + start, first * sizeof(float));
  if (first < m) std::memcpy(dst + first, storage_.data(), (m - first) * sizeof(float));
  return m;
}

size_t SampleRingBuffer::Read(float* dst, size_t len) {
  const size_t m = Peek(dst, 0, len);
  Drop(m);
  return m;
}

void SampleRingBuffer::Drop(size_t k) {
  k = std::min(k, count_);
  if (k == 0) return;
  read_ += k;
  if (read_ >= storage_.size()) read_ -= storage_.size();
  count_ -= k;
}

}  // namespace Media
