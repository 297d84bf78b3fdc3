// The Opus encoder and decoder: Init rules, the default multistream layout,
// whole-frame encoding with and without outputCallback, input conversion,
// packet queries, concealment and the other operations.

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <memory>
#include <vector>

#include "CodecTestSignals.h"
#include "media/codecs/AudioDecoderSyncOpus.h"
#include "media/codecs/AudioEncoderSyncOpus.h"

namespace {

using codec_test::FloatBuffer;
using codec_test::OpusFormat;
using codec_test::Sine;
using media::AudioCodecType;
using media::AudioFormat;
using media::OpusFrameSize;
using media::SampleCounter;

// Checks the Opus encoder and decoder classes on short sines and hand-made packet headers. A
// format from OpusFormat goes to Init, PCM buffers go to Encode, and the packets come back through
// outputCallback into a Collector or joined in the output buffer. The encoder takes its settings
// from the format's parameters, which Init may also fill in. Most calls need a successful Init
// first, and the tests pin down what they answer without one. Return values keep two cases apart:
// 0 when a call has nothing it can work on, and -1 when a decode fails.
struct Packet {
  std::vector<unsigned char> bytes;
  int64_t samples;
};

struct Collector {
  std::vector<Packet> packets;
  // The lambda holds this, so the collector must stay where it is and outlive every Encode that
  // uses the callback.
  media::IAudioStreamEncoderSync::OutputCallback Callback() {
    return [this](unsigned char* data, unsigned long long bytes, const SampleCounter& samples) {
      // The bytes are copied, so stored packets stay comparable after the encoder moves on to its
      // next frame.
      packets.push_back({std::vector<unsigned char>(data, data + bytes), samples.GetCount()});
    };
  }
};

TEST(OpusCodec, InitRefusals) {
  auto maxRate = std::make_shared<media::OpusAudioCodecParameters>();
  maxRate->bitrate = media::kOpusBitrateMax;
  auto badLayout = std::make_shared<media::OpusAudioCodecParameters>();
  badLayout->streams = 4;
  badLayout->coupledStreams = 2;
  // Four streams of which two are coupled have 4 + 2 = 6 coded channels, numbered 0 to 5. This
  // mapping uses 3 twice and 5 not at all, so the last mono stream would have no input.
  badLayout->channelMapping = {0, 4, 1, 2, 3, 3};
  auto noDuration = std::make_shared<media::OpusAudioCodecParameters>();
  noDuration->frameSize = OpusFrameSize::Default;
  auto application0 = std::make_shared<media::OpusAudioCodecParameters>();
  // The application is an encoder setting, so the table expects the decoder to accept this row.
  application0->application = media::OpusApplication(0);
  const struct Row {
    const char* name;
    AudioFormat format;
    bool encoder, decoder;
  } rows[] = {
      {"stereo defaults", OpusFormat(2, OpusFrameSize::Ms10), true, true},
      {"Max bit rate", AudioFormat(AudioCodecType::OPUS, 48000, 2, maxRate), false, false},
      {"44100 Hz", OpusFormat(2, OpusFrameSize::Ms10, 44100), false, false},
      {"16000 Hz", OpusFormat(1, OpusFrameSize::Ms20, 16000), true, true},
      {"bad stream layout", AudioFormat(AudioCodecType::OPUS, 48000, 6, badLayout), false, false},
      {"frame size without duration", AudioFormat(AudioCodecType::OPUS, 48000, 2, noDuration), false, false},
      {"unknown application", AudioFormat(AudioCodecType::OPUS, 48000, 2, application0), false, true},
      {"no parameters", AudioFormat(AudioCodecType::OPUS, 48000, 2), false, false},
      {"G.726 parameters", AudioFormat(AudioCodecType::OPUS, 48000, 1,
                                       std::make_shared<media::G726AudioCodecParameters>()),
       false, false},
      {"not Opus", AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2, std::make_shared<media::OpusAudioCodecParameters>()),
       false, false},
      {"no channels", OpusFormat(0, OpusFrameSize::Ms10), false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    media::AudioEncoderSyncOpus encoder;
    media::AudioDecoderSyncOpus decoder;
    EXPECT_EQ(encoder.Init(r.format), r.encoder);
    EXPECT_EQ(decoder.Init(r.format), r.decoder);
    // A refused Init must leave the encoder unusable: its frame length stays 0 and even a
    // well-formed 10 ms stereo buffer is turned down.
    if (!r.encoder) {
      EXPECT_EQ(encoder.GetFrameLength()->GetCount(), 0);
      auto in = FloatBuffer(Sine(1000, 0.5, 48000, 2, 480), 48000, 2);
      EXPECT_FALSE(encoder.PrepareEncode(std::make_shared<media::AlignedMemoryBuffer>(), *in, {}));
    }
  }
}

TEST(OpusCodec, DefaultMultistreamLayoutIsWrittenIntoTheParameters) {
  AudioFormat format = OpusFormat(6, OpusFrameSize::Ms20);
  media::AudioEncoderSyncOpus encoder;
  ASSERT_TRUE(encoder.Init(format));
  // Init changes the parameters that the caller's format points to, so the layout in use can be
  // read back from the format.
  const media::OpusAudioCodecParameters* pars = format.GetCodecParameters()->AsOpus();
  EXPECT_EQ(pars->streams, 6u);
  EXPECT_EQ(pars->coupledStreams, 0u);
  EXPECT_EQ(pars->channelMapping, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
  media::AudioDecoderSyncOpus decoder;
  // A second format makes the decoder work out the layout itself instead of finding the one the
  // encoder wrote.
  AudioFormat other = OpusFormat(6, OpusFrameSize::Ms20);
  ASSERT_TRUE(decoder.Init(other));
  EXPECT_EQ(other.GetCodecParameters()->AsOpus()->streams, 6u);
  EXPECT_EQ(decoder.GetPacketChannels(nullptr, 0), 6);
  // The stereo bit, 0x04, is clear, so as a single stream this packet would count as mono.
  const unsigned char toc = 0x08;
  EXPECT_EQ(decoder.GetPacketChannels(&toc, 1), 6);  // multistream: the configured count
}

TEST(OpusCodec, EncodesWholeFramesOnly) {
  media::AudioEncoderSyncOpus encoder;
  ASSERT_TRUE(encoder.Init(OpusFormat(2, OpusFrameSize::Ms10)));
  EXPECT_EQ(encoder.GetFrameLength()->GetCount(), 480);
  Collector c;
  encoder.outputCallback = c.Callback();
  auto out = std::make_shared<media::AlignedMemoryBuffer>();

  auto one = FloatBuffer(Sine(1000, 0.5, 48000, 2, 480), 48000, 2);
  EXPECT_EQ(encoder.Encode(out, *one, {}).GetCount(), 480);
  ASSERT_EQ(c.packets.size(), 1u);
  EXPECT_EQ(c.packets[0].samples, 480);
  EXPECT_EQ(out->GetSize(), c.packets[0].bytes.size());

  auto two = FloatBuffer(Sine(1000, 0.5, 48000, 2, 960), 48000, 2);
  EXPECT_EQ(encoder.Encode(out, *two, {}).GetCount(), 960);
  EXPECT_EQ(c.packets.size(), 3u);
  // Room is reserved for the largest packet of each frame, 2 * 1472 = 2944 bytes, however short
  // the real packets are.
  EXPECT_GE(out->GetCapacity(), 2u * 1472u);

  // From an offset: the frames after it must be whole frames.
  EXPECT_EQ(encoder.Encode(out, *two, SampleCounter(480, 48000)).GetCount(), 480);
  // 960 - 240 leaves 720 samples, one and a half frames. The call is refused as a whole, so the
  // complete first frame is not encoded either.
  EXPECT_EQ(encoder.Encode(out, *two, SampleCounter(240, 48000)).GetCount(), 0);

  // 500 samples are one frame and 20 over, which PrepareEncode and Encode both refuse.
  auto odd = FloatBuffer(Sine(1000, 0.5, 48000, 2, 500), 48000, 2);
  EXPECT_FALSE(encoder.PrepareEncode(out, *odd, {}));
  EXPECT_EQ(encoder.Encode(out, *odd, {}).GetCount(), 0);
  auto mono = FloatBuffer(Sine(1000, 0.5, 48000, 1, 480), 48000, 1);
  EXPECT_EQ(encoder.Encode(out, *mono, {}).GetCount(), 0);  // another channel count
  EXPECT_EQ(encoder.Encode(nullptr, *one, {}).GetCount(), 0);
  // One packet from the first call, two from the second and one from the offset call; the refused
  // calls must not have reached the callback.
  EXPECT_EQ(c.packets.size(), 4u);
}

TEST(OpusCodec, WithoutCallbackPacketsFollowEachOtherInOut) {
  const auto samples = Sine(440, 0.3, 48000, 1, 4 * 960);
  auto in = FloatBuffer(samples, 48000, 1);
  media::AudioEncoderSyncOpus withCallback;
  ASSERT_TRUE(withCallback.Init(OpusFormat(1, OpusFrameSize::Ms20)));
  Collector c;
  withCallback.outputCallback = c.Callback();
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  ASSERT_EQ(withCallback.Encode(out, *in, {}).GetCount(), 4 * 960);

  // A second encoder with the same settings and input produces the same packets, so its joined
  // output can be compared byte for byte with the collected ones.
  media::AudioEncoderSyncOpus without;
  ASSERT_TRUE(without.Init(OpusFormat(1, OpusFrameSize::Ms20)));
  auto joined = std::make_shared<media::AlignedMemoryBuffer>();
  ASSERT_EQ(without.Encode(joined, *in, {}).GetCount(), 4 * 960);
  std::vector<unsigned char> expected;
  for (const Packet& p : c.packets) expected.insert(expected.end(), p.bytes.begin(), p.bytes.end());
  // The joined buffer holds packet bytes only, with no lengths or separators between them.
  EXPECT_EQ(std::vector<unsigned char>(joined->GetData(), joined->GetData() + joined->GetSize()), expected);
}

TEST(OpusCodec, Pcm24InputIsConvertedFrameByFrame) {
  const auto samples = Sine(1000, 0.5, 48000, 2, 3 * 480);
  auto floats = FloatBuffer(samples, 48000, 2);
  auto pcm24 = media::AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM24Fixed, 48000, 2), 3 * 480);
  ASSERT_EQ(pcm24->ConvertFrom(*floats), 3u * 480);
  // Going back to float from the 24-bit samples gives the reference encoder the same rounding; the
  // original floats could lead to different packets. The buffer starts with no room and relies on
  // ConvertFrom to make it.
  auto backToFloat = media::AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 48000, 2), 0);
  ASSERT_EQ(backToFloat->ConvertFrom(*pcm24), 3u * 480);

  media::AudioEncoderSyncOpus fromPcm24, fromFloat;
  ASSERT_TRUE(fromPcm24.Init(OpusFormat(2, OpusFrameSize::Ms10)));
  ASSERT_TRUE(fromFloat.Init(OpusFormat(2, OpusFrameSize::Ms10)));
  Collector a, b;
  fromPcm24.outputCallback = a.Callback();
  fromFloat.outputCallback = b.Callback();
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  EXPECT_EQ(fromPcm24.Encode(out, *pcm24, {}).GetCount(), 3 * 480);
  EXPECT_EQ(fromFloat.Encode(out, *backToFloat, {}).GetCount(), 3 * 480);
  ASSERT_EQ(a.packets.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(a.packets[i].bytes, b.packets[i].bytes) << i;
}

TEST(OpusCodec, ControlsBeforeAndAfterInit) {
  media::AudioEncoderSyncOpus encoder;
  // Without an encoder the controls answer -1, and the length queries below answer 0.
  EXPECT_EQ(encoder.SetBitrate(32000), -1);
  EXPECT_EQ(encoder.GetBitrate(), -1);
  EXPECT_EQ(encoder.GetLookahead()->GetCount(), 0);
  EXPECT_EQ(encoder.GetEncodedBytesPerFrame(), 0u);
  AudioFormat format = OpusFormat(1, OpusFrameSize::Ms20);
  format.GetCodecParameters()->AsOpus()->bitrate = 32000;
  ASSERT_TRUE(encoder.Init(format));
  EXPECT_EQ(encoder.GetBitrate(), 32000);
  // 32000 bit/s are 4000 bytes per second, so a 20 ms frame of 960 samples comes to 80 bytes.
  EXPECT_EQ(encoder.GetEncodedBytesPerFrame(), 960u * 4000 / 48000);
  EXPECT_GT(encoder.GetLookahead()->GetCount(), 0);
  EXPECT_EQ(encoder.SetBitrate(24000), OPUS_OK);
  EXPECT_EQ(encoder.GetBitrate(), 24000);
  // libopus takes a negative bit rate only for its two special values, and -5 is neither.
  EXPECT_NE(encoder.SetBitrate(-5), OPUS_OK);
  EXPECT_EQ(encoder.GetInputCodecTypes().size(), 2u);
  // Reset keeps the configuration, so the frame length survives it; Terminate below brings back
  // the answers given before Init.
  encoder.Reset();
  EXPECT_EQ(encoder.GetFrameLength()->GetCount(), 960);
  encoder.Terminate();
  EXPECT_EQ(encoder.GetFrameLength()->GetCount(), 0);
  EXPECT_EQ(encoder.GetBitrate(), -1);
}

TEST(OpusCodec, DecoderQueriesAndConcealment) {
  media::AudioDecoderSyncOpus decoder;
  EXPECT_EQ(decoder.GetPacketSamples(nullptr, 0).GetCount(), 0);
  EXPECT_EQ(decoder.GetPacketChannels(nullptr, 0), 0);
  ASSERT_TRUE(decoder.Init(OpusFormat(2, OpusFrameSize::Ms20)));
  EXPECT_EQ(decoder.GetFrameLength().GetCount(), 960);
  EXPECT_EQ(decoder.GetOutputCodecTypes().size(), 3u);

  // The top five bits of the first byte hold the configuration, 0x08 >> 3 = 1, the next bit tells
  // stereo, and the low two bits tell how the frames are counted.
  const unsigned char silk20ms = 0x08;  // configuration 1, mono, one frame
  EXPECT_EQ(decoder.GetPacketSamples(&silk20ms, 1).GetCount(), 960);
  // The count comes from the packet, not from the two channels the decoder was set up with.
  EXPECT_EQ(decoder.GetPacketChannels(&silk20ms, 1), 1);
  const unsigned char stereo = 0x08 | 0x04;
  EXPECT_EQ(decoder.GetPacketChannels(&stereo, 1), 2);
  // With both low bits set, the next byte holds the frame count in its low six bits: 6 * 960 =
  // 5760 samples, the longest duration a packet may have.
  const unsigned char code3[2] = {0x08 | 0x03, 0x06};  // six 20 ms frames: 120 ms
  EXPECT_EQ(decoder.GetPacketSamples(code3, 2).GetCount(), 5760);
  // 7 * 960 = 6720 samples exceed the limit of 5760, so the packet is reported as having none.
  const unsigned char tooLong[2] = {0x08 | 0x03, 0x07};  // 140 ms
  EXPECT_EQ(decoder.GetPacketSamples(tooLong, 2).GetCount(), 0);
  EXPECT_EQ(decoder.GetPacketSamples(code3, 1).GetCount(), 0);  // frame count missing
  // After Init no packet stands for a lost one, which lasts one configured frame; before Init the
  // same call gave 0.
  EXPECT_EQ(decoder.GetPacketSamples(nullptr, 0).GetCount(), 960);

  auto out = media::AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 48000, 2), 960);
  // A null packet asks for concealment, which fills one configured frame.
  EXPECT_EQ(decoder.Decode(nullptr, *out, {}).GetCount(), 960);
  EXPECT_EQ(out->GetSampleCount(), 960u);
  auto pcm24 = media::AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM24Fixed, 48000, 2), 1000);
  // Writing 960 samples from offset 40 ends exactly at the 1000 samples of room, and the buffer's
  // count then includes the part before the offset.
  EXPECT_EQ(decoder.Decode(nullptr, *pcm24, SampleCounter(40, 48000)).GetCount(), 960);
  EXPECT_EQ(pcm24->GetSampleCount(), 1000u);
  // Concealment into too little room writes nothing.
  auto small = media::AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 48000, 2), 500);
  // One frame needs 960 samples and only 500 fit, so this counts as a failed decode.
  EXPECT_EQ(decoder.Decode(nullptr, *small, {}).GetCount(), -1);
  // Out of another channel count, or nothing at the offset.
  auto mono = media::AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 48000, 1), 960);
  EXPECT_EQ(decoder.Decode(nullptr, *mono, {}).GetCount(), 0);
  // The offset equals the capacity, so there is no room at all, and the answer is 0 rather than
  // -1.
  EXPECT_EQ(decoder.Decode(nullptr, *out, SampleCounter(960, 48000)).GetCount(), 0);

  media::AudioDecoderSyncOpus longFrames;
  ASSERT_TRUE(longFrames.Init(OpusFormat(1, OpusFrameSize::Ms120)));
  EXPECT_EQ(longFrames.GetFrameLength().GetCount(), 5760);
  EXPECT_EQ(longFrames.GetPacketSamples(nullptr, 0).GetCount(), 5760);
}

TEST(OpusCodec, AGarbagePacketDecodesToMinusOne) {
  media::AudioDecoderSyncOpus decoder;
  ASSERT_TRUE(decoder.Init(OpusFormat(1, OpusFrameSize::Ms20)));
  auto packet = std::make_shared<media::AlignedMemoryBuffer>();
  // The low six bits of 0xFF ask for 63 frames of 20 ms, 1260 ms in all, far over the 120 ms
  // limit.
  const unsigned char bad[3] = {0x0B, 0xFF, 0xFF};  // code 3 with an impossible frame count
  ASSERT_TRUE(packet->PutDataToBuffer(0, bad, 3));
  auto out = media::AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 48000, 1), 960);
  EXPECT_EQ(decoder.Decode(packet, *out, {}).GetCount(), -1);
  // A failed decode must not mark any samples in the output as valid.
  EXPECT_EQ(out->GetSampleCount(), 0u);
}

}  // namespace
