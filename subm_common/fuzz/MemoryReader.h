#pragma once
// The byte-reading face of a media file over bytes in memory, for the
// targets that feed the MPEG readers directly.

#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "media/files/AbstractFileReader.h"

namespace fuzz {

class MemoryReader : public media::IAbstractFileReader {
 public:
  MemoryReader(const uint8_t* data, size_t size) : file_(data, size) {}
  void Lock() override {}
  void Unlock() override {}
  bool IsOpen() override { return true; }
  bool Seek(int64_t distance, uint32_t origin, uint64_t* newPosition) override {
    uint64_t at = 0;
    const bool ok = file_.Seek(distance, origin, &at);
    if (newPosition != nullptr) *newPosition = at;
    return ok;
  }
  uint64_t Tell() override {
    uint64_t at = 0;
    return file_.Tell(&at) ? at : ~uint64_t(0);
  }
  bool Read(void* buffer, uint32_t size, uint32_t* got) override { return file_.Read(buffer, size, got); }

 private:
  MemoryFile file_;
};

}  // namespace fuzz
