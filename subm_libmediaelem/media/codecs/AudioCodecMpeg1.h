/*
 * Null implementations of the encoder and decoder interfaces, which let a stream of these types
 * pass its set-up although no packet or sample results. They add no fields, so Init may be
 * repeated and the calls may come in any order.
 */
#pragma once
// The synchronous classes made for the MPEG codec types. MPEG audio is coded
// only for recordings and in media-node chains; these accept any format and
// code nothing.
//
// Thread affinity: none (see AudioCodecSync.h).

#include "media/codecs/AudioCodecSync.h"

namespace media {

class AudioEncoderSyncMpeg1 : public IAudioStreamEncoderSync {
 public:
  void Terminate() override {}
  void Reset() override {}
  void Close() override {}
  bool Init(const AudioFormat&) override { return true; }
  void ResetCodecState() override {}
  std::span<const AudioCodecType> GetInputCodecTypes() const override { return {}; }
  bool PrepareEncode(const std::shared_ptr<AlignedMemoryBuffer>&, const AudioBuffer&, const SampleCounter&) override {
    return true;
  }
  std::optional<SampleCounter> GetFrameLength() const override { return std::nullopt; }
  std::optional<SampleCounter> GetLookahead() const override { return std::nullopt; }
  // outputCallback is not called and the output buffer stays as it was. The answer has rate 0 as
  // well as count 0, so it cannot serve as a base for rescaling.
  SampleCounter Encode(const std::shared_ptr<AlignedMemoryBuffer>&, const AudioBuffer&,
                       const SampleCounter&) override {
    return SampleCounter();
  }
  // -1 is the interface's answer for a bit rate that is not supported.
  int SetBitrate(int) override { return -1; }
  int GetBitrate() const override { return -1; }
  unsigned long long GetEncodedBytesPerFrame() const override { return 0; }
};

class AudioDecoderSyncMpeg1 : public IAudioStreamDecoderSync {
 public:
  void Terminate() override {}
  bool Init(const AudioFormat&) override { return true; }
  void Reset() override {}
  std::span<const AudioCodecType> GetOutputCodecTypes() const override { return {}; }
  SampleCounter GetPacketSamples(const unsigned char*, size_t) const override { return SampleCounter(); }
  int GetPacketChannels(const unsigned char*, size_t) const override { return 0; }
  SampleCounter GetFrameLength() const override { return SampleCounter(); }
  // The audio buffer is left untouched, not silenced, and 0 frames are reported.
  SampleCounter Decode(const std::shared_ptr<AlignedMemoryBuffer>&, AudioBuffer&, const SampleCounter&) override {
    return SampleCounter();
  }
};

}  // namespace media
