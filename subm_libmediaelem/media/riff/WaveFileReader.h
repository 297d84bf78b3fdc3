#pragma once
// Reads the samples of an existing WAVE file: the header is checked when the
// reader is made, and samples are then read by byte or frame position within
// the data chunk, in any order. The emulator's test audio player plays its
// WAVE files through it.
//
//   std::unique_ptr<RIFF::IWaveFileReader> reader = RIFF::CreateWaveFileReader(path);
//   if (!reader) ...                      // the file cannot be opened
//   uint64_t got = reader->ReadFrames(position, buffer, frames);
//
// A file that opens but whose header is refused still gives a reader; its
// format accessors, data size, frame count and every read are then 0. Reads
// are clamped to the data size; a data chunk whose size is 0 or runs past
// the end of the file is read to the file's last whole frame, and
// CreateWaveFileReader writes one debug-log line about it.
//
// Life cycle: made open by CreateWaveFileReader (or over an open file), the
// file closes with the reader. Thread affinity: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "fs/IFS.h"

#include "media/riff/WaveFileHeader.h"

namespace RIFF {

class IWaveFileReader {
 public:
  virtual ~IWaveFileReader() = default;
  virtual const WaveFileHeader& GetHeader() const = 0;
  virtual uint32_t GetChannels() const = 0;
  virtual uint32_t GetSampleRate() const = 0;
  virtual uint32_t GetBitsPerSample() const = 0;
  virtual bool IsFloat() const = 0;
  virtual uint64_t GetDataSize() const = 0;
  // Data size / bytes per frame for PCM headers; 0 for other codecs.
  virtual uint64_t GetFrameCount() const = 0;
  // Frames read into `buffer` (room for frameCount frames).
  virtual uint64_t ReadFrames(uint64_t framePosition, void* buffer, uint64_t frameCount) = 0;
  // Bytes read into `buffer`, counted from the start of the data chunk; 0 at
  // or after its end and on a failed seek or read.
  virtual uint64_t ReadData(uint64_t bytePosition, void* buffer, uint64_t byteCount) = 0;
};

class WaveFileReader : public IWaveFileReader {
 public:
  // Takes the open file over and checks its header.
  explicit WaveFileReader(std::unique_ptr<fs::IFile> file);
  ~WaveFileReader() override;

  const WaveFileHeader& GetHeader() const override { return header_; }
  uint32_t GetChannels() const override { return accepted_ ? header_.GetChannels() : 0; }
  uint32_t GetSampleRate() const override { return accepted_ ? header_.GetSampleRate() : 0; }
  uint32_t GetBitsPerSample() const override { return accepted_ ? header_.GetBitsPerSample() : 0; }
  bool IsFloat() const override { return accepted_ && header_.IsFloat(); }
  uint64_t GetDataSize() const override { return header_.dataSize; }
  uint64_t GetFrameCount() const override;
  uint64_t ReadFrames(uint64_t framePosition, void* buffer, uint64_t frameCount) override;
  uint64_t ReadData(uint64_t bytePosition, void* buffer, uint64_t byteCount) override;

  bool IsHeaderAccepted() const { return accepted_; }

 private:
  WaveFileHeader header_;
  std::unique_ptr<fs::IFile> file_;
  bool accepted_ = false;
};

// Opens the file for reading; null when it cannot be opened.
std::unique_ptr<IWaveFileReader> CreateWaveFileReader(const std::wstring& path);

}  // namespace RIFF
