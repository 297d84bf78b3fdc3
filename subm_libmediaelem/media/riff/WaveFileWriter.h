#pragma once
// Writes WAVE files of integer or float PCM with the canonical 44-byte
// header.
//
// WaveFileWriterPcm appends whole frames and corrects the two size fields
// of the header when it is destroyed; a file whose writer never got that far
// keeps the sizes written at Open. WaveFileWriter2 is the byte-oriented file
// sink of the recorder over a shared WaveFileWriterPcm: it is created with a
// path, opened with a format and fed bytes, of which it writes whole frames.
//
// The size fields are 32 bits wide: a write that would take the data past
// what they can describe (4 GiB less the header) fails and writes nothing,
// so the header always matches the data.
//
// Failures are results (false); nothing is logged here. A failed write leaves
// the frame count unchanged.
//
// Thread affinity: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "fs/IFS.h"

#include "media/FileDestination.h"

namespace RIFF {

class IWaveFileWriter {
 public:
  virtual ~IWaveFileWriter() = default;
  // Creates the file anew (an existing file is replaced), writes the header
  // for `initialFrames` frames and places the position at the end.
  virtual bool Open(const std::string& utf8Path, uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                    bool isFloat, uint32_t initialFrames) = 0;
  // Writes frameCount x block align bytes in one write; true when all were
  // written.
  virtual bool WriteFrames(const void* data, uint64_t frameCount) = 0;
  virtual bool Flush() = 0;
  virtual uint32_t GetChannels() const = 0;
  virtual uint32_t GetSampleRate() const = 0;
  virtual uint32_t GetBitsPerSample() const = 0;
  virtual bool IsFloat() const = 0;
};

class WaveFileWriterPcm : public IWaveFileWriter {
 public:
  // Largest data size the header can describe.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

  WaveFileWriterPcm() = default;
  // Corrects the header, flushes and closes an open file.
  ~WaveFileWriterPcm() override;
  WaveFileWriterPcm(const WaveFileWriterPcm&) = delete;
  WaveFileWriterPcm& operator=(const WaveFileWriterPcm&) = delete;

  bool Open(const std::string& utf8Path, uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
            bool isFloat, uint32_t initialFrames) override;
  bool WriteFrames(const void* data, uint64_t frameCount) override;
  bool Flush() override;
  uint32_t GetChannels() const override;
  uint32_t GetSampleRate() const override;
  uint32_t GetBitsPerSample() const override;
  bool IsFloat() const override;

  uint64_t GetFrameCount() const { return frameCount_; }

 private:
  // Writes the 44 header bytes at offset 0 with the sizes of the frame
  // count, unless they already say so.
  bool UpdateHeader();
  uint32_t BlockAlign() const;

  std::unique_ptr<fs::IFile> file_;
  uint64_t frameCount_ = 0;
  uint8_t header_[44] = {};
};

class IWaveFileWriter2 : public cmn::IFileDestination {
 public:
  // Opens the file of the path the writer was made with.
  virtual bool Open(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample, bool isFloat) = 0;
  virtual bool WriteFrames(const void* data, uint64_t frameCount) = 0;
};

class WaveFileWriter2 : public IWaveFileWriter2 {
 public:
  explicit WaveFileWriter2(const std::wstring& path);
  // Releases the PCM writer, which completes the file when it is the last
  // holder.
  ~WaveFileWriter2() override = default;

  // False until opened; else writes the whole frames of the bytes (a
  // trailing part frame is dropped).
  bool Write(const void* data, uint64_t byteCount) override;
  bool Flush() override;
  bool Open(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample, bool isFloat) override;
  bool WriteFrames(const void* data, uint64_t frameCount) override;

  const std::string& GetPath() const { return path_; }

 private:
  std::string path_;
  std::shared_ptr<WaveFileWriterPcm> writer_;
  uint32_t sampleRate_ = 0;
  uint32_t channels_ = 0;
  uint32_t bitsPerSample_ = 0;
  bool isFloat_ = false;
};

// A writer for `path`; the file is not touched until Open.
std::unique_ptr<IWaveFileWriter2> CreateWaveFileWriter2(const std::wstring& path);

}  // namespace RIFF
