#pragma once
// The media-node that changes the sample rate of one audio stream: it pulls
// audio from its source, feeds it to dsp's soxr resampler and hands out the
// result in buffers of a fixed length (1024 frames unless set), time-stamped
// continuously from the first input buffer after each setup.
//
//   auto node = media::CreateAudioStreamResamplerBySoXr();
//   node->SetStream(stream, media::MediaType::Audio);
//   node->SetAudioType(media::AudioCodecType::PCM64Float, stream);
//   node->SetRates(2, 48000, 16000);
//   node->SetSource(decoder);
//   media::MediaBuffer out = node->GetMediaData();
//
// Sample types: the interleaved LSB-first types soxr takes as they are (16
// and 32-bit integer, 32 and 64-bit float); the others answer 0. Input of
// another stream, and input without audio, passes through unchanged. Every
// failure (no source, a setup the resampler refuses, an empty input, input
// whose channel count is not the node's, a failed push) gives the empty media
// buffer and drops the input of that call. When the source tells that its
// stream has ended (IsEndOfStream), the resampler gives out what it still
// holds and the frames left go out as a shorter last buffer, so that the
// output covers the whole input at the new rate; after that the node gives
// nothing until the next setup.
//
// Life cycle: made reset by its factory; every change of rates, type or
// source and every ResetPosition sets the resampler up again at the next
// pull; Reset also replaces the resampler.
//
// Thread affinity: none; the chain is pulled by one thread at a time.

#include <cstdint>
#include <memory>

#include "dsp/AudioResampler.h"
#include "media/MediaInterfaces.h"

namespace media {

class AudioStreamResamplerBySoXr : public IAudioStreamResampler {
 public:
  AudioStreamResamplerBySoXr();

  MediaBuffer GetMediaData() override;
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override;
  VideoCodecType SetVideoType(VideoCodecType, const MediaStreamDescPtr&) override { return VideoCodecType::Undefined; }
  int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) override;
  void SetSource(std::shared_ptr<IMediaSource> source) override;
  std::shared_ptr<IMediaSource> GetSource() override { return source_; }
  void SetStream(const MediaStreamDescPtr& stream, MediaType kind) override;
  void Reset() override;
  void ResetPosition() override;
  bool SetRates(uint32_t channels, uint32_t inputRate, uint32_t outputRate) override;
  // The last GetMediaData found the source ended and nothing left to hand
  // out.
  bool IsEndOfStream() override { return ended_; }

 private:
  bool Setup();
  // Up to `frames` queued frames of the resampler as the next output buffer.
  MediaBuffer Deliver(uint64_t frames);

  std::shared_ptr<IMediaSource> source_;
  uint32_t inputRate_ = 0;
  uint32_t outputRate_ = 0;
  uint32_t channels_ = 0;
  AudioCodecType sampleType_ = AudioCodecType::PCM32Float;
  uint64_t bufferLength_ = 1024;
  std::shared_ptr<AudioFormat> outputFormat_;
  uint64_t outputPosition_ = 0;
  ServedStream stream_;
  std::shared_ptr<dsp::IAudioResampler> resampler_;
  uint32_t sampleBits_ = 0;
  bool sampleFloat_ = false;
  bool needsSetup_ = true;
  // The source's stream has ended and the resampler has given out all it held.
  bool flushed_ = false;
  bool ended_ = false;
};

// A new node, reset.
std::shared_ptr<AudioStreamResamplerBySoXr> CreateAudioStreamResamplerBySoXr();

}  // namespace media
