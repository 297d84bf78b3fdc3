#pragma once
// The encoder node: turns PCM buffers into buffers of coded frames of the
// format it was opened with. AudioEncoderBase holds the chain logic (stream
// matching, the choice of the type handed to the codec, conversion,
// queueing); AudioEncoderMpeg1 supplies the MPEG steps over MPEG::Encoder
// (Layer II for MP2, Layer III for MP3, constant bit rate).
//
//   auto node = media::CreateAudioEncoderMpeg1();
//   node->SetAudioType(media::AudioCodecType::PCM16Fixed, stream);
//   node->SetOutputFormat(mp3Format);   // rate, channels, Mp3 parameters
//   node->SetSource(pcm);
//   media::MediaBuffer frames = node->GetMediaData();
//
// Each output buffer holds one codec frame's worth of output (empty output
// is not delivered), time-stamped 0, samples per frame, twice that, ...
// A pulled buffer the node cannot use (no PCM audio, no stream, another
// stream) is passed on unchanged; PCM of another channel count than the
// format's is dropped (the empty buffer). An encoding failure drops the
// output being built and skips the rest of that input buffer. Nothing is
// logged.
//
// Thread affinity: none; the chain is pulled by one thread at a time.

#include <cstdint>
#include <deque>
#include <memory>

#include "media/MediaInterfaces.h"
#include "media/mpeg/MpegEncoder.h"

namespace media {

class AudioEncoderBase : public IAudioStreamEncoder {
 public:
  MediaBuffer GetMediaData() override;
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override;
  VideoCodecType SetVideoType(VideoCodecType, const MediaStreamDescPtr&) override { return VideoCodecType::Undefined; }
  int64_t SetBufferLength(int64_t, const MediaStreamDescPtr&) override { return 0; }
  void Reset() override;
  void ResetPosition() override;
  bool SetOutputFormat(const std::shared_ptr<AudioFormat>& format) override;
  std::shared_ptr<AudioFormat> GetOutputFormat() override { return outputFormat_; }
  void SetSource(std::shared_ptr<IMediaSource> source) override;
  std::shared_ptr<IMediaSource> GetSource() override { return source_; }
  void SetStream(const MediaStreamDescPtr& stream, MediaType kind) override;

  // The type handed to the codec for the input type `input` (0: none
  // announced), from `supported` (ends with 0).
  static AudioCodecType ChooseEncodeType(AudioCodecType input, const AudioCodecType* supported);

 protected:
  virtual void CloseEncoder() = 0;
  virtual bool OpenEncoder(const AudioFormat& format) = 0;
  virtual void ReopenEncoder() = 0;
  virtual const AudioCodecType* GetSupportedTypes() const = 0;
  // Encodes from `startFrame` on; the frames consumed.
  virtual uint64_t EncodeFrom(const AudioBuffer& audio, uint64_t startFrame) = 0;
  // The next finished output buffer, or null.
  virtual AudioBufferPtr TakeOutput() = 0;

  AudioCodecType encodeType_ = AudioCodecType::Undefined;
  std::shared_ptr<AudioFormat> outputFormat_;
  uint64_t position_ = 0;

 private:
  std::shared_ptr<IMediaSource> source_;
  AudioCodecType inputType_ = AudioCodecType::Undefined;
  ServedStream stream_;
  AudioBufferPtr conversionBuffer_;
  std::deque<AudioBufferPtr> outputQueue_;
};

class AudioEncoderMpeg1 : public AudioEncoderBase {
 protected:
  void CloseEncoder() override;
  bool OpenEncoder(const AudioFormat& format) override;
  void ReopenEncoder() override;
  const AudioCodecType* GetSupportedTypes() const override;
  uint64_t EncodeFrom(const AudioBuffer& audio, uint64_t startFrame) override;
  AudioBufferPtr TakeOutput() override;

 private:
  std::unique_ptr<MPEG::Encoder> encoder_;
  uint64_t frameSamples_ = 0;
  AudioBufferPtr pendingOutput_;
};

// A new MPEG encoder node, reset (closed until SetOutputFormat).
std::shared_ptr<AudioEncoderMpeg1> CreateAudioEncoderMpeg1();

}  // namespace media
