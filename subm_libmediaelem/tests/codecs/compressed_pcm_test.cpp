// Compressed PCM: packets byte for byte for each kind and sample width (masks
// up to 255 channels), the packet queries over well-formed and malformed
// packets, round trips at every width, the packet-size limits, and a decoder
// that never reads or writes out of bounds.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CodecTestSignals.h"
#include "dsp/NoiseGate.h"
#include "media/codecs/AudioCodecSyncCompressedPcm.h"

namespace {

using codec_test::FloatBuffer;
using media::AudioBuffer;
using media::AudioCodecType;
using media::AudioFormat;
using media::SampleCounter;
using Bytes = std::vector<uint8_t>;

// Builds a format whose defaults give 48 frames per frame length (1 ms at 48000 Hz) and packets of
// up to 1432 bytes. The noise gate settings keep the defaults of the parameter class.
AudioFormat CpcmFormat(uint32_t channels, AudioCodecType packetType, uint32_t maxLength = 1432,
                       uint32_t frameMs = 1, uint32_t rate = 48000) {
  auto pars = std::make_shared<media::CompressedPcmAudioCodecParameters>();
  pars->pcmCodecType = packetType;
  pars->maxEncodedLength = maxLength;
  pars->frameLengthMs = frameMs;
  return AudioFormat(AudioCodecType::CompressedPCM, rate, channels, pars);
}

// Interleaved frames in which the channels of `loud` alternate +0.5 and -0.5
// and the others are 0.
std::vector<float> Loud(uint32_t channels, uint64_t frames, const std::vector<uint32_t>& loud) {
  std::vector<float> s(channels * frames, 0.0f);
  for (uint64_t f = 0; f < frames; ++f) {
    // Frame f of channel c sits at f * channels + c, so each entry of `loud` must be below
    // `channels`; nothing checks it. The alternating sign puts both a positive and a negative
    // sample into the packets, and no loud sample is zero.
    for (uint32_t c : loud) s[f * channels + c] = (f % 2 == 0) ? 0.5f : -0.5f;
  }
  return s;
}

// Lists the channel numbers 0 to channels - 1, for tests that then take some out.
std::vector<uint32_t> All(uint32_t channels) {
  std::vector<uint32_t> v(channels);
  for (uint32_t i = 0; i < channels; ++i) v[i] = i;
  return v;
}

// +0.5 and -0.5 in each packet sample type.
Bytes PlusHalf(AudioCodecType t) {
  // Samples travel low byte first. 0.5 x 32768 is 16384, or 0x4000, which gives 00 40; the wider
  // integers have the same top byte with more zeros before it. The default is the 32-bit float
  // 0.5, 0x3F000000.
  switch (t) {
    case AudioCodecType::PCM16Fixed: return {0x00, 0x40};
    case AudioCodecType::PCM24Fixed: return {0x00, 0x00, 0x40};
    case AudioCodecType::PCM32Fixed: return {0x00, 0x00, 0x00, 0x40};
    default: return {0x00, 0x00, 0x00, 0x3F};
  }
}
Bytes MinusHalf(AudioCodecType t) {
  // In two's complement -16384 is 0xC000, hence the top byte 0xC0. For the float just the sign bit
  // changes, which turns 0x3F into 0xBF.
  switch (t) {
    case AudioCodecType::PCM16Fixed: return {0x00, 0xC0};
    case AudioCodecType::PCM24Fixed: return {0x00, 0x00, 0xC0};
    case AudioCodecType::PCM32Fixed: return {0x00, 0x00, 0x00, 0xC0};
    default: return {0x00, 0x00, 0x00, 0xBF};
  }
}

// Collects what an encoder hands to its output callback; entry i of `bytes` and entry i of
// `frames` belong to the same packet.
struct Packets {
  std::vector<Bytes> bytes;
  std::vector<int64_t> frames;
  // The callback keeps a pointer to this object, so the object must stay alive and in place for as
  // long as the encoder can call it.
  media::IAudioStreamEncoderSync::OutputCallback Callback() {
    return [this](unsigned char* d, unsigned long long n, const SampleCounter& s) {
      // The bytes are copied at once, so the test does not depend on the encoder's memory after
      // the callback returns.
      bytes.emplace_back(d, d + n);
      frames.push_back(s.GetCount());
    };
  }
};

// Runs one Encode call on a new encoder, so no gate state carries over between calls. `result`, if
// given, receives the number of frames the encoder reports as used, which can be 0 even though
// Init succeeded.
Packets EncodeAll(const AudioFormat& format, const std::vector<float>& samples, int64_t* result = nullptr) {
  media::AudioEncoderSyncCompressedPcm encoder;
  // This has to be EXPECT and not ASSERT, because ASSERT macros return without a value and this
  // function returns one.
  EXPECT_TRUE(encoder.Init(format));
  Packets p;
  encoder.outputCallback = p.Callback();
  auto in = FloatBuffer(samples, format.GetSampleFreq(), format.GetNumChans());
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  const int64_t n = encoder.Encode(out, *in, {}).GetCount();
  if (result) *result = n;
  return p;
}

std::shared_ptr<media::AlignedMemoryBuffer> PacketBuffer(const Bytes& bytes) {
  auto b = std::make_shared<media::AlignedMemoryBuffer>();
  b->PutDataToBuffer(0, bytes.data(), bytes.size());
  return b;
}

TEST(CompressedPcm, AGateOpensOnTheFirstLoudSample) {
  // The packets below rely on it: a ±0.5 signal is never gated.
  dsp::NoiseGate gate;
  // The level 0.5 is about -6 dB, far above the threshold of -60. The attack of 0.016927 ms is
  // shorter than one sample at 48000 Hz, which lasts about 0.0208 ms.
  dsp::NoiseGateConfig config;
  config.threshold_db = -60;
  config.delay_ms = 2000;
  config.attack_ms = 0.016927;
  config.release_ms = 28.912;
  ASSERT_TRUE(gate.Configure(config));
  gate.Reset();
  EXPECT_TRUE(gate.Process(0.5));
  // A gate that was never configured reports closed for a zero sample.
  EXPECT_FALSE(dsp::NoiseGate().Process(0.0));
}

TEST(CompressedPcm, SilenceHeader) {
  const struct {
    AudioCodecType type;
    uint8_t byte0;
  } rows[] = {{AudioCodecType::PCM16Fixed, 0x07},
              {AudioCodecType::PCM24Fixed, 0x0B},
              {AudioCodecType::PCM32Fixed, 0x0F},
              {AudioCodecType::PCM32Float, 0x13},
              {AudioCodecType::PCM16FixedM, 0x03}};
  for (const auto& r : rows) {
    uint8_t header[4] = {0, 0, 0, 0};
    // The first byte is the width code shifted left by two, plus 3 for silence: code 1 gives 1 x 4
    // + 3 = 0x07 and code 4 gives 0x13. PCM16FixedM gets code 0, hence 0x03. The frame count
    // follows high byte first, unlike the samples, so 0x1234 becomes 12 34.
    media::WriteCompressedPcmHeader(header, r.type, 7, 0x1234);
    EXPECT_EQ(Bytes(header, header + 4), (Bytes{r.byte0, 7, 0x12, 0x34})) << int(r.type);
  }
  // The top three bits of the first byte are kept as they were: 0xE0 with 0x07 gives 0xE7. A
  // caller that wants them clear must zero the byte first, as the loop above does. The channel
  // count is cut to one byte, so 300 is written as 44.
  uint8_t reserved[4] = {0xE0, 0, 0, 0};
  media::WriteCompressedPcmHeader(reserved, AudioCodecType::PCM16Fixed, 300, 5);
  EXPECT_EQ(Bytes(reserved, reserved + 4), (Bytes{0xE7, 300 & 0xFF, 0, 5}));
}

TEST(CompressedPcm, PacketsByteForByteForEachKindAndWidth) {
  const AudioCodecType widths[] = {AudioCodecType::PCM16Fixed, AudioCodecType::PCM24Fixed, AudioCodecType::PCM32Fixed,
                                   AudioCodecType::PCM32Float};
  // The width code is the index in `widths` plus one. The low two bits of the first byte give the
  // kind: 1 is full, 2 is masked and 3 is silence.
  for (uint8_t code = 1; code <= 4; ++code) {
    const AudioCodecType type = widths[code - 1];
    SCOPED_TRACE(int(type));
    // Full: mono, one loud frame of 48 samples.
    Packets full = EncodeAll(CpcmFormat(1, type), Loud(1, 48, {0}));
    ASSERT_EQ(full.bytes.size(), 1u);
    // A full packet has a header of two bytes, the type byte and the channel count, and no frame
    // count; the receiver works that out from the length. For 16 bits this is 2 + 48 x 2 = 98
    // bytes.
    Bytes expected = {uint8_t(code << 2 | 1), 1};
    for (int f = 0; f < 48; ++f) {
      const Bytes s = f % 2 == 0 ? PlusHalf(type) : MinusHalf(type);
      expected.insert(expected.end(), s.begin(), s.end());
    }
    EXPECT_EQ(full.bytes[0], expected);
    EXPECT_EQ(full.frames[0], 48);

    // Silence: a quiet frame at the start of the stream.
    Packets silent = EncodeAll(CpcmFormat(1, type), std::vector<float>(48, 0.0f));
    ASSERT_EQ(silent.bytes.size(), 1u);
    // Silence carries no samples, so the frame count must be in the packet: 0, 48.
    EXPECT_EQ(silent.bytes[0], (Bytes{uint8_t(code << 2 | 3), 1, 0, 48}));

    // Masked: stereo with only the right channel loud.
    Packets masked = EncodeAll(CpcmFormat(2, type), Loud(2, 48, {1}));
    ASSERT_EQ(masked.bytes.size(), 1u);
    // The mask byte follows the channel count, and channel 1 is bit 1, so it is 0x02. The quiet
    // left channel has no samples in the packet, which leaves one sample per frame.
    Bytes maskedExpected = {uint8_t(code << 2 | 2), 2, 0x02};
    for (int f = 0; f < 48; ++f) {
      const Bytes s = f % 2 == 0 ? PlusHalf(type) : MinusHalf(type);
      maskedExpected.insert(maskedExpected.end(), s.begin(), s.end());
    }
    EXPECT_EQ(masked.bytes[0], maskedExpected);
  }
}

TEST(CompressedPcm, MasksUpTo255Channels) {
  // The channel count has one byte in the header, so 255 is the largest it can hold.
  const uint32_t n = 255;
  Packets p = EncodeAll(CpcmFormat(n, AudioCodecType::PCM16Fixed), Loud(n, 48, {0, 9, 200, 254}));
  ASSERT_EQ(p.bytes.size(), 1u);
  const Bytes& packet = p.bytes[0];
  // 255 channels need 32 mask bytes, rounded up from 255 / 8. With four loud channels of two bytes
  // over 48 frames the packet has 2 + 32 + 384 = 418 bytes.
  ASSERT_EQ(packet.size(), 2u + 32 + 48 * 4 * 2);
  EXPECT_EQ(packet[0], 0x06);
  EXPECT_EQ(packet[1], 255);
  // Channel c is bit c % 8 of mask byte c / 8, lowest bit first. For 254 that is byte 31 and bit
  // 6, hence 0x40.
  Bytes mask(32, 0);
  mask[0] = 0x01;       // channel 0
  mask[1] = 0x02;       // channel 9
  mask[25] = 0x01;      // channel 200
  mask[31] = 0x40;      // channel 254
  EXPECT_EQ(Bytes(packet.begin() + 2, packet.begin() + 34), mask);
  // The samples start right after the mask, with the first frame of the four loud channels next to
  // each other in channel order.
  EXPECT_EQ(Bytes(packet.begin() + 34, packet.begin() + 42), (Bytes{0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40}));

  media::AudioDecoderSyncCompressedPcm decoder;
  ASSERT_TRUE(decoder.Init(CpcmFormat(n, AudioCodecType::PCM16Fixed)));
  EXPECT_EQ(decoder.GetPacketSamples(packet.data(), packet.size()).GetCount(), 48);
  EXPECT_EQ(decoder.GetPacketChannels(packet.data(), packet.size()), 255);
  auto out = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 48000, n), 48);
  ASSERT_EQ(decoder.Decode(PacketBuffer(packet), *out, {}).GetCount(), 48);
  const auto* s = reinterpret_cast<const float*>(out->GetData());
  // The decoder has to put the packed samples back in their own channels. Index 200 is in the
  // first frame and positive, n + 254 is in the second and negative, and channel 1 is not in the
  // mask, so it is filled with zeros.
  EXPECT_EQ(s[200], 0.5f);
  EXPECT_EQ(s[n + 254], -0.5f);
  EXPECT_EQ(s[1], 0.0f);
}

TEST(CompressedPcm, PacketSizeLimits) {
  // Stereo PCM16 in 10 bytes: 2 + 2 x 2 x 2 = 10, so two frames a packet.
  int64_t encoded = 0;
  Packets p = EncodeAll(CpcmFormat(2, AudioCodecType::PCM16Fixed, 10), Loud(2, 48, {0, 1}), &encoded);
  EXPECT_EQ(encoded, 48);
  // 48 frames at two per packet make 24 packets, so the size limit splits one frame length and
  // drops nothing.
  ASSERT_EQ(p.bytes.size(), 24u);
  for (size_t i = 0; i < p.bytes.size(); ++i) {
    EXPECT_EQ(p.bytes[i].size(), 10u) << i;
    EXPECT_EQ(p.frames[i], 2) << i;
  }
  // Masked packets stay 2 bytes below the limit: one loud channel of two in
  // 10 bytes is 3 + 2 x f <= 8, so two frames.
  Packets m = EncodeAll(CpcmFormat(2, AudioCodecType::PCM16Fixed, 10), Loud(2, 48, {1}));
  ASSERT_EQ(m.bytes.size(), 24u);
  // 3 header and mask bytes and two samples of 2 bytes make 7. A third frame would bring it to 9,
  // above the 8 allowed here.
  EXPECT_EQ(m.bytes[0].size(), 7u);
  EXPECT_EQ(m.frames[0], 2);
  // A silence packet covers at most one frame length.
  Packets s = EncodeAll(CpcmFormat(2, AudioCodecType::PCM16Fixed, 10, 2), std::vector<float>(2 * 96 * 2, 0.0f));
  ASSERT_EQ(s.bytes.size(), 2u);
  EXPECT_EQ(s.bytes[0], (Bytes{0x07, 2, 0, 96}));
}

TEST(CompressedPcm, EncodeEndsWhenAPacketCannotTakeAFrame) {
  // 255 channels of 32-bit samples in 1022 bytes: one full frame fits (2 + 1020)
  // but a masked frame of 254 channels does not (34 + 1016).
  const uint32_t n = 255;
  std::vector<uint32_t> loud = All(n);
  // With channel 0 quiet the packet has to be masked. That needs 34 + 254 x 4 = 1050 bytes for a
  // single frame, more than the limit of 1022.
  loud.erase(loud.begin());
  int64_t encoded = -1;
  Packets p = EncodeAll(CpcmFormat(n, AudioCodecType::PCM32Fixed, 1022), Loud(n, 48, loud), &encoded);
  // Init accepts such a limit, so the caller learns of the problem just from the count that Encode
  // returns; the callback is not called.
  EXPECT_EQ(encoded, 0);
  EXPECT_TRUE(p.bytes.empty());

  // Mono 16-bit in 4 bytes: a full frame fits, a silence packet (4) does not.
  Packets q = EncodeAll(CpcmFormat(1, AudioCodecType::PCM16Fixed, 4), std::vector<float>(48, 0.0f), &encoded);
  EXPECT_EQ(encoded, 0);
  Packets r = EncodeAll(CpcmFormat(1, AudioCodecType::PCM16Fixed, 4), Loud(1, 48, {0}), &encoded);
  EXPECT_EQ(encoded, 48);
  // 2 header bytes and one sample of 2 bytes fill the 4 bytes exactly, so each frame gets its own
  // packet.
  EXPECT_EQ(r.bytes.size(), 48u);
}

TEST(CompressedPcm, TheGateZeroesClosedSamplesInTheEncodedBuffer) {
  media::AudioEncoderSyncCompressedPcm encoder;
  ASSERT_TRUE(encoder.Init(CpcmFormat(2, AudioCodecType::PCM16Fixed)));
  std::vector<float> samples = Loud(2, 48, {0});
  // The level 1e-5 is -100 dB. The left channel stays loud, which shows that the channels are
  // gated separately.
  for (size_t f = 0; f < 48; ++f) samples[f * 2 + 1] = 1e-5f;  // below -60 dB
  auto in = FloatBuffer(samples, 48000, 2);
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  ASSERT_EQ(encoder.Encode(out, *in, {}).GetCount(), 48);
  // The samples are read from `in`, not from `out`: Encode writes zeros into its input where a
  // gate is closed. A caller that still needs the original samples must copy them before the call.
  const auto* s = reinterpret_cast<const float*>(in->GetData());
  for (int f = 0; f < 48; ++f) {
    EXPECT_EQ(s[f * 2 + 1], 0.0f);
    EXPECT_NE(s[f * 2], 0.0f);
  }
}

TEST(CompressedPcm, InitAndSizes) {
  media::AudioEncoderSyncCompressedPcm encoder;
  EXPECT_EQ(encoder.GetEncodedBytesPerFrame(), 0u);
  // Three reasons to refuse: a rate outside the table, a channel count that does not fit in the
  // one header byte, and a format without codec parameters. One encoder is used throughout, so a
  // failed Init must not prevent a later one from succeeding.
  EXPECT_FALSE(encoder.Init(CpcmFormat(2, AudioCodecType::PCM16Fixed, 1432, 1, 44100)));
  EXPECT_FALSE(encoder.Init(CpcmFormat(256, AudioCodecType::PCM16Fixed)));
  EXPECT_FALSE(encoder.Init(AudioFormat(AudioCodecType::CompressedPCM, 48000, 2)));
  AudioFormat loudGate = CpcmFormat(2, AudioCodecType::PCM16Fixed);
  // The parameters are changed in place through the format, so Init sees the new threshold. A bad
  // gate setting has to fail Init and not wait for Encode.
  loudGate.GetCodecParameters()->AsCompressedPcm()->noiseGateThresholdDb = -5.0f;  // the gate refuses it
  EXPECT_FALSE(encoder.Init(loudGate));
  ASSERT_TRUE(encoder.Init(CpcmFormat(8, AudioCodecType::PCM24Fixed, 1432, 5)));
  EXPECT_EQ(encoder.GetFrameLength()->GetCount(), 240);
  // A full frame would take 240 x 8 x 3 = 5760 bytes and the header, so the result is capped at
  // the packet limit.
  EXPECT_EQ(encoder.GetEncodedBytesPerFrame(), 1432u);
  ASSERT_TRUE(encoder.Init(CpcmFormat(2, AudioCodecType::PCM16Fixed, 1432, 1, 16000)));
  EXPECT_EQ(encoder.GetFrameLength()->GetCount(), 16);
  // 66 bytes are below the limit, so here the true size with its two header bytes is returned.
  EXPECT_EQ(encoder.GetEncodedBytesPerFrame(), 2u * 2 * 16 + 2);
  EXPECT_EQ(encoder.GetLookahead()->GetCount(), 0);
  EXPECT_EQ(encoder.SetBitrate(1), -1);
  EXPECT_EQ(encoder.GetBitrate(), -1);

  // Input of another channel count or shorter than a frame: nothing.
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  auto mono = FloatBuffer(Loud(1, 16, {0}), 16000, 1);
  EXPECT_EQ(encoder.Encode(out, *mono, {}).GetCount(), 0);
  auto shortIn = FloatBuffer(Loud(2, 15, {0, 1}), 16000, 2);
  // 15 frames are one short of the frame length of 16. Encode does not pad the input; it returns
  // 0.
  EXPECT_EQ(encoder.Encode(out, *shortIn, {}).GetCount(), 0);
  encoder.Terminate();
  // After Terminate the frame length still holds a value, which is 0. Before the first Init the
  // encoded size is 0 in the same way.
  EXPECT_EQ(encoder.GetFrameLength()->GetCount(), 0);
}

TEST(CompressedPcm, ResetKeepsPacketsWithinOneFrame) {
  media::AudioEncoderSyncCompressedPcm encoder;
  ASSERT_TRUE(encoder.Init(CpcmFormat(2, AudioCodecType::PCM16Fixed)));
  Packets p;
  encoder.outputCallback = p.Callback();
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  auto in = FloatBuffer(Loud(2, 96, {0, 1}), 48000, 2);
  // The loud block opens both gates, which gives the resets below something to undo. A gate still
  // open would send the quiet samples as data instead of a silence packet.
  ASSERT_EQ(encoder.Encode(out, *in, {}).GetCount(), 96);
  encoder.ResetCodecState();
  encoder.Reset();
  auto silent = FloatBuffer(std::vector<float>(2 * 96, 0.0f), 48000, 2);
  ASSERT_EQ(encoder.Encode(out, *silent, {}).GetCount(), 96);
  // No packet, loud or silent, covers more than one frame length, even though both inputs are two
  // frame lengths long.
  for (int64_t f : p.frames) EXPECT_LE(f, 48);
  EXPECT_EQ(p.bytes.back(), (Bytes{0x07, 2, 0, 48}));  // the reset gates are closed
}

TEST(CompressedPcm, RoundTripAtEveryWidth) {
  const AudioCodecType widths[] = {AudioCodecType::PCM16Fixed, AudioCodecType::PCM24Fixed, AudioCodecType::PCM32Fixed,
                                   AudioCodecType::PCM32Float};
  const std::vector<float> input = codec_test::Sine(997, 0.4, 48000, 3, 480);
  for (AudioCodecType type : widths) {
    SCOPED_TRACE(int(type));
    const AudioFormat format = CpcmFormat(3, type);
    media::AudioEncoderSyncCompressedPcm encoder;
    media::AudioDecoderSyncCompressedPcm decoder;
    ASSERT_TRUE(encoder.Init(format));
    ASSERT_TRUE(decoder.Init(format));
    Packets p;
    encoder.outputCallback = p.Callback();
    auto in = FloatBuffer(input, 48000, 3);
    auto out = std::make_shared<media::AlignedMemoryBuffer>();
    ASSERT_EQ(encoder.Encode(out, *in, {}).GetCount(), 480);
    // This copy has to be taken after Encode, which may have zeroed quiet samples in `in`.
    // Comparing the output with `input` could fail where the gate was closed.
    const std::vector<float> encodedInput = codec_test::FloatsOf(*in);  // after gating

    auto decoded = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 48000, 3), 0);
    uint64_t at = 0;
    for (size_t i = 0; i < p.bytes.size(); ++i) {
      // The packet is asked for its length before it is decoded, and the answer must match what
      // the encoder told the callback.
      const int64_t n = decoder.GetPacketSamples(p.bytes[i].data(), p.bytes[i].size()).GetCount();
      ASSERT_EQ(n, p.frames[i]);
      ASSERT_TRUE(decoded->ResizeSamples(at + uint64_t(n), false));  // as the receiver sizes it
      // The counter says at which frame of the output the packet goes, so successive packets fill
      // one buffer end to end. With 48 frames in the first packet the second would start at 48.
      ASSERT_EQ(decoder.Decode(PacketBuffer(p.bytes[i]), *decoded, SampleCounter(int64_t(at), 48000)).GetCount(), n);
      at += uint64_t(n);
    }
    ASSERT_EQ(at, 480u);
    const std::vector<float> output = codec_test::FloatsOf(*decoded);
    // The tolerance is one step of the packet's sample type. The 32-bit integers share the 24-bit
    // step because a float has 24 significant bits and cannot show finer ones. Float packets carry
    // the samples unchanged, so those are compared exactly.
    const float step = type == AudioCodecType::PCM16Fixed ? 1.0f / 32768 : 1.0f / 8388608;
    for (size_t i = 0; i < output.size(); ++i) {
      if (type == AudioCodecType::PCM32Float) {
        ASSERT_EQ(output[i], encodedInput[i]) << i;
      } else {
        ASSERT_NEAR(output[i], encodedInput[i], step) << i;
      }
    }
  }
}

TEST(CompressedPcm, PacketQueries) {
  media::AudioDecoderSyncCompressedPcm decoder;
  const Bytes full = {0x09, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // stereo PCM24, 2 frames
  // Before Init both queries return 0 even for a well-formed packet.
  EXPECT_EQ(decoder.GetPacketSamples(full.data(), full.size()).GetCount(), 0);  // no state
  EXPECT_EQ(decoder.GetPacketChannels(full.data(), full.size()), 0);
  ASSERT_TRUE(decoder.Init(CpcmFormat(2, AudioCodecType::PCM24Fixed)));
  EXPECT_EQ(decoder.GetFrameLength().GetCount(), 48);
  // The queries go by the packet alone: the decoder is set up for stereo PCM24, yet 16-bit packets
  // and packets of three channels are answered. The full row has 12 bytes of samples at 2 x 3
  // bytes a frame, so 2 frames.
  const struct Row {
    const char* name;
    Bytes packet;
    // A length that is not a whole number of frames gives 0. The masked row has two bits set in
    // 0x05, so its 8 bytes make 8 / (2 x 2) = 2 frames. Bits above the channel count do not count:
    // 0xF8 has none among the first three. Silence reads 0x0102 as 258.
    int64_t samples;
    // The channel count can be good while the samples are 0, as in the cut silence packet. It is 0
    // for kind 0, for fewer than two bytes, or when the packet itself says 0.
    int channels;
  } rows[] = {
      {"full PCM24 stereo", full, 2, 2},
      {"full partial frame", {0x09, 2, 1, 2, 3, 4, 5, 6, 7}, 0, 2},
      {"full, whole samples but not whole frames", {0x05, 2, 1, 2, 3, 4, 5, 6}, 0, 2},
      {"full without samples", {0x05, 2}, 0, 2},
      {"full with no channels", {0x05, 0, 1, 2}, 0, 0},
      {"masked", {0x06, 3, 0x05, 1, 2, 3, 4, 5, 6, 7, 8}, 2, 3},
      {"masked without a set bit", {0x06, 3, 0x00, 1, 2, 3, 4}, 0, 3},
      {"masked bits beyond the channels", {0x06, 3, 0xF8, 1, 2, 3, 4}, 0, 3},
      {"masked header only", {0x06, 3, 0x05}, 0, 3},
      {"masked shorter than its mask", {0x06, 20, 0x05}, 0, 20},
      {"silence", {0x07, 2, 0x01, 0x02}, 258, 2},
      {"silence cut", {0x07, 2, 0x01}, 0, 2},
      {"kind 0", {0x04, 2, 1, 2}, 0, 0},
      {"width 0", {0x01, 2, 1, 2}, 0, 2},
      {"width 5", {0x15, 2, 1, 2, 3, 4, 5, 6, 7, 8}, 0, 2},
      {"one byte", {0x05}, 0, 0},
      {"empty", {}, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // An empty packet is passed as a null pointer with length 0, so the queries must check the
    // length before they read.
    const uint8_t* data = r.packet.empty() ? nullptr : r.packet.data();
    EXPECT_EQ(decoder.GetPacketSamples(data, r.packet.size()).GetCount(), r.samples);
    EXPECT_EQ(decoder.GetPacketChannels(data, r.packet.size()), r.channels);
  }
}

TEST(CompressedPcm, DecoderRefusesWhatDoesNotFollowTheFormat) {
  media::AudioDecoderSyncCompressedPcm decoder;
  ASSERT_TRUE(decoder.Init(CpcmFormat(2, AudioCodecType::PCM16Fixed)));
  const AudioFormat stereo16(AudioCodecType::PCM16Fixed, 48000, 2);
  const struct Row {
    const char* name;
    Bytes packet;
    AudioCodecType outType;
    // The kinds treat the output differently. Silence of 4 frames grows an output of 2, and a full
    // packet grows one of 0 and converts to planar float. A masked packet needs its frames to be
    // there already, and neither masked nor silence goes into planar output.
    uint64_t outFrames;
    int64_t decoded;
  } rows[] = {
      {"silence of 5 bytes", {0x07, 2, 0, 4, 0}, AudioCodecType::PCM16Fixed, 8, 0},
      {"silence", {0x07, 2, 0, 4}, AudioCodecType::PCM16Fixed, 2, 4},
      {"silence into planar", {0x07, 2, 0, 4}, AudioCodecType::PCM16FixedP, 8, 0},
      {"full of other channels", {0x05, 3, 1, 2, 3, 4, 5, 6}, AudioCodecType::PCM16Fixed, 8, 0},
      {"full into planar", {0x05, 2, 0, 0x40, 0, 0xC0}, AudioCodecType::PCM32FloatP, 0, 1},
      {"masked, no bit", {0x06, 2, 0x00, 1, 2}, AudioCodecType::PCM16Fixed, 8, 0},
      {"masked into too few frames", {0x06, 2, 0x01, 1, 2, 3, 4}, AudioCodecType::PCM16Fixed, 1, 0},
      {"masked", {0x06, 2, 0x01, 1, 2, 3, 4}, AudioCodecType::PCM16Fixed, 2, 2},
      {"masked into planar", {0x06, 2, 0x01, 1, 2, 3, 4}, AudioCodecType::PCM16FixedP, 2, 0},
      {"kind 0", {0x04, 2, 1, 2, 3, 4}, AudioCodecType::PCM16Fixed, 8, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto out = AudioBuffer::CreateForFormatSized(AudioFormat(r.outType, 48000, 2), r.outFrames);
    EXPECT_EQ(decoder.Decode(PacketBuffer(r.packet), *out, {}).GetCount(), r.decoded);
    // The output is cut or grown to the decoded count, also on refusal: a buffer of 8 frames is
    // left with 0. A caller must not expect its old samples to remain after a failed Decode.
    EXPECT_EQ(out->GetSampleCount(), uint64_t(r.decoded));
  }
  auto out = AudioBuffer::CreateForFormatSized(stereo16, 4);
  EXPECT_EQ(decoder.Decode(nullptr, *out, {}).GetCount(), 0);

  // Caller memory that cannot take the frames: nothing written beyond it.
  std::vector<uint8_t> memory(64, 0xA5);
  auto lent = AudioBuffer::WrapBytes(std::make_shared<AudioFormat>(stereo16), memory.data(), 8, 8);
  Bytes big = {0x05, 2};
  // Ten frames need 40 bytes and the 9 silent ones below need 36, both more than the 8 lent. Lent
  // memory cannot grow, so the calls return 0 instead of decoding a part.
  big.resize(2 + 4 * 10, 0x11);  // 10 frames
  EXPECT_EQ(decoder.Decode(PacketBuffer(big), *lent, {}).GetCount(), 0);
  EXPECT_EQ(decoder.Decode(PacketBuffer({0x07, 2, 0, 9}), *lent, {}).GetCount(), 0);
  EXPECT_EQ(Bytes(memory.begin() + 8, memory.end()), Bytes(56, 0xA5));
  // What fits is decoded in place.
  EXPECT_EQ(decoder.Decode(PacketBuffer({0x07, 2, 0, 2}), *lent, {}).GetCount(), 2);
  // The bytes were 0xA5 before, so the zeros show that the silence was written to the caller's own
  // memory. The two refused calls before it left the buffer usable.
  EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 8), Bytes(8, 0));
}

}  // namespace
