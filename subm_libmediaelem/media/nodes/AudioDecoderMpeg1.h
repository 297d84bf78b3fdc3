#pragma once
// The decoder node: turns buffers of coded audio bytes into PCM blocks of a
// fixed number of frames (4608 unless set) in a requested sample type.
// AudioDecoderBase holds the chain logic (stream matching, the choice of the
// type the codec writes, blocking, conversion); AudioDecoderMpeg1 supplies
// the MPEG decoding steps over MPEG::Decoder.
//
//   auto node = media::CreateAudioDecoderMpeg1();
//   node->SetStream(stream, media::MediaType::Audio);
//   node->SetAudioType(media::AudioCodecType::PCM64Float, stream);
//   node->SetSource(file);
//   media::MediaBuffer block = node->GetMediaData();
//
// The first accepted input buffer after a reset fixes the rate and channel
// count; blocks are delivered when full, time-stamped from the first input
// buffer on, each where the previous ended. A pulled buffer the node cannot
// use (no audio, another stream, no format) is passed on unchanged; so is
// the source's empty buffer when it runs dry within a block (the decoded
// frames wait for the next call). When the source tells that its stream
// has ended (IsEndOfStream), the frames decoded so far go out as a shorter
// last block, so that the end of a file is not lost. Nothing is logged.
//
// Thread affinity: none; the chain is pulled by one thread at a time.

#include <cstdint>
#include <memory>

#include "media/MediaInterfaces.h"
#include "media/mpeg/MpegDecoder.h"

namespace media {

class AudioDecoderBase : public IAudioStreamDecoder {
 public:
  MediaBuffer GetMediaData() override;
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override;
  VideoCodecType SetVideoType(VideoCodecType, const MediaStreamDescPtr&) override { return VideoCodecType::Undefined; }
  // 0 or less only asks: a zero length would deliver empty blocks for ever.
  int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) override;
  void Reset() override;
  void ResetPosition() override;
  bool SetInputFormat(const std::shared_ptr<AudioFormat>&) override { return true; }
  void SetSource(std::shared_ptr<IMediaSource> source) override;
  std::shared_ptr<IMediaSource> GetSource() override { return source_; }
  void SetStream(const MediaStreamDescPtr& stream, MediaType kind) override;
  // The last GetMediaData found the source ended with nothing left to hand
  // out.
  bool IsEndOfStream() override { return ended_; }

  // The type the codec writes for a requested PCM type, from `supported`
  // (ends with 0).
  static AudioCodecType ChooseDecodeType(AudioCodecType requested, const AudioCodecType* supported);

 protected:
  virtual void ResetDecoder() = 0;
  virtual const AudioCodecType* GetSupportedTypes() const = 0;
  virtual void FeedInput(const AudioBuffer& audio) = 0;
  // Decodes up to `count` frames into `block` from frame `offset` on, in
  // `type`; the frames written. Throws std::exception for a type it cannot
  // write.
  virtual int64_t DecodeBlock(AudioBuffer& block, int64_t offset, int64_t count, AudioCodecType type) = 0;

 private:
  MediaBuffer DeliverBlock();

  std::shared_ptr<IMediaSource> source_;
  AudioCodecType decodeType_ = AudioCodecType::PCM32Float;
  AudioCodecType outputType_ = AudioCodecType::PCM32Float;
  std::shared_ptr<AudioFormat> decodeFormat_;
  std::shared_ptr<AudioFormat> outputFormat_;
  int64_t blockFrames_ = 4608;
  AudioBufferPtr block_;
  int64_t blockFilled_ = 0;
  uint64_t nextTimestamp_ = 0;
  bool ended_ = false;
  ServedStream stream_;
};

class AudioDecoderMpeg1 : public AudioDecoderBase {
 public:
  AudioDecoderMpeg1() : decoder_(MPEG::Decoder::Create()) {}

 protected:
  void ResetDecoder() override;
  const AudioCodecType* GetSupportedTypes() const override;
  void FeedInput(const AudioBuffer& audio) override;
  int64_t DecodeBlock(AudioBuffer& block, int64_t offset, int64_t count, AudioCodecType type) override;

 private:
  std::unique_ptr<MPEG::Decoder> decoder_;
};

// A new MPEG decoder node, reset.
std::shared_ptr<AudioDecoderMpeg1> CreateAudioDecoderMpeg1();

}  // namespace media
