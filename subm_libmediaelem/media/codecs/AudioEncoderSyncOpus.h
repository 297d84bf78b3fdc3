#pragma once
// The Opus encoder of the RTP media path over libopus. One or two channels
// use a single-stream encoder, more a multistream one whose stream layout
// comes from the Opus parameters (a format without one gets one mono stream
// per channel, written into its shared parameters). The sender feeds whole
// frames of 32-bit float or 16-bit PCM (other PCM is converted to float frame
// by frame) and sends every packet that outputCallback receives.
//
// Life cycle: Init creates the libopus encoder (destroying an earlier one),
// Close and Terminate destroy it, Reset and ResetCodecState keep it. A failed
// Init leaves the frame length 0, so that Encode refuses all input.
//
// Failures: Init answers false for a format that is not Opus, parameters that
// are not valid for it (a "Max" bit rate, a bad layout, a frame size without a
// duration), a rate libopus refuses, or a control request that fails. Encode
// answers 0 for input it cannot take (not whole frames, another channel
// count) and after a libopus error, which it first reports to outputCallback
// as 0 bytes with the error code as the sample count.
//
// Thread affinity: none; one thread at a time (see AudioCodecSync.h).

#include <memory>

#include "media/codecs/AudioCodecSync.h"
#include "media/codecs/OpusInstance.h"

namespace media {

class AudioEncoderSyncOpus : public IAudioStreamEncoderSync {
 public:
  AudioEncoderSyncOpus() = default;
  ~AudioEncoderSyncOpus() override;

  void Terminate() override;
  void Reset() override;
  void Close() override;
  bool Init(const AudioFormat& format) override;
  void ResetCodecState() override;
  std::span<const AudioCodecType> GetInputCodecTypes() const override;
  bool PrepareEncode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                     const SampleCounter& offset) override;
  std::optional<SampleCounter> GetFrameLength() const override;
  // libopus's look-ahead; -1 when it cannot be read, 0 before Init.
  std::optional<SampleCounter> GetLookahead() const override;
  SampleCounter Encode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                       const SampleCounter& offset) override;
  int SetBitrate(int bitsPerSecond) override;
  int GetBitrate() const override;
  // frame length x (bit rate / 8) / rate; 0 before Init.
  unsigned long long GetEncodedBytesPerFrame() const override;

 private:
  bool ApplyParameters(const OpusAudioCodecParameters& pars);
  uint32_t Rate() const { return instance_ ? instance_->rate : 0; }

  int64_t frameLength_ = 0;
  int64_t position_ = 0;
  std::shared_ptr<AudioBuffer> conversion_;
  AudioCodecType inputType_ = AudioCodecType::Undefined;
  std::unique_ptr<opus_impl::EncoderInstance> instance_;
};

}  // namespace media
