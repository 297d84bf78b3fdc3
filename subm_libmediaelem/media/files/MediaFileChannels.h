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
  // Whether the last ReadAudio of that stream found no more data in the file
  // (the end of the stream, not a read held back). Kinds that cannot tell
  // answer false.
  virtual bool IsAudioAtEnd(uint64_t) { return false; }
};

namespace impl {
// ResetPosition on each processor from `head` down to the first element
// that is no processor.
void FlushChain(const std::shared_ptr<IMediaSource>& head);
// Puts `preroller` right above the first element below `head` that is a
// decoder or no processor at all, gives it the stream; the new head.
std::shared_ptr<IMediaSource> InsertPreroller(const std::shared_ptr<IMediaSource>& head,
                                              const std::shared_ptr<IMediaProcessor>& preroller,
                                              const MediaStreamDescPtr& stream, MediaType kind);
}  // namespace impl

// What the audio and video channels share: formats, lengths and positions
// in the stream's own time (`Time`), the chain, the preroller and the id.
template <class Format, class Time, class Preroller>
class MediaFileChannelBase : public IMediaSource {
 public:
  MediaFileChannelBase(IMediaFileStreamReader* file, uint64_t index) : file_(file), index_(index) {}

  // ResetPosition on every processor from the head down to the channel.
  void Flush() { impl::FlushChain(chainHead_); }
  // Everything back to the made state (the file and the index stay).
  void ResetAll() {
    originFormat_.reset();
    originReadPosition_.Clear();
    originLength_.Clear();
    sourceFormat_.reset();
    ResetStreaming();
  }
  // The streaming set-up only; origin and source stay.
  void ResetStreaming() {
    chainHead_.reset();
    preroller_.reset();
    streamingFormat_.reset();
    streamingPosition_.Clear();
    streamingLength_.Clear();
    pulledEnd_.Clear();
    streamId_.reset();
  }

  uint64_t GetIndex() const { return index_; }
  const std::shared_ptr<Format>& GetOriginFormat() const { return originFormat_; }
  void SetOriginFormat(std::shared_ptr<Format> format) { originFormat_ = std::move(format); }
  const std::shared_ptr<Format>& GetSourceFormat() const { return sourceFormat_; }
  void SetSourceFormat(std::shared_ptr<Format> format) { sourceFormat_ = std::move(format); }
  const std::shared_ptr<Format>& GetStreamingFormat() const { return streamingFormat_; }
  void SetStreamingFormat(std::shared_ptr<Format> format) { streamingFormat_ = std::move(format); }
  Time& OriginReadPosition() { return originReadPosition_; }
  Time& OriginLength() { return originLength_; }
  Time& StreamingPosition() { return streamingPosition_; }
  Time& StreamingLength() { return streamingLength_; }
  Time& PulledEnd() { return pulledEnd_; }
  const std::shared_ptr<IMediaSource>& GetChainHead() const { return chainHead_; }
  const std::shared_ptr<Preroller>& GetPreroller() const { return preroller_; }
  const MediaStreamDescPtr& GetStreamId() const { return streamId_; }
  void SetStreamId(MediaStreamDescPtr stream) { streamId_ = std::move(stream); }

 protected:
  // Whether origin format, streaming format and stream id are there.
  bool CanBuildChain() const { return originFormat_ && streamingFormat_ && !IsStreamDescEmpty(streamId_); }
  // Takes a chain built for this channel and, when the origin format is
  // valid, a new preroller from `makePreroller`; false (the old chain kept)
  // for no chain.
  bool TakeChain(std::shared_ptr<IMediaSource> chain, std::shared_ptr<Preroller> (*makePreroller)(), MediaType kind) {
    if (!chain) return false;
    chainHead_ = std::move(chain);
    preroller_.reset();
    if (originFormat_->IsValid()) {
      preroller_ = makePreroller();
      chainHead_ = impl::InsertPreroller(chainHead_, preroller_, streamId_, kind);
    }
    return true;
  }

  std::shared_ptr<Format> originFormat_;
  Time originReadPosition_;
  Time originLength_;
  std::shared_ptr<Format> sourceFormat_;
  std::shared_ptr<Format> streamingFormat_;
  Time streamingPosition_;
  Time streamingLength_;
  Time pulledEnd_;
  std::shared_ptr<IMediaSource> chainHead_;
  std::shared_ptr<Preroller> preroller_;
  MediaStreamDescPtr streamId_;
  IMediaFileStreamReader* file_;
  uint64_t index_;
};

class _MediaFile_AudioChannel_Impl : public MediaFileChannelBase<AudioFormat, SampleCounter, AudioPcmPreroller>,
                                     public std::enable_shared_from_this<_MediaFile_AudioChannel_Impl> {
 public:
  // `file` is not owned and outlives the channel; null reads nothing.
  _MediaFile_AudioChannel_Impl(IMediaFileStreamReader* file, uint64_t index) : MediaFileChannelBase(file, index) {}

  // --- media source ------------------------------------------------------------
  // The file's next raw buffer of this stream, tagged with the stream id.
  MediaBuffer GetMediaData() override;
  // The streaming format's codec type (0 without one); changes nothing.
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override;
  VideoCodecType SetVideoType(VideoCodecType, const MediaStreamDescPtr&) override { return VideoCodecType::Undefined; }
  // For this channel's stream: the buffer length becomes `frames` (0 or
  // less: the file's default) and is answered; another stream gets 0.
  int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) override;
  // The file's answer for this stream: its last read found no more data.
  bool IsEndOfStream() override { return file_ != nullptr && file_->IsAudioAtEnd(index_); }

  // --- used by the file ------------------------------------------------------------
  // The chain head's next buffer (empty without a chain); its audio's end
  // becomes the pulled end.
  MediaBuffer PullFromChain();
  // A chain from the source to the streaming format, with a preroller when
  // the origin format is valid; false (the old chain kept) when it cannot be
  // built or origin format, streaming format or stream id is missing.
  bool BuildChain();

  // Frames a kind reads at a time for this stream; 0 = the file's default.
  uint64_t GetBufferLength() const { return bufferLength_; }
  void SetBufferLengthValue(uint64_t frames) { bufferLength_ = frames; }

 private:
  uint64_t bufferLength_ = 0;
};

class _MediaFile_VideoChannel_Impl : public MediaFileChannelBase<VideoFormat, MediaTime, VideoPreroller>,
                                     public std::enable_shared_from_this<_MediaFile_VideoChannel_Impl> {
 public:
  _MediaFile_VideoChannel_Impl(IMediaFileStreamReader* file, uint64_t index) : MediaFileChannelBase(file, index) {}

  MediaBuffer GetMediaData() override;
  AudioCodecType SetAudioType(AudioCodecType, const MediaStreamDescPtr&) override { return AudioCodecType::Undefined; }
  VideoCodecType SetVideoType(VideoCodecType type, const MediaStreamDescPtr& stream) override;
  int64_t SetBufferLength(int64_t, const MediaStreamDescPtr&) override { return 0; }

  MediaBuffer PullFromChain();
  // The chain is the channel itself under a video preroller; it is built only
  // for the source's codec type and frame period.
  bool BuildChain();
};

}  // namespace media
