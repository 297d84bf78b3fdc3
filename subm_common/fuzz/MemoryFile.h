/*
 * Serves reads from its own copy of the caller's bytes, through one position that reads and seeks
 * share. Reaching the end is a successful read of fewer or zero bytes, so callers must check the
 * count as well as the result. Closing is one-way: reads, seeks, position and size queries fail
 * from then on.
 */
#pragma once
// An fs::IFile over bytes in memory, so that the file readers can be fed
// arbitrary files without touching the disk. Reads, seeks and size queries
// behave as on a real file; writes fail.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fs/IFS.h"

namespace fuzz {

class MemoryFile : public fs::IFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : bytes_(data, data + size) {}

  uint32_t GetLastError() override { return 0; }
  void Close() override { closed_ = true; }
  bool Read(void* buffer, uint32_t count, uint32_t* read) override {
    *read = 0;
    if (closed_) return false;
    if (position_ >= bytes_.size()) return true;
    // With 10 bytes, position 8 and count 4, n is 2. The check above keeps the subtraction from
    // wrapping after a seek past the end.
    const uint64_t n = std::min<uint64_t>(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *read = uint32_t(n);
    return true;
  }
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read, bool restorePosition) override {
    const uint64_t kept = position_;
    position_ = offset;
    const bool ok = Read(buffer, count, read);
    // Restored even when the read fails; without the flag the position stays just past the bytes
    // read.
    if (restorePosition) position_ = kept;
    return ok;
  }
  bool Write(const void*, uint32_t, uint32_t* written) override {
    *written = 0;
    return false;
  }
  bool WriteAt(uint64_t, const void*, uint32_t, uint32_t* written, bool) override {
    *written = 0;
    return false;
  }
  bool Flush() override { return !closed_; }
  bool Seek(int64_t distance, uint32_t method, uint64_t* newPosition) override {
    int64_t base = method == fs::kSeekBegin ? 0 : method == fs::kSeekCurrent ? int64_t(position_) : int64_t(bytes_.size());
    const int64_t target = base + distance;
    // Past the end is a valid target, and reads there return zero bytes. A refused seek leaves
    // position_ as it was.
    if (closed_ || target < 0 || method > fs::kSeekEnd) {
      if (newPosition) *newPosition = ~uint64_t(0);
      return false;
    }
    position_ = uint64_t(target);
    if (newPosition) *newPosition = position_;
    return true;
  }
  bool Seek(int64_t distance, uint32_t method) override { return Seek(distance, method, nullptr); }
  bool Tell(uint64_t* position) override {
    *position = closed_ ? ~uint64_t(0) : position_;
    return !closed_;
  }
  bool GetSize(uint64_t* size) override {
    *size = closed_ ? ~uint64_t(0) : bytes_.size();
    return !closed_;
  }
  bool Truncate() override { return false; }
  bool Lock(bool) override { return true; }
  bool TryLock(bool) override { return true; }
  bool Unlock() override { return true; }
  fs::FileTime GetModifiedTime() override { return fs::FileTime(); }
  // A constant, so the same input sees the same time on every run.
  uint64_t GetModifiedTimeRaw() override { return closed_ ? 0 : 133000000000000000ull; }
  bool GetTimes(fs::FileTime*, fs::FileTime*, fs::FileTime*) override { return false; }
  bool GetTimesRaw(uint64_t*, uint64_t*, uint64_t*) override { return false; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
  bool closed_ = false;
};

}  // namespace fuzz
