#pragma once
// The byte-reading face of a media file, through which its kind and the
// MPEG stream parser read the file.
//
// Thread affinity: the face of one file is used by one thread at a time;
// Lock and Unlock bracket each seek-and-read sequence that must not be
// split.

#include <cstdint>

namespace media {

class IAbstractFileReader {
 public:
  virtual ~IAbstractFileReader() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual bool IsOpen() = 0;
  // origin: 0 begin, 1 current, 2 end.
  virtual bool Seek(int64_t distance, uint32_t origin, uint64_t* newPosition) = 0;
  // All ones without file or when the query fails.
  virtual uint64_t Tell() = 0;
  // A short read at the end succeeds with fewer bytes; a failed read puts
  // the position back.
  virtual bool Read(void* buffer, uint32_t size, uint32_t* bytesRead) = 0;
};

// Holds a reader's lock for one seek-and-read sequence.
class FileReaderLock {
 public:
  explicit FileReaderLock(IAbstractFileReader& reader) : reader_(reader) { reader_.Lock(); }
  ~FileReaderLock() { reader_.Unlock(); }
  FileReaderLock(const FileReaderLock&) = delete;
  FileReaderLock& operator=(const FileReaderLock&) = delete;

 private:
  IAbstractFileReader& reader_;
};

}  // namespace media
