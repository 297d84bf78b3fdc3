#pragma once
// The description of a media stream. MediaFormat is the common base of audio
// and video formats and carries only the media type; AudioFormat adds the
// codec type, sampling frequency, channel count and, for coded types, a
// shared codec-parameter object. Every part of the media path hands formats
// around; the emulator stores one as "RtpAudioFormat" and the server's RTP
// parameters carry one as "RtpFormat".
//
// Ownership: copying a format (copy construction, assignment, MakeShared)
// gives the copy its own clone of the codec parameters; the constructor from
// values and the setters share the pointer they are given.
//
// Every format holds one use of the media library, so the name tables exist
// while a format exists. Nothing here reports errors: IsValid detects invalid
// formats, unknown names read as 0.
//
// Thread affinity: none; a format shared between threads is only read.

#include <cstdint>
#include <memory>
#include <string>

#include "media/AudioCodecType.h"
#include "media/LibraryInitTerm.h"

namespace JSON {
class Value;
}

namespace media {

// The widest stream the media path carries: 1-128 channels at 1000-384000
// Hz. A format from outside (a server's stream record, a file's header)
// beyond them is refused before anything is sized from it.
inline constexpr uint32_t kMinStreamChannels = 1;
inline constexpr uint32_t kMaxStreamChannels = 128;
inline constexpr uint32_t kMinStreamSampleRate = 1000;
inline constexpr uint32_t kMaxStreamSampleRate = 384000;
constexpr bool IsWithinStreamBounds(uint32_t channels, uint32_t sampleRate) {
  return channels >= kMinStreamChannels && channels <= kMaxStreamChannels && sampleRate >= kMinStreamSampleRate &&
         sampleRate <= kMaxStreamSampleRate;
}

class AudioFormat;
class VideoFormat;
class CodecParameters;

class MediaFormat : public impl::LibraryInitTerm {
 public:
  explicit MediaFormat(MediaType type = MediaType::Undefined) : mediaType_(type) {}
  virtual ~MediaFormat() = default;
  MediaFormat(const MediaFormat&) = default;
  MediaFormat& operator=(const MediaFormat&) = default;

  // Writes "MediaType" with the media-type name.
  virtual void ToJson(JSON::Value& object) const;
  // Reads "MediaType" and answers whether it names this format's type; the
  // type itself never changes.
  virtual bool FromJson(const JSON::Value& object);
  virtual AudioFormat* AsAudioFormat() { return nullptr; }
  virtual VideoFormat* AsVideoFormat() { return nullptr; }

  MediaType GetMediaType() const { return mediaType_; }
  // Compares the media types only.
  bool operator==(const MediaFormat& other) const { return mediaType_ == other.mediaType_; }

 protected:
  MediaType mediaType_;
};

class AudioFormat : public MediaFormat {
 public:
  // Audio, codec type 0, frequency 0, no channels, no parameters.
  AudioFormat();
  // Shares `pars`.
  AudioFormat(AudioCodecType codec, uint32_t rate, uint32_t chans,
              std::shared_ptr<CodecParameters> pars = nullptr);
  // Clones the parameters of `other`.
  AudioFormat(const AudioFormat& other);
  AudioFormat& operator=(const AudioFormat& other);
  ~AudioFormat() override;

  static std::shared_ptr<AudioFormat> MakeShared(const AudioFormat& format);

  AudioFormat* AsAudioFormat() override { return this; }

  // Equal media types, codec types, frequencies and channel counts, and
  // parameters both absent or both present and equal.
  bool operator==(const AudioFormat& other) const;
  bool operator!=(const AudioFormat& other) const { return !(*this == other); }

  AudioCodecType GetCodecType() const { return codecType_; }
  uint32_t GetSampleFreq() const { return sampleFreq_; }
  uint32_t GetNumChans() const { return numChans_; }
  std::shared_ptr<CodecParameters> GetCodecParameters() const { return codecPars_; }

  void SetCodecType(AudioCodecType codec) { codecType_ = codec; }
  void SetSampleFreq(uint32_t rate) { sampleFreq_ = rate; }
  void SetNumChans(uint32_t chans) { numChans_ = chans; }
  void SetCodecParameters(std::shared_ptr<CodecParameters> pars) { codecPars_ = std::move(pars); }
  void Set(AudioCodecType codec, uint32_t rate, uint32_t chans, std::shared_ptr<CodecParameters> pars);

  // Audio with a codec type of 1 to 30, a frequency and channels.
  bool IsValid() const { return mediaType_ == MediaType::Audio && IsValidAudioCodec(codecType_) && sampleFreq_ != 0 && numChans_ != 0; }
  // Media type Audio and the codec type is of that kind; frequency and
  // channels play no part.
  bool IsPcm() const { return mediaType_ == MediaType::Audio && IsPcmAudioCodec(codecType_); }
  bool IsCompressed() const { return mediaType_ == MediaType::Audio && IsCompressedAudioCodec(codecType_); }
  bool IsFloatPcm() const { return mediaType_ == MediaType::Audio && IsFloatPcmAudioCodec(codecType_); }
  bool IsInterleavedPcm() const { return mediaType_ == MediaType::Audio && IsInterleavedPcmAudioCodec(codecType_); }
  bool IsPlanarPcm() const { return mediaType_ == MediaType::Audio && IsPlanarPcmAudioCodec(codecType_); }

  const PcmSampleInfo& GetSampleInfo() const { return GetPcmSampleInfo(codecType_); }
  // Bytes per sample x channels; 0 for coded types.
  uint32_t GetFrameBytes() const { return uint32_t(GetSampleInfo().bytesPerSample) * numChans_; }
  // Bytes of `ms` milliseconds of a PCM format (truncated); 0 for coded types.
  uint64_t GetBytesForDurationMs(uint64_t ms) const;
  // `bytes` modulo the frame size; 0 when the format has no frame size.
  uint64_t GetPartialFrameBytes(uint64_t bytes) const;

  // "PCM 16bit fixed LSB-first interleaved 48000Hz stereo", or the codec name
  // and a blank for coded types, then ": " and the parameters' text when
  // they have one. Empty for an invalid codec type.
  std::wstring ToString() const;

  // "CodecType", "SampleFreq", "NumChans" and, with parameters, "CodecPars".
  void ToJson(JSON::Value& object) const override;
  // Missing or mistyped members read as 0; false only when the parameters
  // reject their "CodecPars" object. Raises the JSON access error when
  // `object` is not an object (after setting the defaults).
  bool FromJson(const JSON::Value& object) override;

 private:
  AudioCodecType codecType_ = AudioCodecType::Undefined;
  uint32_t sampleFreq_ = 0;
  uint32_t numChans_ = 0;
  std::shared_ptr<CodecParameters> codecPars_;
};

}  // namespace media
