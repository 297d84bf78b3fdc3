#pragma once
// The file sink of the recorder: a WAVE writer (RIFF::WaveFileWriter2) and a
// raw byte writer (media::FileWriter) are used alike through it. The sink is
// owned by its user; destroying it completes and closes the file.
//
// Thread affinity: one thread at a time.

#include <cstdint>

namespace cmn {

class IFileDestination {
 public:
  virtual ~IFileDestination() = default;
  // Appends the bytes; true only when all of them reached the file.
  virtual bool Write(const void* data, uint64_t byteCount) = 0;
  virtual bool Flush() = 0;
};

}  // namespace cmn
