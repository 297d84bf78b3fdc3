#pragma once
// The G.726 encoder and decoder of the RTP media path: mono 8000 Hz speech as
// ADPCM at 16 to 40 kbit/s with either packing of code words (parameters in
// G726AudioCodecParameters). The caller exchanges PCM with them; 16-bit mono
// PCM is coded in place, other PCM through a 16-bit conversion buffer. For
// µ-law and A-law external coding the samples pass through G.711 companding
// on the way in and out, so that the coder works in the coding it is set for.
//
// The adaptation and packing state runs on across calls; only Init and
// SetBitrate reset it. Terminate, Reset and ResetCodecState do nothing.
//
// Failures: Init answers false for a format that is not mono 8000 Hz G.726,
// parameters without a bit rate, or a frame that does not fill whole bytes.
// Without coder state Encode and Decode answer 0. Neither ever writes past
// its destination: the encoder makes room in `out` for every sample it
// codes, the decoder stops at the end of `out`.
//
// Thread affinity: none; one thread at a time (see AudioCodecSync.h).

#include <memory>
#include <vector>

#include "media/codecs/AudioCodecSync.h"
#include "media/codecs/G726CodecImpl.h"

namespace media {

class AudioEncoderSyncG726 : public IAudioStreamEncoderSync {
 public:
  class EncoderImpl : public g726::CodecImplG7XX {
   public:
    // Codes every sample of a 16-bit mono buffer from `offset` to its end into
    // `destination`, which holds g726::MaxBytesForSamples of them; answers the
    // bytes written.
    uint64_t EncodeFrame(uint8_t* destination, const AudioBuffer& input, uint64_t offset);
    // The bytes coding `n` more samples writes.
    uint64_t RoomForSamples(uint64_t n) const;

   private:
    std::vector<uint8_t> companded_;
  };

  AudioEncoderSyncG726() = default;
  ~AudioEncoderSyncG726() override;

  void Terminate() override {}
  void Reset() override {}
  void Close() override;
  bool Init(const AudioFormat& format) override;
  void ResetCodecState() override {}
  std::span<const AudioCodecType> GetInputCodecTypes() const override;
  bool PrepareEncode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                     const SampleCounter& offset) override;
  // "FrameSizeSamples"; empty before Init.
  std::optional<SampleCounter> GetFrameLength() const override;
  std::optional<SampleCounter> GetLookahead() const override { return SampleCounter(0, 8000); }
  // Codes all frames of `in` after `offset` into `out` (one packet) and
  // answers them.
  SampleCounter Encode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                       const SampleCounter& offset) override;
  int SetBitrate(int bitsPerSecond) override;
  int GetBitrate() const override;
  unsigned long long GetEncodedBytesPerFrame() const override;

 private:
  std::unique_ptr<EncoderImpl> encoder_;
  std::shared_ptr<AudioBuffer> conversion_;
};

class AudioDecoderSyncG726 : public IAudioStreamDecoderSync {
 public:
  class DecoderImpl : public g726::CodecImplG7XX {
   public:
    // Decodes the code words of the packet into the 16-bit mono `output` from
    // `offset` on, at most up to its end; 0 when it holds fewer than one
    // frame after `offset`.
    uint64_t DecodeInto(const uint8_t* packet, uint64_t length, AudioBuffer& output, uint64_t offset);

   private:
    std::vector<uint8_t> companded_;
  };

  AudioDecoderSyncG726() = default;
  ~AudioDecoderSyncG726() override;

  void Terminate() override {}
  bool Init(const AudioFormat& format) override;
  void Reset() override {}
  std::span<const AudioCodecType> GetOutputCodecTypes() const override;
  SampleCounter GetPacketSamples(const unsigned char* data, size_t bytes) const override;
  int GetPacketChannels(const unsigned char*, size_t) const override { return 1; }
  SampleCounter GetFrameLength() const override;
  SampleCounter Decode(const std::shared_ptr<AlignedMemoryBuffer>& packet, AudioBuffer& out,
                       const SampleCounter& offset) override;

 private:
  std::unique_ptr<DecoderImpl> decoder_;
  std::shared_ptr<AudioBuffer> conversion_;
};

}  // namespace media
