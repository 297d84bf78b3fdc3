#pragma once
// The prerollers of the media-node chains. A seek lands at or before its
// target (an MPEG file goes back to a frame start and decodes a few frames
// ahead of it); the preroller above the decoder hands on only what lies from
// the target on.
//
//   auto preroller = media::CreateAudioPcmPreroller();
//   preroller->SetStream(stream, media::MediaType::Audio);
//   preroller->SetSource(decoder);
//   preroller->SetPrerollPosition(48000);   // time-stamp count, frames
//
// AudioPcmPreroller drops buffers of its stream that end at or before the
// position and cuts the one that straddles it, so that it starts exactly at
// the position (the cut part goes into a new buffer: the source may still
// hold the one it handed out). VideoPreroller drops video buffers of its
// stream whose time-stamp value lies before the position; it never cuts.
// The position is in the buffers' own time base (sample frames for audio,
// the video time stamp's value for video); NoPrerollPosition drops nothing.
// Buffers of other streams, buffers without the node's media, and buffers
// without a stream pass unchanged. The first stream seen is adopted when
// the node was not given one.
//
// Life cycle: made unconnected by the factories; SetSource and
// SetPrerollPosition arm it, Reset returns it to the made state. A new
// source forgets the position.
//
// Thread affinity: none; the chain is pulled by one thread at a time.

#include <cstdint>
#include <limits>
#include <memory>

#include "media/MediaInterfaces.h"

namespace media {

inline constexpr int64_t NoPrerollPosition = std::numeric_limits<int64_t>::min();

// Source, start position and stream, shared by both prerollers; `Face` is
// the preroll interface the node implements.
template <class Face>
class PrerollerBase : public Face {
 public:
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override {
    return source_ ? source_->SetAudioType(type, stream) : AudioCodecType::Undefined;
  }
  VideoCodecType SetVideoType(VideoCodecType type, const MediaStreamDescPtr& stream) override {
    return source_ ? source_->SetVideoType(type, stream) : VideoCodecType::Undefined;
  }
  int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) override {
    return source_ ? source_->SetBufferLength(frames, stream) : 0;
  }
  void Reset() override {
    source_.reset();
    stream_.reset();
    ResetPosition();
  }
  void ResetPosition() override { position_ = NoPrerollPosition; }
  void SetPrerollPosition(int64_t position) override {
    ResetPosition();
    position_ = position;
  }
  void SetSource(std::shared_ptr<IMediaSource> source) override {
    source_.reset();
    ResetPosition();
    source_ = std::move(source);
  }
  std::shared_ptr<IMediaSource> GetSource() override { return source_; }
  // The source's answer: the node holds nothing back.
  bool IsEndOfStream() override { return source_ && source_->IsEndOfStream(); }
  void SetStream(const MediaStreamDescPtr& stream, MediaType kind) override {
    if (kind == OwnKind()) stream_ = stream;
  }

  int64_t GetPrerollPosition() const { return position_; }

 protected:
  virtual MediaType OwnKind() const = 0;
  // Whether `stream` (not empty) is the node's; an empty description of the
  // node's own adopts a copy of it first.
  bool IsOwnStream(const MediaStreamDescPtr& stream) {
    if (IsStreamDescEmpty(stream_)) stream_ = CloneStreamDesc(stream);
    return StreamDescEquals(stream_, stream);
  }

  std::shared_ptr<IMediaSource> source_;
  int64_t position_ = NoPrerollPosition;
  MediaStreamDescPtr stream_;
};

class AudioPcmPreroller : public PrerollerBase<IAudioPcmPrerollProcessor> {
 public:
  MediaBuffer GetMediaData() override;

 protected:
  MediaType OwnKind() const override { return MediaType::Audio; }
};

class VideoPreroller : public PrerollerBase<IVideoPrerollProcessor> {
 public:
  MediaBuffer GetMediaData() override;

 protected:
  MediaType OwnKind() const override { return MediaType::Video; }
};

// New unconnected nodes with no stream and no position.
std::shared_ptr<AudioPcmPreroller> CreateAudioPcmPreroller();
std::shared_ptr<VideoPreroller> CreateVideoPreroller();

}  // namespace media
