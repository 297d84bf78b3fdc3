#pragma once
// Turns the audio region of an MPEG audio file into whole compressed frames
// with sample time stamps. Open scans the region: it finds the first frame
// (junk before it is skipped, an information frame is not counted), learns
// the stream's format from it, and decides how frame positions are found:
// from a constant frame length, from the bit rate, or from a table of every
// frame's position when the bit rate changes. A quick scan reads about 100
// frames at the start and 100 near the end; a full scan reads everything.
//
//   auto parser = media::Mpeg1AudioStreamParser::Create(&reader, start, length);
//   if (parser->Open(1)) {
//     parser->Seek(48000);                           // the frame holding sample 48000
//     media::AudioBufferPtr frame = parser->ReadFrame();   // one whole frame
//   }
//
// Open modes: 0 quick scan only, 1 quick scan falling back to a full scan,
// 2 full scan. Reads are at most 16384 bytes and end on 16384-byte
// boundaries of the file; every seek and read runs under the reader's lock.
//
// Failures are results: false, an empty buffer. A read that meets a damaged
// stream sets the ended state (every read then answers empty until Seek or
// Open); running out of data answers empty without it. Nothing is logged.
//
// Life cycle: made closed; Open scans and leaves it at frame 0; Close (and a
// failed Open) forgets the scan. The reader is not owned and must outlive
// the parser.
//
// Thread affinity: none; its owner calls it from one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/AlignedMemoryBuffer.h"
#include "media/AudioBuffer.h"
#include "media/CodecParameters.h"
#include "media/files/AbstractFileReader.h"
#include "media/mpeg/MpegDecoder.h"

namespace media {

// How frame positions are found.
enum class MpegFrameSizeMode : int32_t {
  Undefined = 0,
  Variable = 1,     // lengths differ: estimated from the bit rate
  FixedPadded = 2,  // all as long as the shortest; the last one seen padded
  Fixed = 3,        // all as long as the shortest
  Irregular = 4,    // the bit rate changes: positions only from the table
};

class IMpeg1AudioStreamParser {
 public:
  virtual ~IMpeg1AudioStreamParser() = default;
  virtual bool Open(uint32_t mode) = 0;
  virtual void Close() = 0;
  // To the frame that holds sample `sample` (clamped to the length).
  virtual bool Seek(uint64_t sample) = 0;
  // The time stamp of the next frame, in samples.
  virtual uint64_t GetPosition() const = 0;
  virtual uint64_t GetBytePosition() const = 0;
  virtual AudioBufferPtr ReadFrame() = 0;
  // MP2, MP3, or 0 for another layer.
  virtual AudioCodecType GetCodecType() const = 0;
  virtual uint64_t GetTotalSamples() const = 0;
  virtual uint32_t GetChannels() const = 0;
  virtual uint32_t GetSampleRate() const = 0;
  // kbit/s; 1 when the bit rate changes.
  virtual uint32_t GetBitrate() const = 0;
  virtual uint32_t GetSamplesPerFrame() const = 0;
  // Samples to decode ahead of a wanted position for the decoder to settle.
  virtual uint32_t GetPrerollSamples() const = 0;
  virtual std::shared_ptr<CodecParameters> GetCodecParameters() const = 0;
};

class Mpeg1AudioStreamParser : public IMpeg1AudioStreamParser {
 public:
  // The audio region is `length` bytes from file position `start`.
  static std::shared_ptr<Mpeg1AudioStreamParser> Create(IAbstractFileReader* reader, uint64_t start, uint64_t length);

  Mpeg1AudioStreamParser(IAbstractFileReader* reader, uint64_t start, uint64_t length);
  ~Mpeg1AudioStreamParser() override;

  bool Open(uint32_t mode) override;
  void Close() override;
  bool Seek(uint64_t sample) override;
  uint64_t GetPosition() const override { return uint64_t(samplesPerFrame_) * frameIndex_; }
  uint64_t GetBytePosition() const override { return bufferOrigin_ + bufferConsumed_; }
  AudioBufferPtr ReadFrame() override;
  AudioCodecType GetCodecType() const override { return codecType_; }
  uint64_t GetTotalSamples() const override { return totalSamples_; }
  uint32_t GetChannels() const override { return channels_; }
  uint32_t GetSampleRate() const override { return sampleRate_; }
  uint32_t GetBitrate() const override { return bitrate_; }
  uint32_t GetSamplesPerFrame() const override { return samplesPerFrame_; }
  uint32_t GetPrerollSamples() const override;
  std::shared_ptr<CodecParameters> GetCodecParameters() const override { return codecParameters_; }

  // What the scan decided, for tests and diagnostics.
  MpegFrameSizeMode GetFrameSizeMode() const { return frameSizeMode_; }
  uint32_t GetFrameBytes() const { return frameBytes_; }
  uint64_t GetFirstFrameOffset() const { return firstFrameOffset_; }
  uint64_t GetFrameCount() const { return frameCount_; }
  size_t GetFrameOffsetCount() const { return frameOffsets_.size(); }
  uint64_t GetLength() const { return length_; }

 private:
  struct ScanSettings;
  struct ScanResult;

  bool ScanStream();
  bool ScanFrames(const ScanSettings& settings, ScanResult& result);
  // True when the pass must restart.
  bool AccumulateFrame(const MPEG::FrameInfo& info, const ScanSettings& settings, ScanResult& result);
  void MakeCodecParameters(const MPEG::FrameInfo& info);
  bool FramesFromTable();
  bool SeekSource(uint64_t position);
  uint32_t ReadSource(void* area, uint32_t bytes);
  bool FillBuffer();
  bool CopyFromBuffer(AudioBuffer& frame, uint64_t& copied, uint64_t& remaining);
  bool IsReadable() const;
  AudioBufferPtr ReadIndexed();
  AudioBufferPtr ReadSequential();
  AudioBufferPtr EndWithDamage();
  bool FindFramePos(uint64_t& position);
  // The bytes up to the next 16384-byte boundary of the file from stream
  // position `position` (1 to 16384).
  uint64_t ChunkAt(uint64_t position) const;

  IAbstractFileReader* reader_;
  uint64_t start_;
  uint64_t length_;
  uint32_t openMode_ = 1;
  std::unique_ptr<MPEG::Decoder> decoder_;
  int16_t version_ = 0;
  uint16_t layer_ = 0;
  uint32_t sampleRate_ = 0;
  uint32_t samplesPerFrame_ = 0;
  uint32_t channels_ = 0;
  MpegFrameSizeMode frameSizeMode_ = MpegFrameSizeMode::Undefined;
  uint32_t bitrate_ = 0;
  uint32_t frameBytes_ = 0;
  uint64_t firstFrameOffset_ = 0;
  std::shared_ptr<CodecParameters> codecParameters_;
  AudioCodecType codecType_ = AudioCodecType::Undefined;
  std::shared_ptr<AudioFormat> format_;
  uint64_t frameCount_ = 0;
  uint64_t totalSamples_ = 0;
  uint64_t frameIndex_ = 0;
  uint64_t decoderOrigin_ = 0;
  uint64_t bufferOrigin_ = 0;
  uint64_t readPosition_ = 0;
  AlignedMemoryBuffer readBuffer_;
  uint64_t bufferConsumed_ = 0;
  const uint8_t* pendingData_ = nullptr;
  uint32_t pendingBytes_ = 0;
  bool ended_ = false;
  std::vector<uint64_t> frameOffsets_;
};

}  // namespace media
