#pragma once
// The interfaces of the media-node pull chains. A media file (or one of its
// channels) is the source at the head, processors follow (decoder,
// copy-convert, resampler, channel mixer, encoder, prerollers), and the
// consumer at the tail pulls one MediaBuffer at a time; each node pulls from
// the node before it.
//
// Every interface derives virtually from IMediaIfaceBase, so an object with
// several of them has one base part, and any of its interface pointers finds
// the others through the queries. The base answers null to every query; an
// interface answers the query of its own kind (and of its bases). The 32
// query slots keep fixed places: the unanswered ones stand as placeholders.
//
// A chain is built from the source towards the consumer: each processor gets
// SetStream (kind Audio), SetAudioType with the wanted output (0 means it
// cannot serve, and the chain is not built) and its own settings; then each
// is connected to the node before it with SetSource. Nodes are held through
// std::shared_ptr<IMediaSource>; each keeps its upstream source alive, and
// Reset releases it.
//
// Thread affinity: none imposed; a chain is built and pulled by one thread
// at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "media/AudioCodecType.h"
#include "media/MediaBuffer.h"
#include "media/MediaStreamDesc.h"
#include "media/SampleCounter.h"
#include "media/video/VideoTypes.h"

namespace media {

class MediaMetadata;
class IMediaSource;
class IMediaConnPoint;
class IPositionable;
class IPositionableMediaSource;
class IMediaFile;
class IMediaProcessor;
class IAudioStreamDecoder;
class IAudioStreamEncoder;
class IVideoPrerollProcessor;
class IAudioStreamResampler;
class IAudioStreamChannelMixer;

class IMediaIfaceBase {
 public:
  virtual ~IMediaIfaceBase() = default;

  virtual IMediaSource* GetMediaSource() { return nullptr; }
  virtual IMediaConnPoint* GetMediaConnPoint() { return nullptr; }
  virtual void* _ReservedQuery3() { return nullptr; }
  virtual void* _ReservedQuery4() { return nullptr; }
  virtual IPositionable* GetPositionable() { return nullptr; }
  virtual IPositionableMediaSource* GetPositionableMediaSource() { return nullptr; }
  virtual IMediaFile* GetMediaFile() { return nullptr; }
  virtual IMediaProcessor* GetMediaProcessor() { return nullptr; }
  virtual void* _ReservedQuery9() { return nullptr; }
  virtual IAudioStreamDecoder* GetAudioStreamDecoder() { return nullptr; }
  virtual void* _ReservedQuery11() { return nullptr; }
  virtual IAudioStreamEncoder* GetAudioStreamEncoder() { return nullptr; }
  virtual void* _ReservedQuery13() { return nullptr; }
  virtual void* _ReservedQuery14() { return nullptr; }
  virtual IVideoPrerollProcessor* GetVideoPrerollProcessor() { return nullptr; }
  virtual void* _ReservedQuery16() { return nullptr; }
  virtual void* _ReservedQuery17() { return nullptr; }
  virtual void* _ReservedQuery18() { return nullptr; }
  virtual void* _ReservedQuery19() { return nullptr; }
  virtual void* _ReservedQuery20() { return nullptr; }
  virtual void* _ReservedQuery21() { return nullptr; }
  virtual void* _ReservedQuery22() { return nullptr; }
  virtual void* _ReservedQuery23() { return nullptr; }
  virtual void* _ReservedQuery24() { return nullptr; }
  virtual IAudioStreamResampler* GetAudioStreamResampler() { return nullptr; }
  virtual IAudioStreamChannelMixer* GetAudioStreamChannelMixer() { return nullptr; }
  virtual void* _ReservedQuery27() { return nullptr; }
  virtual void* _ReservedQuery28() { return nullptr; }
  virtual void* _ReservedQuery29() { return nullptr; }
  virtual void* _ReservedQuery30() { return nullptr; }
  virtual void* _ReservedQuery31() { return nullptr; }
  virtual void* _ReservedQuery32() { return nullptr; }
};

// Something that delivers buffers.
class IMediaSource : public virtual IMediaIfaceBase {
 public:
  IMediaSource* GetMediaSource() override { return this; }

  // The next buffer; the default MediaBuffer when nothing is available now.
  virtual MediaBuffer GetMediaData() = 0;
  // Asks for `type` on `stream` (0 only asks); answers the type that will
  // be delivered, 0 when the node cannot deliver that stream or type.
  virtual AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) = 0;
  // The same for video; audio-only nodes answer 0.
  virtual VideoCodecType SetVideoType(VideoCodecType type, const MediaStreamDescPtr& stream) = 0;
  // Asks for buffers of `frames` sample frames (0 or less only asks);
  // answers the length in force.
  virtual int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) = 0;
  // Whether the stream has ended: the empty buffer GetMediaData last gave
  // means that nothing more will come, not only that nothing is there now.
  // A node that holds data back until it has enough (a decoder filling its
  // block, a resampler) hands it out when its source ends; a node that holds
  // nothing back answers as its source does. Sources that cannot tell
  // answer false.
  virtual bool IsEndOfStream() { return false; }
};

// Something that can be connected to a source.
class IMediaConnPoint : public virtual IMediaIfaceBase {
 public:
  IMediaConnPoint* GetMediaConnPoint() override { return this; }

  // Replaces the upstream source (the same one again changes nothing).
  virtual void SetSource(std::shared_ptr<IMediaSource> source) = 0;
  virtual std::shared_ptr<IMediaSource> GetSource() = 0;
  // The stream of the source this node serves; kept only when `kind` is the
  // node's own media type.
  virtual void SetStream(const MediaStreamDescPtr& stream, MediaType kind) = 0;
};

class IMediaProcessor : public IMediaSource, public IMediaConnPoint {
 public:
  IMediaSource* GetMediaSource() override { return this; }
  IMediaConnPoint* GetMediaConnPoint() override { return this; }
  IMediaProcessor* GetMediaProcessor() override { return this; }

  // Disconnects the source and returns every setting to its first value.
  virtual void Reset() = 0;
  // Forgets the running position and partly filled data; the next buffer
  // starts a new run.
  virtual void ResetPosition() = 0;
};

// The node kinds; their own operations are declared with the nodes.

// Passes a stream on from a start position: what lies before it is dropped
// (audio buffers that straddle it are cut).
class IAudioPcmPrerollProcessor : public IMediaProcessor {
 public:
  // ResetPosition, then buffers of the served stream start at `position`
  // (a time-stamp count in the buffers' own base).
  virtual void SetPrerollPosition(int64_t position) = 0;
};

class IVideoPrerollProcessor : public IMediaProcessor {
 public:
  IVideoPrerollProcessor* GetVideoPrerollProcessor() override { return this; }

  // As the audio preroller's, in time-stamp values of the video base.
  virtual void SetPrerollPosition(int64_t position) = 0;
};

class IAudioStreamDecoder : public IMediaProcessor {
 public:
  IAudioStreamDecoder* GetAudioStreamDecoder() override { return this; }

  // The coded format of the input; the MPEG decoder takes any.
  virtual bool SetInputFormat(const std::shared_ptr<AudioFormat>& format) = 0;
};

class IAudioStreamEncoder : public IMediaProcessor {
 public:
  IAudioStreamEncoder* GetAudioStreamEncoder() override { return this; }

  // Opens the encoder for the coded `format`; false when it cannot.
  virtual bool SetOutputFormat(const std::shared_ptr<AudioFormat>& format) = 0;
  virtual std::shared_ptr<AudioFormat> GetOutputFormat() = 0;
};

class IAudioStreamResampler : public IMediaProcessor {
 public:
  IAudioStreamResampler* GetAudioStreamResampler() override { return this; }

  // False, nothing changed, when any of the three is 0.
  virtual bool SetRates(uint32_t channels, uint32_t inputRate, uint32_t outputRate) = 0;
};

class IAudioStreamChannelMixer : public IMediaProcessor {
 public:
  IAudioStreamChannelMixer* GetAudioStreamChannelMixer() override { return this; }

  // Each value that is not 0 replaces the stored one; true when an output
  // channel count is set.
  virtual bool SetChannels(uint32_t inputChannels, uint32_t outputChannels, uint32_t sampleRate) = 0;
  // A new buffer of the output format holding `input` remixed.
  virtual AudioBufferPtr Mix(const AudioBuffer& input) = 0;
};

// Something that can be moved to a position (a media file).
class IPositionable : public virtual IMediaIfaceBase {
 public:
  IPositionable* GetPositionable() override { return this; }

  virtual bool SetVideoPosition(const MediaTime& position) = 0;
  virtual bool SetAudioPosition(const SampleCounter& position) = 0;
  virtual bool SetTimePosition(double seconds) = 0;
  // Seconds; negative when nothing has a length.
  virtual double GetDuration() = 0;
};

class IPositionableMediaSource : public IMediaSource, public IPositionable {
 public:
  IMediaSource* GetMediaSource() override { return this; }
  IPositionable* GetPositionable() override { return this; }
  IPositionableMediaSource* GetPositionableMediaSource() override { return this; }
};

// A media file: its streams, their set-up for streaming and their lengths
// and positions. Stream indexes count per media type.
class IMediaFile : public IPositionableMediaSource {
 public:
  IMediaFile* GetMediaFile() override { return this; }

  virtual const std::wstring& GetFilePath() const = 0;
  virtual uint64_t GetFileSize() const = 0;
  // The last write as a 64-bit file time (100 ns since 1601).
  virtual uint64_t GetFileTime() const = 0;
  virtual std::shared_ptr<MediaMetadata> GetMetadata() = 0;
  virtual uint64_t GetStreamCount(MediaType type) = 0;
  virtual std::shared_ptr<AudioFormat> GetAudioStreamFormat(uint64_t index) = 0;
  virtual std::shared_ptr<VideoFormat> GetVideoStreamFormat(uint64_t index) = 0;
  // Streams the stream in `format` (PCM only for audio) under the stream id
  // named `id`; false leaves it not set up.
  virtual bool SetupAudioStream(uint64_t index, const std::shared_ptr<AudioFormat>& format, const std::wstring& id) = 0;
  virtual bool SetupVideoStream(uint64_t index, const std::shared_ptr<VideoFormat>& format, const std::wstring& id) = 0;
  virtual std::shared_ptr<AudioFormat> GetAudioStreamingFormat(uint64_t index) = 0;
  virtual std::shared_ptr<VideoFormat> GetVideoStreamingFormat(uint64_t index) = 0;
  virtual SampleCounter GetAudioStreamLength(uint64_t index) = 0;
  virtual MediaTime GetVideoStreamLength(uint64_t index) = 0;
  virtual SampleCounter GetAudioStreamingLength(uint64_t index) = 0;
  virtual MediaTime GetVideoStreamingLength(uint64_t index) = 0;
  virtual SampleCounter GetAudioStreamPosition(uint64_t index) = 0;
  virtual MediaTime GetVideoStreamPosition(uint64_t index) = 0;
  // Seconds: the end of the last buffer handed out.
  virtual double GetPosition() = 0;
  virtual void SetDefaultBufferLength(uint64_t frames) = 0;
};

}  // namespace media
