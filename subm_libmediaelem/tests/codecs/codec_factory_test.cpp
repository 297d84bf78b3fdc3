// The codec factories make the class of each codec type; the MPEG-1 classes
// accept any format and code nothing.

#include <gtest/gtest.h>

#include <memory>

#include "media/AudioCodecParameters.h"
#include "media/AudioCodecType.h"
#include "media/codecs/AudioCodecMpeg1.h"
#include "media/codecs/AudioCodecSyncCompressedPcm.h"
#include "media/codecs/AudioCodecSyncG726.h"
#include "media/codecs/AudioCodecSync.h"
#include "media/codecs/AudioDecoderSyncOpus.h"
#include "media/codecs/AudioEncoderSyncOpus.h"

namespace {

using media::AudioCodecType;

// The outcomes the factory test tells apart. kNone means that both factories must return null, so
// a type with an encoder but no decoder fails.
enum class Made { kNone, kMpeg1, kOpus, kCompressedPcm, kG726 };

// The downcasts check the class that was really made. A dynamic_cast of a null pointer gives null,
// so a factory that returned nothing makes this false instead of crashing.
template <class Encoder, class Decoder>
bool IsPair(const std::shared_ptr<media::IAudioStreamEncoderSync>& e,
            const std::shared_ptr<media::IAudioStreamDecoderSync>& d) {
  return dynamic_cast<Encoder*>(e.get()) != nullptr && dynamic_cast<Decoder*>(d.get()) != nullptr;
}

// Maps the raw number of a codec type to the class it must get. The cases are plain numbers, so
// renumbering the enum makes the test fail. The values 25 and 26 lie between known types and fall
// to the default, where nothing is made.
Made Expected(int t) {
  switch (t) {
    case 23:
    case 24:
      return Made::kMpeg1;
    case 27:
      return Made::kOpus;
    case 28:
      return Made::kCompressedPcm;
    case 29:
      return Made::kG726;
    default:
      return Made::kNone;
  }
}

TEST(CodecFactory, MakesTheClassOfEachCodecType) {
  // The range starts below zero and ends two past 29, the last type with a codec, so numbers on
  // both sides of the known types are tried as well.
  for (int t = -1; t <= 31; ++t) {
    SCOPED_TRACE(t);
    auto encoder = media::CreateAudioEncoderSync(AudioCodecType(t));
    auto decoder = media::CreateAudioDecoderSync(AudioCodecType(t));
    switch (Expected(t)) {
      case Made::kNone:
        EXPECT_FALSE(encoder);
        EXPECT_FALSE(decoder);
        break;
      case Made::kMpeg1:
        // The inner parentheses are needed: without them the preprocessor would split the macro
        // argument at the comma between the template arguments.
        EXPECT_TRUE((IsPair<media::AudioEncoderSyncMpeg1, media::AudioDecoderSyncMpeg1>(encoder, decoder)));
        break;
      case Made::kOpus:
        EXPECT_TRUE((IsPair<media::AudioEncoderSyncOpus, media::AudioDecoderSyncOpus>(encoder, decoder)));
        break;
      case Made::kCompressedPcm:
        EXPECT_TRUE((IsPair<media::AudioEncoderSyncCompressedPcm, media::AudioDecoderSyncCompressedPcm>(encoder,
                                                                                                     decoder)));
        break;
      case Made::kG726:
        EXPECT_TRUE((IsPair<media::AudioEncoderSyncG726, media::AudioDecoderSyncG726>(encoder, decoder)));
        break;
    }
    // GetInterface must give back the very object that the shared pointer holds. A null result is
    // the expected one for many types, so it is skipped here.
    if (encoder) {
      EXPECT_EQ(encoder->GetInterface(), encoder.get());
    }
    if (decoder) {
      EXPECT_EQ(decoder->GetInterface(), decoder.get());
    }
  }
}

TEST(CodecFactory, Mpeg1ClassesCodeNothing) {
  auto encoder = media::CreateAudioEncoderSync(AudioCodecType::MP3);
  auto decoder = media::CreateAudioDecoderSync(AudioCodecType::MP2);
  ASSERT_TRUE(encoder && decoder);
  // The encoder takes a default-constructed format and the decoder a real one, so success from
  // Init says nothing about whether the format can be coded.
  EXPECT_TRUE(encoder->Init(media::AudioFormat()));
  EXPECT_TRUE(decoder->Init(media::AudioFormat(AudioCodecType::MP2, 44100, 2)));
  EXPECT_FALSE(encoder->GetFrameLength().has_value());
  EXPECT_FALSE(encoder->GetLookahead().has_value());
  EXPECT_TRUE(encoder->GetInputCodecTypes().empty());
  EXPECT_TRUE(decoder->GetOutputCodecTypes().empty());
  // Here -1 means that there is no bit rate to set or read.
  EXPECT_EQ(encoder->SetBitrate(64000), -1);
  EXPECT_EQ(encoder->GetBitrate(), -1);
  EXPECT_EQ(encoder->GetEncodedBytesPerFrame(), 0u);

  bool called = false;
  encoder->outputCallback = [&](unsigned char*, unsigned long long, const media::SampleCounter&) { called = true; };
  auto in = media::AudioBuffer::CreateForFormatSized(media::AudioFormat(AudioCodecType::PCM32Float, 44100, 2), 1152);
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  // PrepareEncode succeeds although Encode then yields 0 samples and makes no callback. The input
  // holds 1152 samples, so the zero does not come from a lack of input.
  EXPECT_TRUE(encoder->PrepareEncode(out, *in, {}));
  EXPECT_EQ(encoder->Encode(out, *in, {}).GetCount(), 0);
  EXPECT_FALSE(called);
  const unsigned char packet[4] = {0xFF, 0xFB, 0x90, 0x00};
  EXPECT_EQ(decoder->GetPacketSamples(packet, 4).GetCount(), 0);
  EXPECT_EQ(decoder->GetPacketChannels(packet, 4), 0);
  EXPECT_EQ(decoder->GetFrameLength().GetCount(), 0);
  EXPECT_EQ(decoder->Decode(out, *in, {}).GetCount(), 0);
}

// The table of the rates each coded type runs at says what its encoder and
// decoder take: every common rate is taken exactly where the table has it.
TEST(CodecFactory, CodecsRunAtTheRatesTheTableGives) {
  const uint32_t rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
  // Gives default-constructed parameters of the class that fits the type. Any type without its own
  // case gets the G.726 ones, so a coded type added to the loop below needs a case here too.
  auto parameters = [](AudioCodecType type) -> std::shared_ptr<media::CodecParameters> {
    switch (type) {
      case AudioCodecType::OPUS:
        return std::make_shared<media::OpusAudioCodecParameters>();
      case AudioCodecType::CompressedPCM:
        return std::make_shared<media::CompressedPcmAudioCodecParameters>();
      default:
        return std::make_shared<media::G726AudioCodecParameters>();
    }
  };
  for (AudioCodecType type : {AudioCodecType::OPUS, AudioCodecType::CompressedPCM, AudioCodecType::G726}) {
    ASSERT_FALSE(media::GetCodecSampleRates(type).empty());
    for (uint32_t rate : rates) {
      SCOPED_TRACE(media::AudioCodecTypeName(type) + L" " + std::to_wstring(rate));
      // One channel is used because the G.726 classes refuse stereo; that leaves the rate as the
      // one thing that can make Init fail.
      const media::AudioFormat format(type, rate, 1, parameters(type));
      auto encoder = media::CreateAudioEncoderSync(type);
      auto decoder = media::CreateAudioDecoderSync(type);
      ASSERT_TRUE(encoder && decoder);
      // Both directions are held to the same table. For example, 8000 is taken by Opus and G.726
      // but refused by compressed PCM, and 44100 is refused by all three.
      EXPECT_EQ(encoder->Init(format), media::CodecRunsAtSampleRate(type, rate));
      EXPECT_EQ(decoder->Init(format), media::CodecRunsAtSampleRate(type, rate));
    }
  }
  // The text has to follow the table: commas between the rates, "or" before the last one and the
  // unit at the end. A type without a fixed list reads "any rate", which fits the checks below,
  // where even 7 Hz is accepted.
  EXPECT_EQ(media::CodecSampleRatesText(AudioCodecType::OPUS), L"8000, 12000, 16000, 24000 or 48000 Hz");
  EXPECT_EQ(media::CodecSampleRatesText(AudioCodecType::CompressedPCM), L"16000 or 48000 Hz");
  EXPECT_EQ(media::CodecSampleRatesText(AudioCodecType::G726), L"8000 Hz");
  EXPECT_EQ(media::CodecSampleRatesText(AudioCodecType::PCM16Fixed), L"any rate");
  EXPECT_TRUE(media::CodecRunsAtSampleRate(AudioCodecType::PCM16Fixed, 44100));
  EXPECT_TRUE(media::CodecRunsAtSampleRate(AudioCodecType::PCM32Float, 7));
}

}  // namespace
