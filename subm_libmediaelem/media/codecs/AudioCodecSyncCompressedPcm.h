#pragma once
// The compressed-PCM encoder and decoder of the RTP media path (packet format
// in CompressedPcmPacket.h). The encoder runs a noise gate per channel over
// its 32-bit float input (other PCM is converted first): a channel whose gate
// is closed is written as silence (the gate zeroes those samples in the
// buffer it encodes), and each packet carries all channels, only those whose
// gate opened, or just a count of silent frames. A packet holds at most one
// frame length of frames and never more than maxEncodedLength bytes.
//
// Life cycle: Init builds the packet state (gates, channel mask); Close drops
// it; the gates keep their state from packet to packet and call to call until
// ResetCodecState. The decoder has no state beyond its configuration.
//
// Failures: Init answers false for a format or parameters that are not valid
// and when a gate refuses its settings. Encode stops when a packet cannot
// take a single frame and answers the frames encoded until then. The decoder
// checks every length before it reads, decodes what does not follow the
// format to 0 frames, and never writes past `out`.
//
// Thread affinity: none; one thread at a time (see AudioCodecSync.h).

#include <memory>
#include <vector>

#include "dsp/NoiseGate.h"
#include "media/codecs/AudioCodecSync.h"
#include "media/codecs/CompressedPcmPacket.h"

namespace media {

class AudioEncoderSyncCompressedPcm : public IAudioStreamEncoderSync {
 public:
  AudioEncoderSyncCompressedPcm() = default;
  ~AudioEncoderSyncCompressedPcm() override;

  void Terminate() override;
  void Reset() override;
  void Close() override;
  bool Init(const AudioFormat& format) override;
  // Clears the channel mask and resets every gate.
  void ResetCodecState() override;
  std::span<const AudioCodecType> GetInputCodecTypes() const override;
  bool PrepareEncode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                     const SampleCounter& offset) override;
  std::optional<SampleCounter> GetFrameLength() const override;
  std::optional<SampleCounter> GetLookahead() const override;
  // Builds packets one after another at the start of `out`, handing each to
  // outputCallback; answers the frames they carry.
  SampleCounter Encode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                       const SampleCounter& offset) override;
  int SetBitrate(int) override { return -1; }
  int GetBitrate() const override { return -1; }
  // min(n x B x frame length + 2, maxEncodedLength); 0 before Init.
  unsigned long long GetEncodedBytesPerFrame() const override;

 private:
  struct PacketState {
    std::shared_ptr<AudioFormat> format;  // the stream with the packet sample type
    PcmSampleInfo info{};
    int64_t frameLength = 0;
    int64_t maxEncodedLength = 0;
    int32_t maskedHeaderLength = 0;  // H = 2 + ceil(n / 8)
    std::vector<dsp::NoiseGate> gates;
    std::vector<uint8_t> mask;  // one bit per channel
    uint32_t maskBits = 0;      // bits set
    std::vector<float> gathered;  // the samples of a masked packet
  };
  struct Built {
    int64_t frames = 0;
    uint64_t bytes = 0;
  };

  // One packet at `destination` from frame `position` of `source` (`total`
  // frames of n interleaved float channels).
  Built BuildPacket(float* source, int64_t position, int64_t total, uint8_t* destination);
  uint32_t Rate() const { return state_ ? state_->format->GetSampleFreq() : 0; }

  int64_t channels_ = 0;
  int64_t frameLength_ = 0;
  AudioCodecType inputType_ = AudioCodecType::Undefined;
  AudioCodecType packetType_ = AudioCodecType::Undefined;
  std::shared_ptr<AudioBuffer> conversion_;
  int64_t position_ = 0;
  std::unique_ptr<PacketState> state_;
};

class AudioDecoderSyncCompressedPcm : public IAudioStreamDecoderSync {
 public:
  AudioDecoderSyncCompressedPcm() = default;
  ~AudioDecoderSyncCompressedPcm() override;

  void Terminate() override {}
  bool Init(const AudioFormat& format) override;
  void Reset() override {}
  std::span<const AudioCodecType> GetOutputCodecTypes() const override;
  // The frames of a well-formed packet: samples that fill whole frames, a
  // mask with a bit set, a silence count; 0 otherwise.
  SampleCounter GetPacketSamples(const unsigned char* data, size_t bytes) const override;
  int GetPacketChannels(const unsigned char* data, size_t bytes) const override;
  SampleCounter GetFrameLength() const override;
  // Decodes into `out` from `offset`; `out` ends at offset + the frames
  // decoded (0 for a packet it cannot decode).
  SampleCounter Decode(const std::shared_ptr<AlignedMemoryBuffer>& packet, AudioBuffer& out,
                       const SampleCounter& offset) override;
  virtual bool PrepareDecode(const std::shared_ptr<AlignedMemoryBuffer>& packet, AudioBuffer& out,
                             const SampleCounter& offset);

 private:
  struct DecoderState {
    int32_t rate = 0;
    int64_t frameLength = 0;
  };

  uint64_t DecodePacket(const cpcm::PacketView& view, AudioBuffer& out, uint64_t offset);

  std::unique_ptr<DecoderState> state_;
  AudioFormat format_;
};

}  // namespace media
