#pragma once
// The codec parameters of the three codecs that the RTP media path codes
// itself: Opus (codec type 27), compressed PCM (28, the system's own packet
// format) and G.726 (29). Each class keeps its fields in a plain data struct
// and implements the CodecParameters operations: equality, validity for a
// format, JSON form (the "CodecPars" object of a stored format) and a short
// text for log lines. The encoders and decoders read the fields when they are
// initialised; the RTP sender writes the packet size it can carry into
// maxEncodedLength of Opus and compressed-PCM parameters first.
//
// Enumeration names: a value without a name prints as an empty text, a name
// without a value reads as 0, which no codec accepts.
//
// Thread affinity: none (see CodecParameters.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/CodecParameters.h"

namespace media {

// The numbers are the libopus constants (OPUS_APPLICATION_*, OPUS_BANDWIDTH_*,
// OPUS_FRAMESIZE_*).
enum class OpusApplication : int32_t { Voip = 2048, Audio = 2049, RestrictedDelay = 2051 };
enum class OpusBandwidth : int32_t { Narrow = 1101, Medium = 1102, Wide = 1103, Super = 1104, Full = 1105 };
enum class OpusFrameSize : int32_t {
  Default = 5000,
  Ms2_5 = 5001,
  Ms5 = 5002,
  Ms10 = 5003,
  Ms20 = 5004,
  Ms40 = 5005,
  Ms60 = 5006,
  Ms80 = 5007,
  Ms100 = 5008,
  Ms120 = 5009,
};
// Bits per code word.
enum class G726Bitrate : int32_t { Kbit16 = 2, Kbit24 = 3, Kbit32 = 4, Kbit40 = 5 };
enum class G726Encoding : int32_t { Undefined = 0, Linear = 1, Ulaw = 2, Alow = 3 };
enum class G726Packing : int32_t { Undefined = 0, Left = 1, Right = 2 };

inline constexpr int32_t kOpusBitrateAuto = -1000;  // OPUS_AUTO
inline constexpr int32_t kOpusBitrateMax = -1;      // OPUS_BITRATE_MAX
inline constexpr uint32_t kNoFrameDuration = 0xFFFFFFFFu;

std::wstring OpusApplicationName(OpusApplication v);
OpusApplication OpusApplicationFromName(std::wstring_view name);
std::wstring OpusBandwidthName(OpusBandwidth v);
OpusBandwidth OpusBandwidthFromName(std::wstring_view name);
std::wstring OpusFrameSizeName(OpusFrameSize v);
OpusFrameSize OpusFrameSizeFromName(std::wstring_view name);
std::wstring G726BitrateName(G726Bitrate v);
G726Bitrate G726BitrateFromName(std::wstring_view name);
std::wstring G726EncodingName(G726Encoding v);
G726Encoding G726EncodingFromName(std::wstring_view name);
std::wstring G726PackingName(G726Packing v);
G726Packing G726PackingFromName(std::wstring_view name);

// The duration of a frame-size code in microseconds; kNoFrameDuration for a
// code without one (Default included).
uint32_t OpusFrameDurationUs(OpusFrameSize code);

struct OpusAudioCodecParametersData {
  virtual ~OpusAudioCodecParametersData() = default;

  OpusApplication application = OpusApplication::Voip;
  int32_t complexity = 9;
  // Multistream layout: streams, how many of them are stereo, and the stream
  // of each output channel (255 = a silent channel).
  uint32_t streams = 0;
  uint32_t coupledStreams = 0;
  std::vector<uint8_t> channelMapping;
  int32_t packetsLossPercents = 0;
  bool fec = false;  // stored and compared; the encoder derives FEC from the loss
  bool dtx = false;
  OpusFrameSize frameSize = OpusFrameSize::Ms10;
  int32_t bitrate = kOpusBitrateAuto;  // bit/s, or Auto / Max
  OpusBandwidth bandwidth = OpusBandwidth::Full;  // stored and shown, not applied
  bool vbr = true;
  bool vbrConstraint = false;
  uint32_t maxEncodedLength = 1472;
};

class OpusAudioCodecParameters : public CodecParameters, public OpusAudioCodecParametersData {
 public:
  OpusAudioCodecParameters() = default;

  bool IsEqual(const CodecParameters& other) const override;
  // The bit rate must be Auto or 6000 to 510000 and the complexity at most
  // 10; above two channels the multistream layout must cover every channel.
  bool IsValidFor(const AudioFormat& format) const override;
  bool IsValidForChannels(uint32_t channels) const;
  std::shared_ptr<CodecParameters> Clone() const override;
  void ToJson(JSON::Value& object) const override;
  // False when "Multistream" is missing or not an object, or when "Bitrate"
  // is a text that is neither "Auto", "Max" nor a decimal int32.
  bool FromJson(const JSON::Value& object) override;
  std::wstring ToString() const override;
  OpusAudioCodecParameters* AsOpus() override { return this; }

  uint32_t GetFrameDurationUs() const { return OpusFrameDurationUs(frameSize); }
};

struct CompressedPcmAudioCodecParametersData {
  virtual ~CompressedPcmAudioCodecParametersData() = default;

  // Sample type inside the packets: PCM16Fixed, PCM24Fixed, PCM32Fixed or
  // PCM32Float.
  AudioCodecType pcmCodecType = AudioCodecType::PCM16Fixed;
  uint32_t frameLengthMs = 1;
  uint32_t maxEncodedLength = 1432;
  float noiseGateThresholdDb = -60.0f;
  float noiseGateDelayMs = 2000.0f;
};

class CompressedPcmAudioCodecParameters : public CodecParameters, public CompressedPcmAudioCodecParametersData {
 public:
  CompressedPcmAudioCodecParameters() = default;

  bool IsEqual(const CodecParameters& other) const override;
  // A valid compressed-PCM format at 16000 or 48000 Hz with at most 255
  // channels, a valid packet sample type and room for one full frame.
  bool IsValidFor(const AudioFormat& format) const override;
  std::shared_ptr<CodecParameters> Clone() const override;
  void ToJson(JSON::Value& object) const override;
  // False when "NoiseGateParams" is missing.
  bool FromJson(const JSON::Value& object) override;
  std::wstring ToString() const override;
  CompressedPcmAudioCodecParameters* AsCompressedPcm() override { return this; }
};

struct G726AudioCodecParametersData {
  G726Bitrate bitrate = G726Bitrate::Kbit24;
  G726Packing packing = G726Packing::Left;
  G726Encoding encoding = G726Encoding::Linear;
  uint32_t frameSizeSamples = 2736;  // at 8000 Hz

  // 16000, 24000, 32000 or 40000; 0 for a code without a bit rate.
  uint32_t GetBitrateBps() const;
  // Whether `samples` code words fill whole bytes; false without a bit rate.
  bool IsWholeBytesFrame(uint32_t samples) const;
  uint32_t GetFrameSizeSamples() const { return frameSizeSamples; }
  G726Packing GetPacking() const { return packing; }
  G726Encoding GetEncoding() const { return encoding; }
};

class G726AudioCodecParameters : public CodecParameters, public G726AudioCodecParametersData {
 public:
  G726AudioCodecParameters() = default;

  // Same type, bit rate and packing: a change of either must rebuild the
  // stream that uses them.
  bool IsEqual(const CodecParameters& other) const override;
  std::shared_ptr<CodecParameters> Clone() const override;
  void ToJson(JSON::Value& object) const override;
  bool FromJson(const JSON::Value& object) override;
  std::wstring ToString() const override;
  G726AudioCodecParameters* AsG726() override { return this; }
};

}  // namespace media
