// The G.726 encoder and decoder of the RTP media path: sizes and Init rules,
// whole packets, conversion of other PCM, bit-rate changes, and an encoder and
// decoder that stay inside their buffers.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "G726TestSignals.h"
#include "media/codecs/AudioCodecSyncG726.h"

namespace {

using codec_test::SnrDb;
using codec_test::SpeechLike;
using media::AudioBuffer;
using media::AudioCodecType;
using media::AudioFormat;
using media::SampleCounter;

// The defaults describe a format that Init accepts: 2736 samples of 3 bits are 8208 bits, or 1026
// whole bytes. Tests change one argument at a time from there.
AudioFormat G726Format(media::G726Bitrate rate = media::G726Bitrate::Kbit24, uint32_t frame = 2736,
                       media::G726Packing packing = media::G726Packing::Left,
                       media::G726Encoding encoding = media::G726Encoding::Linear, uint32_t sampleRate = 8000,
                       uint32_t channels = 1) {
  auto pars = std::make_shared<media::G726AudioCodecParameters>();
  pars->bitrate = rate;
  pars->frameSizeSamples = frame;
  pars->packing = packing;
  pars->encoding = encoding;
  return AudioFormat(AudioCodecType::G726, sampleRate, channels, pars);
}

media::AudioBufferPtr Speech16(const std::vector<int16_t>& samples) {
  auto b = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 8000, 1), samples.size());
  // Two bytes per sample is right because the buffer is 16-bit mono; with more channels this would
  // fill just a part of it.
  std::memcpy(b->GetData(), samples.data(), samples.size() * 2);
  return b;
}

std::vector<int16_t> Int16sOf(const AudioBuffer& b) {
  // The vector has one element per sample position, so this helper suits mono buffers.
  std::vector<int16_t> out(b.GetSampleCount());
  b.ReadPcm(out.data(), 16, false, 1, false);
  return out;
}

// Reserves space but stores nothing, so GetSize afterwards tells what Encode wrote. Callers ask
// for at least one byte more than a frame, since Encode refuses a buffer whose capacity is exactly
// one frame.
std::shared_ptr<media::AlignedMemoryBuffer> Room(uint64_t bytes) {
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  out->Reserve(bytes, false);
  return out;
}

TEST(G726Codec, InitRules) {
  // A frame must fill whole bytes. At 40 kbit/s a sample has 5 bits, so 4 samples give 20 bits and
  // are refused, while 8 give 40 bits, or 5 bytes. A frame size of 0 is accepted and reported as 0
  // samples and 0 bytes.
  const struct Row {
    const char* name;
    AudioFormat format;
    bool ok;
    int64_t frame;
    uint64_t frameBytes;
  } rows[] = {
      {"defaults", G726Format(), true, 2736, 1026},
      {"40 kbit/s, 4 samples", G726Format(media::G726Bitrate::Kbit40, 4), false, 0, 0},
      {"40 kbit/s, 8 samples", G726Format(media::G726Bitrate::Kbit40, 8), true, 8, 5},
      {"16 kbit/s, 160 samples", G726Format(media::G726Bitrate::Kbit16, 160), true, 160, 40},
      {"32 kbit/s, 1 sample", G726Format(media::G726Bitrate::Kbit32, 1), false, 0, 0},
      {"no frame size", G726Format(media::G726Bitrate::Kbit24, 0), true, 0, 0},
      {"no bit rate", G726Format(media::G726Bitrate(7), 8), false, 0, 0},
      {"16000 Hz", G726Format(media::G726Bitrate::Kbit24, 2736, media::G726Packing::Left,
                              media::G726Encoding::Linear, 16000),
       false, 0, 0},
      {"stereo", G726Format(media::G726Bitrate::Kbit24, 2736, media::G726Packing::Left, media::G726Encoding::Linear,
                            8000, 2),
       false, 0, 0},
      {"no parameters", AudioFormat(AudioCodecType::G726, 8000, 1), false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    media::AudioEncoderSyncG726 encoder;
    media::AudioDecoderSyncG726 decoder;
    EXPECT_EQ(encoder.Init(r.format), r.ok);
    EXPECT_EQ(decoder.Init(r.format), r.ok);
    // The rest is skipped after a failed Init because an encoder without a valid format may have
    // no frame length, and reading an empty optional is undefined.
    if (!r.ok) continue;
    EXPECT_EQ(encoder.GetFrameLength()->GetCount(), r.frame);
    EXPECT_EQ(decoder.GetFrameLength().GetCount(), r.frame);
    EXPECT_EQ(encoder.GetEncodedBytesPerFrame(), r.frameBytes);
  }
  media::AudioEncoderSyncG726 fresh;
  EXPECT_FALSE(fresh.GetFrameLength().has_value());
  EXPECT_EQ(fresh.GetBitrate(), -1);
  // A bit rate cannot be set before Init, even one that the codec supports.
  EXPECT_EQ(fresh.SetBitrate(32000), -1);
  EXPECT_EQ(fresh.GetEncodedBytesPerFrame(), 0u);
  EXPECT_EQ(fresh.GetInputCodecTypes().size(), 5u);
  media::AudioDecoderSyncG726 freshDecoder;
  // The length is not zero but the pointer is null, so a decoder without a format must answer
  // before it reads the packet.
  EXPECT_EQ(freshDecoder.GetPacketSamples(nullptr, 1026).GetCount(), 0);
  EXPECT_EQ(freshDecoder.GetFrameLength().GetCount(), 0);
  // The channel count is 1 even without Init or a packet: it does not come from the data, as G.726
  // here is mono.
  EXPECT_EQ(freshDecoder.GetPacketChannels(nullptr, 0), 1);
}

TEST(G726Codec, OneFrameMakesOnePacket) {
  media::AudioEncoderSyncG726 encoder;
  media::AudioDecoderSyncG726 decoder;
  ASSERT_TRUE(encoder.Init(G726Format()));
  ASSERT_TRUE(decoder.Init(G726Format()));
  std::vector<uint8_t> packet;
  int64_t callbackSamples = 0;
  // The lambda refers to the two locals above and overwrites them on each call, so `packet` holds
  // the latest packet, and the longer Encode further down replaces it.
  encoder.outputCallback = [&](unsigned char* d, unsigned long long n, const SampleCounter& s) {
    packet.assign(d, d + n);
    callbackSamples = s.GetCount();
  };
  const std::vector<int16_t> speech = SpeechLike(2736);
  auto out = Room(1027);
  EXPECT_EQ(encoder.Encode(out, *Speech16(speech), {}).GetCount(), 2736);
  EXPECT_EQ(packet.size(), 1026u);
  // The packet arrives in two ways, through the callback and in `out`, and both must have the same
  // size.
  EXPECT_EQ(out->GetSize(), 1026u);
  EXPECT_EQ(callbackSamples, 2736);
  // 1026 bytes are 8208 bits, and at 3 bits a sample that gives back 2736.
  EXPECT_EQ(decoder.GetPacketSamples(packet.data(), packet.size()).GetCount(), 2736);

  auto in = std::make_shared<media::AlignedMemoryBuffer>();
  in->PutDataToBuffer(0, packet.data(), packet.size());
  // The output starts with no samples, so Decode has to make the room itself.
  auto decoded = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 8000, 1), 0);
  EXPECT_EQ(decoder.Decode(in, *decoded, {}).GetCount(), 2736);
  // The codec is lossy, so the result is judged by its signal-to-noise ratio and not sample by
  // sample.
  EXPECT_GE(SnrDb(speech, Int16sOf(*decoded), 400), 13.0);

  // A frame and a half: room is made for all of it.
  const std::vector<int16_t> longer = SpeechLike(4104);
  auto small = Room(1027);
  // The input need not be a multiple of the frame, just at least one. 4104 samples x 3 bits / 8
  // are 1539 bytes in one packet, so the buffer must grow beyond the 1027 bytes it began with.
  EXPECT_EQ(encoder.Encode(small, *Speech16(longer), {}).GetCount(), 4104);
  EXPECT_EQ(packet.size(), 1539u);
  EXPECT_GE(small->GetCapacity(), 1539u);

  // Less than a frame, or an output buffer below one frame: nothing.
  EXPECT_EQ(encoder.Encode(Room(1027), *Speech16(SpeechLike(2735)), {}).GetCount(), 0);
  std::vector<uint8_t> exactly1026(1026);
  auto tight = std::make_shared<media::AlignedMemoryBuffer>();
  // This memory has room for the 1026 bytes of the packet and is still refused, because the
  // capacity has to be larger than one frame.
  tight->AttachExternal(exactly1026.data(), 0, 1026);
  EXPECT_EQ(encoder.Encode(tight, *Speech16(speech), {}).GetCount(), 0);
  EXPECT_EQ(encoder.Encode(nullptr, *Speech16(speech), {}).GetCount(), 0);
}

TEST(G726Codec, LentOutputThatCannotTakeThePacketIsLeftAlone) {
  media::AudioEncoderSyncG726 encoder;
  ASSERT_TRUE(encoder.Init(G726Format(media::G726Bitrate::Kbit32, 8)));
  std::vector<uint8_t> memory(64, 0xA5);
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  // 8 samples of 4 bits make a frame of 4 bytes, so 5 is the smallest capacity that Encode accepts
  // here.
  out->AttachExternal(memory.data(), 0, 5);
  EXPECT_EQ(encoder.Encode(out, *Speech16(SpeechLike(8)), {}).GetCount(), 8);  // 4 bytes fit
  // Memory lent by the caller cannot grow the way a reserved buffer does, so the whole call yields
  // 0 and not a shortened packet.
  EXPECT_EQ(encoder.Encode(out, *Speech16(SpeechLike(16)), {}).GetCount(), 0);  // 8 bytes do not
  // The check starts at byte 4, inside the 5 lent bytes, so it also shows that the first call
  // wrote nothing past its packet.
  EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 4, memory.end()), std::vector<uint8_t>(60, 0xA5));
}

TEST(G726Codec, EveryRateRoundTripsThroughTheWrappers) {
  const std::vector<int16_t> speech = SpeechLike(8000);
  const struct {
    media::G726Bitrate rate;
    // The minimum rises with the rate, as more bits per sample leave less coding noise.
    double minimumSnr;
  } rows[] = {{media::G726Bitrate::Kbit16, 8.0},
              {media::G726Bitrate::Kbit24, 13.0},
              {media::G726Bitrate::Kbit32, 20.0},
              {media::G726Bitrate::Kbit40, 27.0}};
  for (const auto& r : rows) {
    for (media::G726Packing packing : {media::G726Packing::Left, media::G726Packing::Right}) {
      SCOPED_TRACE(testing::Message() << int(r.rate) << " packing " << int(packing));
      // One format serves both sides, because encoder and decoder must agree on the rate and on
      // the packing of the code words.
      const AudioFormat format = G726Format(r.rate, 160, packing);
      media::AudioEncoderSyncG726 encoder;
      media::AudioDecoderSyncG726 decoder;
      ASSERT_TRUE(encoder.Init(format));
      ASSERT_TRUE(decoder.Init(format));
      auto packet = Room(200);
      // Without a callback the packet is still delivered in the output buffer, which the decoder
      // reads below.
      encoder.outputCallback = nullptr;
      std::vector<int16_t> decoded;
      // The encoder and decoder are kept for the whole signal, since G.726 adapts from sample to
      // sample and both sides must go through the same history. 8000 samples make 50 frames with
      // no remainder.
      for (size_t at = 0; at < speech.size(); at += 160) {
        auto frame = Speech16(std::vector<int16_t>(speech.begin() + long(at), speech.begin() + long(at + 160)));
        ASSERT_EQ(encoder.Encode(packet, *frame, {}).GetCount(), 160);
        // The value of the rate is its number of bits per sample: at 24 kbit/s this is 160 x 3 / 8
        // = 60 bytes. The same buffer is reused, so each Encode must replace the old packet and
        // not append to it.
        ASSERT_EQ(packet->GetSize(), 160u * uint64_t(r.rate) / 8);
        auto out = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 8000, 1), 160);
        ASSERT_EQ(decoder.Decode(packet, *out, {}).GetCount(), 160);
        const std::vector<int16_t> o = Int16sOf(*out);
        decoded.insert(decoded.end(), o.begin(), o.end());
      }
      EXPECT_GE(SnrDb(speech, decoded, 400), r.minimumSnr);
    }
  }
}

TEST(G726Codec, OtherPcmIsConvertedBothWays) {
  const std::vector<int16_t> speech = SpeechLike(320);
  // Two new encoders are needed: one encoder would start the second input with the state left by
  // the first, and its bytes would differ.
  media::AudioEncoderSyncG726 direct, converted;
  ASSERT_TRUE(direct.Init(G726Format(media::G726Bitrate::Kbit32, 320)));
  ASSERT_TRUE(converted.Init(G726Format(media::G726Bitrate::Kbit32, 320)));
  auto in16 = Speech16(speech);
  auto inFloat = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 8000, 1), 320);
  // A 32-bit float can hold every 16-bit sample exactly, so converting there and back loses
  // nothing and the two packets can be compared byte for byte.
  ASSERT_EQ(inFloat->ConvertFrom(*in16), 320u);
  auto a = Room(161);
  auto b = Room(161);
  ASSERT_EQ(direct.Encode(a, *in16, {}).GetCount(), 320);
  ASSERT_EQ(converted.Encode(b, *inFloat, {}).GetCount(), 320);
  EXPECT_EQ(std::vector<uint8_t>(a->GetData(), a->GetData() + a->GetSize()),
            std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetSize()));

  media::AudioDecoderSyncG726 to16, toFloat;
  ASSERT_TRUE(to16.Init(G726Format(media::G726Bitrate::Kbit32, 320)));
  ASSERT_TRUE(toFloat.Init(G726Format(media::G726Bitrate::Kbit32, 320)));
  auto out16 = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 8000, 1), 320);
  // This output is stereo and already has 10 samples, so decoding at position 10 must convert the
  // samples, spread them to both channels and extend the buffer to 330.
  auto outFloat = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 8000, 2), 10);
  ASSERT_EQ(to16.Decode(a, *out16, {}).GetCount(), 320);
  ASSERT_EQ(toFloat.Decode(a, *outFloat, SampleCounter(10, 8000)).GetCount(), 320);
  EXPECT_EQ(outFloat->GetSampleCount(), 330u);
  auto expected = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM32Float, 8000, 2), 320);
  ASSERT_EQ(expected->CopySamplesFrom(*out16, 0, 0, 0), 320u);
  // One stereo float sample takes 8 bytes, so the decoded part starts at byte 80. The expected
  // data is the 16-bit result put through the buffer's own conversion, which keeps codec loss out
  // of the comparison.
  EXPECT_EQ(0, std::memcmp(outFloat->GetData() + 10 * 8, expected->GetData(), 320 * 8));
}

TEST(G726Codec, CompandedEncodingsPassThroughG711) {
  const std::vector<int16_t> speech = SpeechLike(1600);
  // The companded encodings lose some accuracy of their own, so the limit below is 18 dB, where
  // linear samples at the same rate must reach 20.
  for (media::G726Encoding encoding : {media::G726Encoding::Ulaw, media::G726Encoding::Alow}) {
    SCOPED_TRACE(int(encoding));
    const AudioFormat format = G726Format(media::G726Bitrate::Kbit32, 160, media::G726Packing::Left, encoding);
    media::AudioEncoderSyncG726 encoder;
    media::AudioDecoderSyncG726 decoder;
    ASSERT_TRUE(encoder.Init(format));
    ASSERT_TRUE(decoder.Init(format));
    // 160 samples of 4 bits are 80 bytes, plus the one byte of extra capacity that Encode asks
    // for.
    auto packet = Room(81);
    std::vector<int16_t> decoded;
    for (size_t at = 0; at < speech.size(); at += 160) {
      auto frame = Speech16(std::vector<int16_t>(speech.begin() + long(at), speech.begin() + long(at + 160)));
      ASSERT_EQ(encoder.Encode(packet, *frame, {}).GetCount(), 160);
      auto out = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 8000, 1), 160);
      ASSERT_EQ(decoder.Decode(packet, *out, {}).GetCount(), 160);
      const std::vector<int16_t> o = Int16sOf(*out);
      decoded.insert(decoded.end(), o.begin(), o.end());
    }
    EXPECT_GE(SnrDb(speech, decoded, 400), 18.0);
  }
}

TEST(G726Codec, BitRateChanges) {
  media::AudioEncoderSyncG726 encoder;
  ASSERT_TRUE(encoder.Init(G726Format(media::G726Bitrate::Kbit24, 160)));
  EXPECT_EQ(encoder.GetBitrate(), 24000);
  // A change of rate returns the new rate and takes effect without another Init. The frame keeps
  // its 160 samples, so its size becomes 160 x 5 / 8 = 100 bytes.
  EXPECT_EQ(encoder.SetBitrate(40000), 40000);
  EXPECT_EQ(encoder.GetBitrate(), 40000);
  EXPECT_EQ(encoder.GetEncodedBytesPerFrame(), 100u);
  auto out = Room(200);
  EXPECT_EQ(encoder.Encode(out, *Speech16(SpeechLike(160)), {}).GetCount(), 160);
  EXPECT_EQ(out->GetSize(), 100u);
  // A rate that the codec does not have leaves the encoder without any rate: the old one is lost,
  // a good rate is then refused too, and Encode returns 0. Init is what brings it back.
  EXPECT_EQ(encoder.SetBitrate(48000), -1);
  EXPECT_EQ(encoder.GetBitrate(), -1);
  EXPECT_EQ(encoder.SetBitrate(24000), -1);
  EXPECT_EQ(encoder.Encode(out, *Speech16(SpeechLike(160)), {}).GetCount(), 0);
  ASSERT_TRUE(encoder.Init(G726Format(media::G726Bitrate::Kbit16, 160)));
  EXPECT_EQ(encoder.GetBitrate(), 16000);
}

TEST(G726Codec, DecoderStaysInsideOut) {
  media::AudioEncoderSyncG726 encoder;
  media::AudioDecoderSyncG726 decoder;
  ASSERT_TRUE(encoder.Init(G726Format(media::G726Bitrate::Kbit24, 8)));
  // The decoder gets a frame size of 0, and the packets that follow are a single byte long.
  ASSERT_TRUE(decoder.Init(G726Format(media::G726Bitrate::Kbit24, 0)));
  auto packet = std::make_shared<media::AlignedMemoryBuffer>();
  const uint8_t oneByte = 0x5A;
  ASSERT_TRUE(packet->PutDataToBuffer(0, &oneByte, 1));
  // Two of the 16 samples are lent, 4 bytes in all; the fill value in the others shows any write
  // beyond them.
  std::vector<int16_t> memory(16, 0x5555);
  auto lent = AudioBuffer::WrapBytes(std::make_shared<AudioFormat>(AudioCodecType::PCM16Fixed, 8000, 1),
                                     memory.data(), 4, 4);
  ASSERT_TRUE(lent);
  // One byte is two 3-bit code words; two bits wait.
  EXPECT_EQ(decoder.GetPacketSamples(&oneByte, 1).GetCount(), 2);
  // The decoder keeps leftover bits between calls: 8 bits less two code words of 3 leave 2. The
  // same one-byte packet can therefore hold more code words on the next call.
  EXPECT_EQ(decoder.Decode(packet, *lent, {}).GetCount(), 2);
  // Next: 2 + 8 bits make three code words, but `out` holds two.
  EXPECT_EQ(decoder.Decode(packet, *lent, {}).GetCount(), 2);
  EXPECT_EQ(std::vector<int16_t>(memory.begin() + 2, memory.end()), std::vector<int16_t>(14, 0x5555));
  // Through the conversion buffer the same holds.
  std::vector<float> floats(8, 9.0f);
  auto lentFloat = AudioBuffer::WrapBytes(std::make_shared<AudioFormat>(AudioCodecType::PCM32Float, 8000, 1),
                                          floats.data(), 8, 8);
  // Float output goes through a conversion step, which needs its own limit: the 8 lent bytes are
  // two floats. The returned count is not checked here, just that the six floats after them are
  // unchanged.
  decoder.Decode(packet, *lentFloat, {});
  EXPECT_EQ(std::vector<float>(floats.begin() + 2, floats.end()), std::vector<float>(6, 9.0f));
  EXPECT_EQ(decoder.Decode(nullptr, *lent, {}).GetCount(), 0);
}

}  // namespace
