#pragma once
// The Opus decoder of the RTP media path over libopus (single-stream for one
// or two channels, multistream above). The receiver decodes one RTP payload
// per Decode call and calls Decode without a packet to conceal a lost one.
// 32-bit float and 16-bit output is decoded in place; other PCM types through
// a float conversion buffer that always holds 120 ms, the longest packet.
//
// The decoder never writes past its destination: libopus gets the room after
// the offset as its frame limit, and a packet that does not fit decodes to -1
// with nothing written. `out` must have the decoder's channel count.
//
// Life cycle: Init replaces the libopus decoder only when the new one was
// made; Reset keeps it and starts a new stream; the destructor destroys it.
//
// Thread affinity: none; one thread at a time (see AudioCodecSync.h).

#include <memory>

#include "media/codecs/AudioCodecSync.h"
#include "media/codecs/OpusInstance.h"

namespace media {

class AudioDecoderSyncOpus : public IAudioStreamDecoderSync {
 public:
  AudioDecoderSyncOpus() = default;
  ~AudioDecoderSyncOpus() override;

  void Terminate() override {}
  // False for a format that is not Opus, parameters not valid for it (a frame
  // size without a duration included) or a rate or layout libopus refuses.
  bool Init(const AudioFormat& format) override;
  void Reset() override;
  std::span<const AudioCodecType> GetOutputCodecTypes() const override;
  // 0 for a packet libopus cannot parse or longer than 120 ms.
  SampleCounter GetPacketSamples(const unsigned char* data, size_t bytes) const override;
  int GetPacketChannels(const unsigned char* data, size_t bytes) const override;
  SampleCounter GetFrameLength() const override;
  // The frames decoded, 0 when `out` cannot take any, -1 after a decoding
  // error or for a packet longer than the room in `out`. `out` ends at
  // offset + the frames decoded.
  SampleCounter Decode(const std::shared_ptr<AlignedMemoryBuffer>& packet, AudioBuffer& out,
                       const SampleCounter& offset) override;
  virtual bool PrepareDecode(const std::shared_ptr<AlignedMemoryBuffer>& packet, AudioBuffer& out,
                             const SampleCounter& offset);

 private:
  uint32_t Rate() const { return instance_ ? instance_->rate : 0; }
  uint32_t MaxPacketFrames() const { return Rate() / 1000 * 120; }

  std::unique_ptr<opus_impl::DecoderInstance> instance_;
  std::shared_ptr<AudioBuffer> conversion_;
  AudioCodecType outputType_ = AudioCodecType::Undefined;
  AudioFormat format_;
};

}  // namespace media
