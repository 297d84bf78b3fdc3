#pragma once
// The codec parts of a WAVE media file (RiffWaveAudioFile): the part made
// for the file's codec kind parses the stream, adds it to the file and reads
// and seeks it. RiffWavePcmSpecificPart reads whole frames of integer or
// float PCM straight from the data chunk; RiffWaveMpeg1SpecificPart reads
// MPEG Layer II or III frames from it through an MPEG stream parser.
//
// Init must succeed before any other call does anything; it adds the file's
// one audio stream. Reads answer empty buffers at the end and on failure;
// a failed Seek leaves the position alone.
//
// Life cycle: made by the file's ParseFile and held by the file; the part
// does not own the file it serves, which outlives it.
//
// Thread affinity: none; the file's one user calls it.

#include <cstdint>
#include <memory>

#include "media/AudioBuffer.h"
#include "media/AudioCodecType.h"
#include "media/files/Mpeg1AudioStreamParser.h"

namespace media {

class RiffWaveAudioFile;
class _MediaFile_AudioChannel_Impl;

class RiffWaveCodecSpecificPart {
 public:
  explicit RiffWaveCodecSpecificPart(RiffWaveAudioFile* file) : file_(file) {}
  virtual ~RiffWaveCodecSpecificPart() = default;
  RiffWaveCodecSpecificPart(const RiffWaveCodecSpecificPart&) = delete;
  RiffWaveCodecSpecificPart& operator=(const RiffWaveCodecSpecificPart&) = delete;

  // Reads the stream's description and adds the audio stream; false when
  // the file's stream cannot be read.
  virtual bool Init() = 0;
  // Before streaming starts: back to the first frame where needed.
  virtual bool Prepare() = 0;
  // To frame (PCM) or sample (MPEG) `position`.
  virtual bool Seek(uint64_t position) = 0;
  // The next raw buffer of the stream; empty at the end or on failure.
  virtual AudioBufferPtr ReadNext() = 0;
  virtual double GetPrerollSeconds() = 0;
  virtual uint64_t GetPosition() = 0;
  // Sample frames in one unit of reading (an MPEG frame's samples; 1 for PCM).
  virtual uint32_t GetFramesPerUnit() = 0;

  int64_t GetStreamIndex() const { return streamIndex_; }

 protected:
  // The file's steps the parts use.
  bool AddStream(const std::shared_ptr<AudioFormat>& format, uint64_t length);
  _MediaFile_AudioChannel_Impl* Stream();
  uint64_t ReadLength(const _MediaFile_AudioChannel_Impl& stream) const;

  RiffWaveAudioFile* file_;
  int64_t streamIndex_ = -1;
};

class RiffWavePcmSpecificPart : public RiffWaveCodecSpecificPart {
 public:
  using RiffWaveCodecSpecificPart::RiffWaveCodecSpecificPart;

  bool Init() override;
  bool Prepare() override { return true; }
  bool Seek(uint64_t frame) override;
  AudioBufferPtr ReadNext() override;
  double GetPrerollSeconds() override { return 0.0; }
  uint64_t GetPosition() override;
  uint32_t GetFramesPerUnit() override { return 1; }

 private:
  PcmSampleInfo sample_{};
  uint32_t sampleRate_ = 0;
  uint32_t channels_ = 0;
  uint64_t position_ = 0;
  uint32_t frameSize_ = 0;
  uint64_t totalFrames_ = 0;
};

class RiffWaveMpeg1SpecificPart : public RiffWaveCodecSpecificPart {
 public:
  using RiffWaveCodecSpecificPart::RiffWaveCodecSpecificPart;

  bool Init() override;
  bool Prepare() override;
  bool Seek(uint64_t sample) override;
  AudioBufferPtr ReadNext() override;
  double GetPrerollSeconds() override;
  uint64_t GetPosition() override;
  uint32_t GetFramesPerUnit() override;

 private:
  bool Ready();

  uint32_t sampleRate_ = 0;
  uint32_t channels_ = 0;
  AudioCodecType codecType_ = AudioCodecType::Undefined;
  std::shared_ptr<Mpeg1AudioStreamParser> parser_;
};

}  // namespace media
