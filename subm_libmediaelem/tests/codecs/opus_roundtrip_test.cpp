// Real libopus round trips through our Opus classes: a 1 kHz sine comes back
// at 1 kHz and at its level for mono, stereo and 6-channel multistream at
// every frame size; our packets decode with bare libopus and bare libopus
// packets decode with ours, sample for sample; 16- and 24-bit paths; and a
// long packet never writes outside the decoder's buffers.

#include <gtest/gtest.h>
#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CodecTestSignals.h"
#include "media/codecs/AudioDecoderSyncOpus.h"
#include "media/codecs/AudioEncoderSyncOpus.h"

namespace {

using namespace codec_test;
using media::AudioBuffer;
using media::AudioCodecType;
using media::AudioFormat;
using media::OpusFrameSize;
using media::SampleCounter;

using Packets = std::vector<std::vector<unsigned char>>;

// Sends sines through the encoder and decoder classes and judges the result by frequency and
// level, or compares it exactly with what plain libopus calls give. EncodeFrames cuts the input
// into frames and collects the packets, PacketBuffer wraps each one for Decode, and DecodeAll
// joins the decoded samples as interleaved floats. Encoders and decoders carry state from packet
// to packet, so an exact comparison needs fresh instances on both sides, equal settings, and the
// same packets in the same order. The plain libopus handles are created and destroyed by hand
// within each test or helper.
std::shared_ptr<media::AlignedMemoryBuffer> PacketBuffer(const std::vector<unsigned char>& bytes) {
  auto b = std::make_shared<media::AlignedMemoryBuffer>();
  b->PutDataToBuffer(0, bytes.data(), bytes.size());
  return b;
}

// Encodes interleaved float samples frame by frame, as the RTP sender does.
Packets EncodeFrames(media::AudioEncoderSyncOpus& encoder, const std::vector<float>& samples, uint32_t channels) {
  Packets packets;
  // The callback refers to the local packets, so it is valid only while this call runs; whoever
  // encodes further with the same encoder sets another callback first.
  encoder.outputCallback = [&](unsigned char* data, unsigned long long bytes, const SampleCounter& s) {
    EXPECT_EQ(s.GetCount(), encoder.GetFrameLength()->GetCount());
    packets.emplace_back(data, data + bytes);
  };
  const uint64_t frame = uint64_t(encoder.GetFrameLength()->GetCount());
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  const uint64_t frames = samples.size() / channels;
  // Input after the last whole frame is left out, so callers choose lengths that divide evenly
  // when sizes must match.
  for (uint64_t f = 0; f + frame <= frames; f += frame) {
    std::vector<float> one(samples.begin() + long(f * channels), samples.begin() + long((f + frame) * channels));
    auto in = FloatBuffer(one, 48000, channels);
    EXPECT_EQ(encoder.Encode(out, *in, {}).GetCount(), int64_t(frame));
  }
  return packets;
}

// Decodes each packet into its own float buffer and joins the results.
std::vector<float> DecodeAll(media::AudioDecoderSyncOpus& decoder, const Packets& packets, uint32_t channels,
                             AudioCodecType outType = AudioCodecType::PCM32Float) {
  std::vector<float> all;
  for (const auto& p : packets) {
    // The length is read from the packet, not from the decoder's setup, so the output buffer fits
    // each packet exactly.
    const int64_t n = decoder.GetPacketSamples(p.data(), p.size()).GetCount();
    EXPECT_GT(n, 0);
    auto out = AudioBuffer::CreateForFormatSized(AudioFormat(outType, 48000, channels), uint64_t(n));
    EXPECT_EQ(decoder.Decode(PacketBuffer(p), *out, {}).GetCount(), n);
    // The samples are joined as floats whatever outType is, so one helper serves the integer
    // formats too.
    const std::vector<float> f = FloatsOf(*out);
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

// Pairs a frame size code with its length in samples per channel at 48 kHz, 48 to the millisecond:
// 2.5 ms are 120.
struct FrameSizeRow {
  OpusFrameSize code;
  int64_t frames;
};

const FrameSizeRow kFrameSizes[] = {
    {OpusFrameSize::Ms2_5, 120}, {OpusFrameSize::Ms5, 240},   {OpusFrameSize::Ms10, 480},
    {OpusFrameSize::Ms20, 960},  {OpusFrameSize::Ms40, 1920}, {OpusFrameSize::Ms60, 2880},
    {OpusFrameSize::Ms80, 3840}, {OpusFrameSize::Ms100, 4800}, {OpusFrameSize::Ms120, 5760},
};

// The sine comes back within 1 Hz of 1 kHz and within 1 dB of its level in
// every channel, measured after the first 200 ms (seen: 0.06 Hz, 0.3 dB).
constexpr double kHzTolerance = 1.0;
constexpr double kLevelToleranceDb = 1.0;

TEST(OpusRoundTrip, SineComesBackAtEachFrameSizeAndLayout) {
  const uint32_t layouts[] = {1, 2, 6};
  // Dividing evenly matters because EncodeFrames drops a partial frame: 57600 gives 10 packets of
  // 120 ms, 15 of 80 ms and 480 of 2.5 ms.
  constexpr uint64_t kFrames = 57600;  // 1.2 s: whole frames of every size
  for (uint32_t channels : layouts) {
    const std::vector<float> input = Sine(1000, 0.5, 48000, channels, kFrames);
    for (const FrameSizeRow& row : kFrameSizes) {
      SCOPED_TRACE(testing::Message() << channels << " channels, frame " << row.frames);
      AudioFormat format = OpusFormat(channels, row.code);
      // 32 kbit/s per channel, and room for the largest packet of 120 ms of
      // six streams: a multistream packet cut at its byte limit starves its
      // last streams.
      format.GetCodecParameters()->AsOpus()->bitrate = 32000 * int32_t(channels);
      // Six channels at 32 kbit/s make 192000 bit/s, or 2880 bytes on average in 120 ms, already
      // more than a 1472-byte limit would let through.
      format.GetCodecParameters()->AsOpus()->maxEncodedLength = 7600;
      media::AudioEncoderSyncOpus encoder;
      media::AudioDecoderSyncOpus decoder;
      ASSERT_TRUE(encoder.Init(format));
      ASSERT_TRUE(decoder.Init(format));
      ASSERT_EQ(encoder.GetFrameLength()->GetCount(), row.frames);
      ASSERT_EQ(decoder.GetFrameLength().GetCount(), row.frames);
      const Packets packets = EncodeFrames(encoder, input, channels);
      ASSERT_EQ(packets.size(), kFrames / uint64_t(row.frames));
      const std::vector<float> output = DecodeAll(decoder, packets, channels);
      // The sizes match, yet the codec delays the signal, so the output is not compared sample by
      // sample with the input.
      ASSERT_EQ(output.size(), input.size());
      for (uint32_t c = 0; c < channels; ++c) {
        // 9600 samples are the 200 ms left out at the start, where the codec delay and its
        // settling would disturb the measurement.
        EXPECT_NEAR(ZeroCrossingHz(output, channels, c, 9600, 48000), 1000.0, kHzTolerance) << "channel " << c;
        // The output level is taken against the same input channel, so 0 dB means unchanged.
        const double levelDb = ToDb(Rms(output, channels, c, 9600) / Rms(input, channels, c, 9600));
        EXPECT_NEAR(levelDb, 0.0, kLevelToleranceDb) << "channel " << c;
      }
    }
  }
}

TEST(OpusRoundTrip, OurPacketsDecodeWithBareLibopusSampleForSample) {
  const std::vector<float> input = Sine(700, 0.4, 48000, 2, 20 * 960);
  media::AudioEncoderSyncOpus encoder;
  media::AudioDecoderSyncOpus decoder;
  ASSERT_TRUE(encoder.Init(OpusFormat(2, OpusFrameSize::Ms20)));
  ASSERT_TRUE(decoder.Init(OpusFormat(2, OpusFrameSize::Ms20)));
  const Packets packets = EncodeFrames(encoder, input, 2);
  const std::vector<float> ours = DecodeAll(decoder, packets, 2);

  int error = 0;
  OpusDecoder* bare = opus_decoder_create(48000, 2, &error);
  ASSERT_EQ(error, OPUS_OK);
  std::vector<float> theirs;
  // 5760 samples per channel are 120 ms, the longest packet, so any valid packet fits; the 2 is
  // for the stereo interleaving.
  std::vector<float> frame(5760 * 2);
  for (const auto& p : packets) {
    // The count passed and returned is per channel, and the last argument, 0, asks for normal
    // decoding without error correction data.
    const int n = opus_decode_float(bare, p.data(), opus_int32(p.size()), frame.data(), 5760, 0);
    ASSERT_EQ(n, 960);
    theirs.insert(theirs.end(), frame.begin(), frame.begin() + n * 2);
  }
  opus_decoder_destroy(bare);
  // Exact equality of floats holds because both decoders start fresh, run the same library and
  // take the same packets in order.
  EXPECT_EQ(ours, theirs);
}

TEST(OpusRoundTrip, BareLibopusPacketsDecodeWithOursSampleForSample) {
  const std::vector<float> input = Sine(1200, 0.4, 48000, 1, 30 * 480);
  int error = 0;
  // The application and the other settings need not match our encoder here: only decoding is
  // compared, and the packets serve as common input.
  OpusEncoder* bare = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &error);
  ASSERT_EQ(error, OPUS_OK);
  Packets packets;
  std::vector<unsigned char> packet(1500);
  for (size_t f = 0; f + 480 <= input.size(); f += 480) {
    const int n = opus_encode_float(bare, input.data() + f, 480, packet.data(), 1500);
    ASSERT_GT(n, 0);
    packets.emplace_back(packet.begin(), packet.begin() + n);
  }
  opus_encoder_destroy(bare);

  media::AudioDecoderSyncOpus ours;
  ASSERT_TRUE(ours.Init(OpusFormat(1, OpusFrameSize::Ms10)));
  const std::vector<float> decoded = DecodeAll(ours, packets, 1);
  // A new decoder, so that it starts from the same empty history as ours did.
  OpusDecoder* reference = opus_decoder_create(48000, 1, &error);
  std::vector<float> expected;
  std::vector<float> frame(5760);
  for (const auto& p : packets) {
    const int n = opus_decode_float(reference, p.data(), opus_int32(p.size()), frame.data(), 5760, 0);
    expected.insert(expected.end(), frame.begin(), frame.begin() + n);
  }
  opus_decoder_destroy(reference);
  EXPECT_EQ(decoded, expected);
  // The first 4800 samples, 100 ms, are skipped. This check on the tone would notice an error that
  // both decodings share.
  EXPECT_NEAR(ZeroCrossingHz(decoded, 1, 0, 4800, 48000), 1200.0, kHzTolerance);
}

TEST(OpusRoundTrip, MultistreamPacketsMatchBareMultistreamCalls) {
  const uint32_t channels = 6;
  const std::vector<float> input = Sine(1000, 0.3, 48000, channels, 10 * 960);
  AudioFormat format = OpusFormat(channels, OpusFrameSize::Ms20);
  media::OpusAudioCodecParameters* pars = format.GetCodecParameters()->AsOpus();
  pars->streams = 4;
  pars->coupledStreams = 2;
  // Values below 4 belong to the two coupled streams: channels 0 and 2 form the first pair,
  // channels 3 and 4 the second. Values 4 and 5 are the mono streams, taken by channels 1 and 5.
  pars->channelMapping = {0, 4, 1, 2, 3, 5};
  media::AudioEncoderSyncOpus encoder;
  media::AudioDecoderSyncOpus decoder;
  ASSERT_TRUE(encoder.Init(format));
  ASSERT_TRUE(decoder.Init(format));
  const Packets packets = EncodeFrames(encoder, input, channels);
  const std::vector<float> ours = DecodeAll(decoder, packets, channels);

  int error = 0;
  // The layout must be the one the packets were encoded with, since a packet does not carry the
  // mapping.
  OpusMSDecoder* bare = opus_multistream_decoder_create(48000, 6, 4, 2, pars->channelMapping.data(), &error);
  ASSERT_EQ(error, OPUS_OK);
  std::vector<float> theirs;
  std::vector<float> frame(5760 * channels);
  for (const auto& p : packets) {
    const int n = opus_multistream_decode_float(bare, p.data(), opus_int32(p.size()), frame.data(), 5760, 0);
    ASSERT_EQ(n, 960);
    theirs.insert(theirs.end(), frame.begin(), frame.begin() + n * channels);
  }
  opus_multistream_decoder_destroy(bare);
  EXPECT_EQ(ours, theirs);
}

TEST(OpusRoundTrip, SixteenAndTwentyFourBitPaths) {
  const std::vector<float> input = Sine(1000, 0.5, 48000, 2, 10 * 480);
  auto floats = FloatBuffer(input, 48000, 2);
  auto pcm16 = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2), 10 * 480);
  ASSERT_EQ(pcm16->ConvertFrom(*floats), 10u * 480);

  // 16-bit input goes to opus_encode as it is.
  media::AudioEncoderSyncOpus encoder;
  ASSERT_TRUE(encoder.Init(OpusFormat(2, OpusFrameSize::Ms10)));
  Packets ours;
  encoder.outputCallback = [&](unsigned char* d, unsigned long long n, const SampleCounter&) {
    ours.emplace_back(d, d + n);
  };
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  ASSERT_EQ(encoder.Encode(out, *pcm16, {}).GetCount(), 10 * 480);
  int error = 0;
  // The packets are compared byte for byte, so the application and every control below must equal
  // what our encoder ends up with; a changed default there has to be repeated here.
  OpusEncoder* bare = opus_encoder_create(48000, 2, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(bare, OPUS_SET_COMPLEXITY(9));
  opus_encoder_ctl(bare, OPUS_SET_SIGNAL(OPUS_AUTO));
  opus_encoder_ctl(bare, OPUS_SET_DTX(0));
  opus_encoder_ctl(bare, OPUS_SET_INBAND_FEC(0));
  opus_encoder_ctl(bare, OPUS_SET_PACKET_LOSS_PERC(0));
  opus_encoder_ctl(bare, OPUS_SET_VBR_CONSTRAINT(0));
  std::vector<unsigned char> packet(1472);
  for (size_t i = 0; i < ours.size(); ++i) {
    // Each frame advances 480 * 2 interleaved 16-bit values, matching how Encode splits the ten
    // frames it got in one call.
    const auto* pcm = reinterpret_cast<const opus_int16*>(pcm16->GetData()) + i * 480 * 2;
    // The byte limit is part of the comparison too, because libopus fits its packet to the room it
    // is given.
    const int n = opus_encode(bare, pcm, 480, packet.data(), 1472);
    ASSERT_GT(n, 0);
    EXPECT_EQ(ours[i], std::vector<unsigned char>(packet.begin(), packet.begin() + n)) << i;
  }
  opus_encoder_destroy(bare);

  // 16-bit output is what opus_decode writes; 24-bit output is the float
  // decoding converted.
  media::AudioDecoderSyncOpus to16, toFloat, to24;
  // The loop goes over pointers because each decoder must be set up in place. Three are needed: a
  // packet changes its decoder's state, so each output format needs a decoder that sees every
  // packet once.
  for (auto* d : {&to16, &toFloat, &to24}) ASSERT_TRUE(d->Init(OpusFormat(2, OpusFrameSize::Ms10)));
  OpusDecoder* reference = opus_decoder_create(48000, 2, &error);
  std::vector<opus_int16> bare16(5760 * 2);
  for (const auto& p : ours) {
    auto o16 = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2), 480);
    auto oFloat = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 48000, 2), 480);
    auto o24 = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM24FixedP, 48000, 2), 480);
    ASSERT_EQ(to16.Decode(PacketBuffer(p), *o16, {}).GetCount(), 480);
    ASSERT_EQ(toFloat.Decode(PacketBuffer(p), *oFloat, {}).GetCount(), 480);
    ASSERT_EQ(to24.Decode(PacketBuffer(p), *o24, {}).GetCount(), 480);
    ASSERT_EQ(opus_decode(reference, p.data(), opus_int32(p.size()), bare16.data(), 5760, 0), 480);
    // 480 samples of two channels at 2 bytes each make 480 * 4 bytes.
    EXPECT_EQ(0, std::memcmp(o16->GetData(), bare16.data(), 480 * 4));
    auto expected24 = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM24FixedP, 48000, 2), 480);
    // The expected 24-bit samples come from our own float decoding, so this checks the conversion
    // step; the float decoding itself is compared with libopus in the tests above.
    ASSERT_EQ(expected24->CopySamplesFrom(*oFloat, 0, 0, 0), 480u);
    // Two channels of 3 bytes each make 6 bytes per sample position.
    EXPECT_EQ(0, std::memcmp(o24->GetData(), expected24->GetData(), 480 * 6));
  }
  opus_decoder_destroy(reference);
}

// A 120 ms packet from a bare encoder.
std::vector<unsigned char> LongPacket() {
  const std::vector<float> input = Sine(1000, 0.5, 48000, 1, 5760);
  int error = 0;
  OpusEncoder* bare = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
  std::vector<unsigned char> packet(4000);
  // All 5760 samples go into one call, so the result is one packet of 120 ms and not several
  // shorter ones.
  const int n = opus_encode_float(bare, input.data(), 5760, packet.data(), 4000);
  opus_encoder_destroy(bare);
  // A failed encode returns a negative number, which becomes an empty packet that the caller's
  // assertion stops on.
  packet.resize(size_t(n > 0 ? n : 0));
  return packet;
}

TEST(OpusRoundTrip, ALongPacketNeverWritesOutsideTheBuffers) {
  const std::vector<unsigned char> longPacket = LongPacket();
  ASSERT_FALSE(longPacket.empty());
  const std::vector<float> input = Sine(1000, 0.5, 48000, 1, 5 * 480);
  media::AudioEncoderSyncOpus encoder;
  ASSERT_TRUE(encoder.Init(OpusFormat(1, OpusFrameSize::Ms10)));
  // 5 * 480 samples make five packets of 10 ms, used to bring each decoder into normal running
  // first.
  const Packets shortPackets = EncodeFrames(encoder, input, 1);

  for (AudioCodecType outType : {AudioCodecType::PCM24Fixed, AudioCodecType::PCM16Fixed, AudioCodecType::PCM32Float}) {
    SCOPED_TRACE(int(outType));
    media::AudioDecoderSyncOpus decoder;
    ASSERT_TRUE(decoder.Init(OpusFormat(1, OpusFrameSize::Ms10)));
    DecodeAll(decoder, shortPackets, 1, outType);  // the conversion buffer is made for 10 ms packets first
    // The decoder was set up for 10 ms but must report the packet's real length, twelve times as
    // much.
    ASSERT_EQ(decoder.GetPacketSamples(longPacket.data(), longPacket.size()).GetCount(), 5760);
    auto big = AudioBuffer::CreateForFormatSized(AudioFormat(outType, 48000, 1), 5760);
    // With enough room the long packet decodes in full, so the failure further down comes from the
    // destination and not from the packet.
    EXPECT_EQ(decoder.Decode(PacketBuffer(longPacket), *big, {}).GetCount(), 5760);

    // Into caller memory of 480 frames with a fenced tail: -1, nothing written.
    const uint64_t sampleBytes = media::GetPcmSampleInfo(outType).bytesPerSample;
    // The buffer is given only the first 480 samples of this memory; the 64 after them are the
    // fence, and the fill byte makes a stray write visible.
    std::vector<uint8_t> memory((480 + 64) * sampleBytes, 0xA5);
    auto small = AudioBuffer::WrapBytesForFormat(AudioFormat(outType, 48000, 1), memory.data(), 480 * sampleBytes, 0);
    ASSERT_TRUE(small);
    EXPECT_EQ(decoder.Decode(PacketBuffer(longPacket), *small, {}).GetCount(), -1);
    // The whole memory is compared, so a partial write inside the 480 samples fails the test just
    // like one in the fence.
    EXPECT_EQ(memory, std::vector<uint8_t>(memory.size(), 0xA5));
  }
}

}  // namespace
