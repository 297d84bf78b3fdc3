#pragma once
// The media-node that converts the audio of one stream to another PCM sample
// type or layout (32-bit float interleaved unless told otherwise); the last
// step of a file channel's chain when the processors before it deliver
// another type than the one streamed.
//
//   auto convert = media::CreateCopyConvertMediaProcessor();
//   convert->SetStream(stream, media::MediaType::Audio);
//   convert->SetAudioType(media::AudioCodecType::PCM16Fixed, stream);
//   convert->SetSource(resampler);
//
// The output format is made from the first buffer after a type change or a
// Reset (its rate and channel count) and then kept. Buffers of other streams
// and buffers without audio or without a format pass unchanged; input of the
// stream that no longer fits the output format (another rate or channel
// count, or coded data) is dropped: the pull answers the empty media buffer.
// Each converted buffer is new and keeps the input's time stamp.
//
// Thread affinity: none; the chain is pulled by one thread at a time.

#include <memory>

#include "media/MediaInterfaces.h"

namespace media {

class CopyConvertMediaProcessor : public IMediaProcessor {
 public:
  MediaBuffer GetMediaData() override;
  // A PCM type for an accepted stream becomes the output type (answered);
  // 0 only asks: the output type for the node's own stream. Else 0.
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override;
  VideoCodecType SetVideoType(VideoCodecType, const MediaStreamDescPtr&) override { return VideoCodecType::Undefined; }
  int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) override {
    return source_ ? source_->SetBufferLength(frames, stream) : 0;
  }
  void SetSource(std::shared_ptr<IMediaSource> source) override { source_ = std::move(source); }
  std::shared_ptr<IMediaSource> GetSource() override { return source_; }
  // The source's answer: the node holds nothing back.
  bool IsEndOfStream() override { return source_ && source_->IsEndOfStream(); }
  void SetStream(const MediaStreamDescPtr& stream, MediaType kind) override {
    if (kind == MediaType::Audio) stream_.Set(stream);
  }
  void Reset() override;
  void ResetPosition() override {}

  // The buffer's stream is not empty and is the node's (a node without a
  // stream adopts a copy of it).
  bool AcceptStream(const MediaStreamDescPtr& stream) { return stream_.Accept(stream); }

 private:
  std::shared_ptr<IMediaSource> source_;
  ServedStream stream_;
  AudioCodecType outputType_ = AudioCodecType::PCM32Float;
  std::shared_ptr<AudioFormat> outputFormat_;
};

// A new unconnected node converting to PCM32Float.
std::shared_ptr<CopyConvertMediaProcessor> CreateCopyConvertMediaProcessor();

}  // namespace media
