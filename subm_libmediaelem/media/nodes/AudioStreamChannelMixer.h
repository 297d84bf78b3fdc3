#pragma once
// The media-node that changes the channel count (and with it the sample
// type) of one audio stream: it averages down to mono, copies mono to every
// channel, folds six channels down to stereo (centre, and the two channels
// after it, at 0.707 into both sides; the sixth channel left out, nothing
// scaled down), keeps the first channels of a wider input and fills the
// missing channels of a narrower one with silence. Mixing runs in a float
// type (32-bit for outputs of up to 24 bits, 64-bit above) and the result
// is converted to the output type.
//
//   auto mixer = media::CreateAudioStreamChannelMixer(1);
//   mixer->SetStream(stream, media::MediaType::Audio);
//   mixer->SetAudioType(media::AudioCodecType::PCM64Float, stream);
//   mixer->SetChannels(0, 2, 0);   // input count and rate from the first buffer
//   mixer->SetSource(decoder);
//
// Input of another stream, and input without audio, passes through
// unchanged. Without an output channel count every pull answers the empty
// media buffer and drops its input; so does input whose channel count or
// rate is not the one the node was set up for. The output keeps the input's
// time stamps.
//
// Once running the node allocates nothing per call: its working buffers are
// kept, and its output buffer is filled again when the caller has let go of
// the one it answered last (a caller that keeps it gets a new one).
//
// Thread affinity: none; the chain is pulled by one thread at a time.

#include <cstdint>
#include <memory>

#include "media/MediaInterfaces.h"

namespace media {

// Everything but the mixing step.
class AudioStreamChannelMixerBase : public IAudioStreamChannelMixer {
 public:
  MediaBuffer GetMediaData() override;
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override;
  VideoCodecType SetVideoType(VideoCodecType, const MediaStreamDescPtr&) override { return VideoCodecType::Undefined; }
  int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) override;
  void SetSource(std::shared_ptr<IMediaSource> source) override;
  std::shared_ptr<IMediaSource> GetSource() override { return source_; }
  // The source's answer: the node holds nothing back.
  bool IsEndOfStream() override { return source_ && source_->IsEndOfStream(); }
  void SetStream(const MediaStreamDescPtr& stream, MediaType kind) override;
  void Reset() override;
  void ResetPosition() override {}
  bool SetChannels(uint32_t inputChannels, uint32_t outputChannels, uint32_t sampleRate) override;

 protected:
  bool Setup();

  std::shared_ptr<IMediaSource> source_;
  uint32_t inputChannels_ = 0;
  uint32_t outputChannels_ = 0;
  uint32_t sampleRate_ = 0;
  AudioCodecType workingType_ = AudioCodecType::PCM32Float;
  AudioCodecType outputType_ = AudioCodecType::PCM32Float;
  std::shared_ptr<AudioFormat> workingFormat_;
  std::shared_ptr<AudioFormat> monoFormat_;
  std::shared_ptr<AudioFormat> threeChannelFormat_;
  std::shared_ptr<AudioFormat> outputFormat_;
  ServedStream stream_;
  bool needsSetup_ = true;
};

class AudioStreamChannelMixer : public AudioStreamChannelMixerBase {
 public:
  AudioBufferPtr Mix(const AudioBuffer& input) override;

 private:
  AudioBufferPtr output_;
  // The working buffers of the mono and the 6-to-2 mixes.
  AudioBufferPtr mono_;
  AudioBufferPtr front_;
  AudioBufferPtr rest_;
  AudioBufferPtr centre_;
};

// Kind 1: a new mixer, reset; any other kind: null.
std::shared_ptr<AudioStreamChannelMixer> CreateAudioStreamChannelMixer(int32_t kind);

}  // namespace media
