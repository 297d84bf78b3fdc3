#pragma once
// The per-stream channels of a media file. A channel is a small media source
// of its own: asked for data, it reads the next raw buffer of its stream
// from the file's kind and tags it with the stream id. Setting the stream up
// builds a processing chain on top of the channel (decoder, channel mixers,
// resampler, converter and a preroller right above the decoder, or above the
// channel when there is none); the file then pulls from the chain's head.
// The channel also keeps the stream's formats, lengths and positions that
// the file reports.
//
//   auto channel = std::make_shared<media::_MediaFile_AudioChannel_Impl>(&reader, 0);
//   channel->ResetAll();
//   channel->SetOriginFormat(format);  channel->SetSourceFormat(format);
//   channel->SetStreamingFormat(pcm16Mono);  channel->SetStreamId(id);
//   if (channel->BuildChain()) media::MediaBuffer b = channel->PullFromChain();
//
// Life cycle: the chain holds the channel (its first source) and the channel
// holds the chain's head, a cycle: the owner runs ResetAll (or
// ResetStreaming) before it lets a channel go. A failed BuildChain leaves the
// chain as it was; chain building logs nothing.
//
// Thread affinity: none; a file and its channels are used by one thread at a
// time.

#include <cstdint>
#include <memory>

#include "media/MediaInterfaces.h"
#include "media/SampleCounter.h"
#include "media/nodes/Prerollers.h"
#include "media/video/VideoFormat.h"

namespace media {

// What a channel reads its raw data from: the kind of the media file that
// owns it (a WAVE or MPEG reader). Each call hands out the next raw buffer
// of the stream with that index in its list, null when there is none now.
class IMediaFileStreamReader {
 public:
  virtual ~IMediaFileStreamReader() = default;
  virtual AudioBufferPtr ReadAudio(uint64_t index) = 0;
  virtual VideoBufferPtr ReadVideo(uint64_t index) = 0;
};

class _MediaFile_AudioChannel_Impl : public IMediaSource,
                                     public std::enable_shared_from_this<_MediaFile_AudioChannel_Impl> {
 public:
  // `file` is not owned and outlives the channel; null reads nothing.
  _MediaFile_AudioChannel_Impl(IMediaFileStreamReader* file, uint64_t index) : file_(file), index_(index) {}

  // --- media source ------------------------------------------------------------
  // The file's next raw buffer of this stream, tagged with the stream id.
  MediaBuffer GetMediaData() override;
  // The streaming format's codec type (0 without one); changes nothing.
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override;
  VideoCodecType SetVideoType(VideoCodecType, const MediaStreamDescPtr&) override { return VideoCodecType::Undefined; }
  // For this channel's stream: the buffer length becomes `frames` (0 or
  // less: the file's default) and is answered; another stream gets 0.
  int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) override;

  // --- used by the file ------------------------------------------------------------
  // The chain head's next buffer (empty without a chain); its audio's end
  // becomes the pulled end.
  MediaBuffer PullFromChain();
  // ResetPosition on every processor from the head down to the channel.
  void Flush();
  // Everything back to the made state (the file and the index stay).
  void ResetAll();
  // The streaming set-up only; origin and source stay.
  void ResetStreaming();
  // A chain from the source to the streaming format, with a preroller when
  // the origin format is valid; false (the old chain kept) when it cannot be
  // built or origin format, streaming format or stream id is missing.
  bool BuildChain();

  uint64_t GetIndex() const { return index_; }
  const std::shared_ptr<AudioFormat>& GetOriginFormat() const { return originFormat_; }
  void SetOriginFormat(std::shared_ptr<AudioFormat> format) { originFormat_ = std::move(format); }
  const std::shared_ptr<AudioFormat>& GetSourceFormat() const { return sourceFormat_; }
  void SetSourceFormat(std::shared_ptr<AudioFormat> format) { sourceFormat_ = std::move(format); }
  const std::shared_ptr<AudioFormat>& GetStreamingFormat() const { return streamingFormat_; }
  void SetStreamingFormat(std::shared_ptr<AudioFormat> format) { streamingFormat_ = std::move(format); }
  SampleCounter& OriginReadPosition() { return originReadPosition_; }
  SampleCounter& OriginLength() { return originLength_; }
  SampleCounter& StreamingPosition() { return streamingPosition_; }
  SampleCounter& StreamingLength() { return streamingLength_; }
  SampleCounter& PulledEnd() { return pulledEnd_; }
  const std::shared_ptr<IMediaSource>& GetChainHead() const { return chainHead_; }
  const std::shared_ptr<AudioPcmPreroller>& GetPreroller() const { return preroller_; }
  // Frames a kind reads at a time for this stream; 0 = the file's default.
  uint64_t GetBufferLength() const { return bufferLength_; }
  void SetBufferLengthValue(uint64_t frames) { bufferLength_ = frames; }
  const MediaStreamDescPtr& GetStreamId() const { return streamId_; }
  void SetStreamId(MediaStreamDescPtr stream) { streamId_ = std::move(stream); }

 private:
  std::shared_ptr<AudioFormat> originFormat_;
  SampleCounter originReadPosition_;
  SampleCounter originLength_;
  std::shared_ptr<AudioFormat> sourceFormat_;
  std::shared_ptr<AudioFormat> streamingFormat_;
  SampleCounter streamingPosition_;
  SampleCounter streamingLength_;
  SampleCounter pulledEnd_;
  std::shared_ptr<IMediaSource> chainHead_;
  std::shared_ptr<AudioPcmPreroller> preroller_;
  uint64_t bufferLength_ = 0;
  MediaStreamDescPtr streamId_;
  IMediaFileStreamReader* file_;
  uint64_t index_;
};

class _MediaFile_VideoChannel_Impl : public IMediaSource,
                                     public std::enable_shared_from_this<_MediaFile_VideoChannel_Impl> {
 public:
  _MediaFile_VideoChannel_Impl(IMediaFileStreamReader* file, uint64_t index) : file_(file), index_(index) {}

  MediaBuffer GetMediaData() override;
  AudioCodecType SetAudioType(AudioCodecType, const MediaStreamDescPtr&) override { return AudioCodecType::Undefined; }
  VideoCodecType SetVideoType(VideoCodecType type, const MediaStreamDescPtr& stream) override;
  int64_t SetBufferLength(int64_t, const MediaStreamDescPtr&) override { return 0; }

  MediaBuffer PullFromChain();
  void Flush();
  void ResetAll();
  void ResetStreaming();
  // The chain is the channel itself under a video preroller; it is built only
  // for the source's codec type and frame period.
  bool BuildChain();

  uint64_t GetIndex() const { return index_; }
  const std::shared_ptr<VideoFormat>& GetOriginFormat() const { return originFormat_; }
  void SetOriginFormat(std::shared_ptr<VideoFormat> format) { originFormat_ = std::move(format); }
  const std::shared_ptr<VideoFormat>& GetSourceFormat() const { return sourceFormat_; }
  void SetSourceFormat(std::shared_ptr<VideoFormat> format) { sourceFormat_ = std::move(format); }
  const std::shared_ptr<VideoFormat>& GetStreamingFormat() const { return streamingFormat_; }
  void SetStreamingFormat(std::shared_ptr<VideoFormat> format) { streamingFormat_ = std::move(format); }
  MediaTime& OriginReadPosition() { return originReadPosition_; }
  MediaTime& OriginLength() { return originLength_; }
  MediaTime& StreamingPosition() { return streamingPosition_; }
  MediaTime& StreamingLength() { return streamingLength_; }
  MediaTime& PulledEnd() { return pulledEnd_; }
  const std::shared_ptr<IMediaSource>& GetChainHead() const { return chainHead_; }
  const std::shared_ptr<VideoPreroller>& GetPreroller() const { return preroller_; }
  const MediaStreamDescPtr& GetStreamId() const { return streamId_; }
  void SetStreamId(MediaStreamDescPtr stream) { streamId_ = std::move(stream); }

 private:
  std::shared_ptr<VideoFormat> originFormat_;
  MediaTime originReadPosition_;
  MediaTime originLength_;
  std::shared_ptr<VideoFormat> sourceFormat_;
  std::shared_ptr<VideoFormat> streamingFormat_;
  MediaTime streamingPosition_;
  MediaTime streamingLength_;
  MediaTime pulledEnd_;
  std::shared_ptr<IMediaSource> chainHead_;
  std::shared_ptr<VideoPreroller> preroller_;
  MediaStreamDescPtr streamId_;
  IMediaFileStreamReader* file_;
  uint64_t index_;
};

}  // namespace media
