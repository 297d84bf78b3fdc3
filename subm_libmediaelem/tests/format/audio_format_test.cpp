// AudioFormat: validity, predicates, sizes, copies and parameter ownership,
// equality, the text form and the JSON form.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "media/AudioCodecParameters.h"
#include "media/AudioFormat.h"

namespace {

using media::AudioCodecType;
using media::AudioFormat;

// Parses JSON text for the tests below. A parse failure is recorded with EXPECT rather than
// ASSERT, because ASSERT macros return without a value and do not compile in a function that
// returns one, so the caller goes on with whatever the value holds. The message narrows each wide
// character by itself, which suits the plain ASCII texts used here.
JSON::Value ParsedJson(const std::wstring& text) {
  JSON::Value value;
  EXPECT_TRUE(JSON::Parse(text, value)) << std::string(text.begin(), text.end());
  return value;
}

// Makes a new default object on each call. Two formats built from two calls therefore hold
// different pointers, and an equality check between them has to compare contents.
std::shared_ptr<media::OpusAudioCodecParameters> OpusPars() {
  return std::make_shared<media::OpusAudioCodecParameters>();
}

TEST(AudioFormat, DefaultIsAnEmptyAudioFormat) {
  const AudioFormat f;
  EXPECT_EQ(f.GetMediaType(), media::MediaType::Audio);
  EXPECT_EQ(f.GetCodecType(), AudioCodecType::Undefined);
  EXPECT_EQ(f.GetSampleFreq(), 0u);
  EXPECT_EQ(f.GetNumChans(), 0u);
  EXPECT_FALSE(f.GetCodecParameters());
  EXPECT_FALSE(f.IsValid());
  AudioFormat copy = f;
  // The As functions work as checked downcasts: the matching kind gives a pointer and the other
  // kind gives null.
  EXPECT_NE(copy.AsAudioFormat(), nullptr);
  EXPECT_EQ(copy.AsVideoFormat(), nullptr);
}

// Frame size is bytes per sample times channels, and a duration is turned into whole frames first.
// For 16-bit stereo at 48000 Hz a frame is 2 * 2 = 4 bytes, 20 ms are 960 frames, and the result
// is 3840 bytes. For 24-bit with three channels at 16000 Hz it is 9 bytes * 320 frames = 2880.
TEST(AudioFormat, ValidityPredicatesAndSizes) {
  const struct Row {
    AudioFormat format;
    // The PCM and layout flags depend on the codec type alone, while validity also needs a known
    // codec, a non-zero rate and at least one channel. A PCM16Fixed format with rate 0 is thus
    // invalid, yet still counts as interleaved PCM with 4-byte frames.
    bool valid, pcm, compressed, floatPcm, interleaved, planar;
    // Compressed and unknown codecs have no fixed sample size, so both sizes are 0 for them. Code
    // that divides by the frame size must check for this first.
    uint32_t frameBytes;
    uint64_t bytesFor20Ms;
  } rows[] = {
      {AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2), true, true, false, false, true, false, 4, 3840},
      {AudioFormat(AudioCodecType::PCM24FixedP, 16000, 3), true, true, false, false, false, true, 9, 2880},
      {AudioFormat(AudioCodecType::PCM64FloatM, 8000, 1), true, true, false, true, true, false, 8, 1280},
      {AudioFormat(AudioCodecType::OPUS, 48000, 2), true, false, true, false, false, false, 0, 0},
      {AudioFormat(AudioCodecType::G726, 8000, 1), true, false, true, false, false, false, 0, 0},
      {AudioFormat(AudioCodecType(31), 48000, 2), false, false, false, false, false, false, 0, 0},
      {AudioFormat(AudioCodecType::PCM16Fixed, 0, 2), false, true, false, false, true, false, 4, 0},
      {AudioFormat(AudioCodecType::PCM16Fixed, 48000, 0), false, true, false, false, true, false, 0, 0},
  };
  for (const Row& r : rows) {
    // The numeric code is added to the trace so that a row whose codec is a bare number, such as
    // 31, can still be told from the log.
    SCOPED_TRACE(r.format.ToString() + L" / " + std::to_wstring(int(r.format.GetCodecType())));
    EXPECT_EQ(r.format.IsValid(), r.valid);
    EXPECT_EQ(r.format.IsPcm(), r.pcm);
    EXPECT_EQ(r.format.IsCompressed(), r.compressed);
    EXPECT_EQ(r.format.IsFloatPcm(), r.floatPcm);
    EXPECT_EQ(r.format.IsInterleavedPcm(), r.interleaved);
    EXPECT_EQ(r.format.IsPlanarPcm(), r.planar);
    EXPECT_EQ(r.format.GetFrameBytes(), r.frameBytes);
    EXPECT_EQ(r.format.GetBytesForDurationMs(20), r.bytesFor20Ms);
  }
  // The partial frame is the remainder after whole frames. 24-bit stereo has 6-byte frames, so 20
  // bytes leave 20 - 18 = 2 and 18 bytes leave none.
  EXPECT_EQ(AudioFormat(AudioCodecType::PCM24Fixed, 48000, 2).GetPartialFrameBytes(20), 2u);
  EXPECT_EQ(AudioFormat(AudioCodecType::PCM24Fixed, 48000, 2).GetPartialFrameBytes(18), 0u);
}

// Pins two ownership rules: the constructor that takes a parameter pointer shares the caller's
// object, while copying a format clones it. If copies shared it, editing one format would silently
// change others.
TEST(AudioFormat, CopiesCloneTheParametersAndValuesShareThem) {
  auto pars = OpusPars();
  AudioFormat shared(AudioCodecType::OPUS, 48000, 2, pars);
  EXPECT_EQ(shared.GetCodecParameters().get(), pars.get());

  // Copy construction, copy assignment and MakeShared are each checked for a new parameter object.
  // The copy still equals its source, since equality looks at the parameter contents and not at
  // the address.
  AudioFormat copy(shared);
  ASSERT_TRUE(copy.GetCodecParameters());
  EXPECT_NE(copy.GetCodecParameters().get(), pars.get());
  EXPECT_TRUE(copy == shared);

  AudioFormat assigned;
  assigned = shared;
  EXPECT_NE(assigned.GetCodecParameters().get(), pars.get());
  EXPECT_TRUE(assigned == shared);

  std::shared_ptr<AudioFormat> made = AudioFormat::MakeShared(shared);
  EXPECT_NE(made->GetCodecParameters().get(), pars.get());

  // Writing through the copy must leave the source at its default complexity of 9. The two formats
  // then differ in that single parameter, which is enough to make them unequal.
  copy.GetCodecParameters()->AsOpus()->complexity = 3;
  EXPECT_EQ(pars->complexity, 9);
  EXPECT_TRUE(copy != shared);

  // Assigning a format without parameters has to clear the old ones. Otherwise a PCM format would
  // keep the Opus settings of its former value.
  assigned = AudioFormat(AudioCodecType::PCM16Fixed, 8000, 1);
  EXPECT_FALSE(assigned.GetCodecParameters());
}

// Each unequal row differs from the base in one property only, so a failure points at the property
// that the comparison missed. The MP3 row keeps Opus parameters for that reason; the constructor
// does not refuse the mix.
TEST(AudioFormat, Equality) {
  const AudioFormat base(AudioCodecType::OPUS, 48000, 2, OpusPars());
  auto differentPars = OpusPars();
  differentPars->bitrate = 24000;
  const struct Row {
    const char* name;
    AudioFormat other;
    bool equal;
  } rows[] = {
      {"same", AudioFormat(AudioCodecType::OPUS, 48000, 2, OpusPars()), true},
      {"no parameters", AudioFormat(AudioCodecType::OPUS, 48000, 2), false},
      {"other parameters", AudioFormat(AudioCodecType::OPUS, 48000, 2, differentPars), false},
      {"other rate", AudioFormat(AudioCodecType::OPUS, 16000, 2, OpusPars()), false},
      {"other channels", AudioFormat(AudioCodecType::OPUS, 48000, 1, OpusPars()), false},
      {"other codec", AudioFormat(AudioCodecType::MP3, 48000, 2, OpusPars()), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(base == r.other, r.equal);
    // Both operators are checked per row, so that they cannot drift apart.
    EXPECT_EQ(base != r.other, !r.equal);
  }
  EXPECT_TRUE(AudioFormat(AudioCodecType::PCM16Fixed, 8000, 1) == AudioFormat(AudioCodecType::PCM16Fixed, 8000, 1));
  // This is the "no parameters" row with the sides swapped: here the left side has none, so the
  // comparison must cope with a null pointer on either side.
  EXPECT_FALSE(AudioFormat(AudioCodecType::OPUS, 48000, 2) == base);
}

TEST(AudioFormat, TextForm) {
  // The default G.726 frame is 2736 samples. At 8 samples per millisecond that is the 342 ms
  // expected in the text below.
  auto g726 = std::make_shared<media::G726AudioCodecParameters>();
  const struct Row {
    AudioFormat format;
    const wchar_t* text;
  } rows[] = {
      {AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2), L"PCM 16bit fixed LSB-first interleaved 48000Hz stereo"},
      {AudioFormat(AudioCodecType::PCM32FloatPM, 16000, 1), L"PCM 32bit float MSB-first planar 16000Hz mono"},
      {AudioFormat(AudioCodecType::PCM8FixedU, 8000, 6), L"PCM 8bit fixed LSB-first interleaved 8000Hz 6 chans"},
      {AudioFormat(AudioCodecType::OPUS, 48000, 2), L"OPUS  48000Hz stereo"},
      {AudioFormat(AudioCodecType::OPUS, 48000, 1, OpusPars()),
       L"OPUS  48000Hz mono: App=Voip, BandW=Full, Frame=10ms, Loss=0%, Dtx=Off, Bitrate=Auto, Buffer=1472, "
       L"Complexity=9"},
      {AudioFormat(AudioCodecType::G726, 8000, 1, g726), L"G726  8000Hz mono: G726/24Kbps/Left (MSB)/Linear/Frame=342ms"},
      {AudioFormat(AudioCodecType(31), 48000, 2), L""},
      {AudioFormat(AudioCodecType::Undefined, 48000, 2), L""},
  };
  // One and two channels are written as mono and stereo, higher counts as a number. A compressed
  // type prints its name followed by two spaces, and the parameter text comes after a colon only
  // when parameters are set.
  for (const Row& r : rows) EXPECT_EQ(r.format.ToString(), r.text);
}

TEST(AudioFormat, WritesJson) {
  JSON::Value object;
  AudioFormat(AudioCodecType::PCM16Fixed, 16000, 1).ToJson(object);
  // The comparison fixes the exact text, including the key order. It also shows that a format
  // without parameters writes no "CodecPars" key and that the media type is not part of this form.
  EXPECT_EQ(object.ToText(), L"{\"CodecType\":\"PCM16Fixed\",\"NumChans\":1,\"SampleFreq\":16000}");

  JSON::Value withPars;
  AudioFormat(AudioCodecType::G726, 8000, 1, std::make_shared<media::G726AudioCodecParameters>()).ToJson(withPars);
  ASSERT_NE(withPars.FindItem(L"CodecPars"), nullptr);
  // Parameters are nested under "CodecPars", where the bit rate is stored by name and not by its
  // numeric code.
  EXPECT_EQ(withPars.At(L"CodecPars").Get<std::wstring>(L"Bitrate", L""), L"24Kbit_s");
}

// Reading is lenient about values but strict about nested parameters. A missing key, a number
// given as a string, or a negative channel count reads as 0, and an unknown codec name as
// Undefined, all with a true result. Only a parameter object that refuses its input makes the call
// fail.
TEST(AudioFormat, ReadsJson) {
  const struct Row {
    const wchar_t* json;
    bool result;
    AudioCodecType codec;
    uint32_t rate, chans;
    // Parameters are created only when "CodecPars" is present and the codec has a parameter class,
    // so the PCM row ignores the key. In the failing Opus row the object stays attached although
    // its reading failed.
    bool hasPars;
  } rows[] = {
      {L"{\"CodecType\":\"PCM16Fixed\",\"SampleFreq\":16000,\"NumChans\":1}", true, AudioCodecType::PCM16Fixed, 16000,
       1, false},
      {L"{\"CodecType\":\"OPUS\"}", true, AudioCodecType::OPUS, 0, 0, false},
      {L"{\"CodecType\":\"opus\"}", true, AudioCodecType::Undefined, 0, 0, false},
      {L"{\"CodecType\":\"PCM16Fixed\",\"SampleFreq\":\"16000\",\"NumChans\":-1}", true, AudioCodecType::PCM16Fixed,
       0, 0, false},
      {L"{\"CodecType\":\"PCM16Fixed\",\"CodecPars\":{\"X\":1}}", true, AudioCodecType::PCM16Fixed, 0, 0, false},
      {L"{\"CodecType\":\"G726\",\"SampleFreq\":8000,\"NumChans\":1,\"CodecPars\":{}}", true, AudioCodecType::G726,
       8000, 1, true},
      // Opus parameters without "Multistream" refuse their object.
      {L"{\"CodecType\":\"OPUS\",\"SampleFreq\":48000,\"NumChans\":2,\"CodecPars\":{}}", false, AudioCodecType::OPUS,
       48000, 2, true},
      {L"{}", true, AudioCodecType::Undefined, 0, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::wstring(r.json));
    // The format starts with values that no row expects, so a field that is left alone instead of
    // being reset shows up as a mismatch.
    AudioFormat f(AudioCodecType::PCM32Float, 44100, 5, OpusPars());
    EXPECT_EQ(f.FromJson(ParsedJson(r.json)), r.result);
    EXPECT_EQ(f.GetCodecType(), r.codec);
    EXPECT_EQ(f.GetSampleFreq(), r.rate);
    EXPECT_EQ(f.GetNumChans(), r.chans);
    EXPECT_EQ(bool(f.GetCodecParameters()), r.hasPars);
  }
}

TEST(AudioFormat, JsonRoundTripWithEachParameterClass) {
  auto opus = OpusPars();
  opus->bitrate = 32000;
  opus->frameSize = media::OpusFrameSize::Ms20;
  auto cpcm = std::make_shared<media::CompressedPcmAudioCodecParameters>();
  cpcm->pcmCodecType = AudioCodecType::PCM24Fixed;
  auto g726 = std::make_shared<media::G726AudioCodecParameters>();
  g726->bitrate = media::G726Bitrate::Kbit40;
  const AudioFormat formats[] = {
      AudioFormat(AudioCodecType::OPUS, 48000, 2, opus),
      AudioFormat(AudioCodecType::CompressedPCM, 48000, 8, cpcm),
      AudioFormat(AudioCodecType::G726, 8000, 1, g726),
      AudioFormat(AudioCodecType::PCM24FixedP, 44100, 4),
  };
  for (const AudioFormat& f : formats) {
    SCOPED_TRACE(f.ToString());
    JSON::Value object;
    f.ToJson(object);
    AudioFormat back;
    // The object is turned into text and parsed again, so writer, text form and reader are tested
    // together.
    ASSERT_TRUE(back.FromJson(ParsedJson(object.ToText())));
    // For G.726 this equality covers bit rate and packing only, since its comparison ignores
    // encoding and frame size. The G.726 tests compare those fields one by one.
    EXPECT_TRUE(back == f);
  }
}

TEST(AudioFormat, ANonObjectRaisesTheJsonAccessError) {
  AudioFormat f(AudioCodecType::PCM16Fixed, 8000, 1);
  JSON::Value number;
  number.SetInt32(5);
  EXPECT_THROW(f.FromJson(number), JSON::Exception);
  // The exception does not leave the format untouched: the former PCM16Fixed is already gone. A
  // caller that catches the error cannot count on the old value.
  EXPECT_EQ(f.GetCodecType(), AudioCodecType::Undefined);
}

// The qualified calls bypass the AudioFormat versions and run the base class code, which reads and
// writes the "MediaType" key.
TEST(MediaFormat, MediaTypeInJson) {
  const AudioFormat audio;
  JSON::Value object;
  audio.media::MediaFormat::ToJson(object);
  EXPECT_EQ(object.Get<std::wstring>(L"MediaType", L""), L"Audio");
  AudioFormat reader;
  EXPECT_TRUE(reader.media::MediaFormat::FromJson(object));
  // The base reader checks the stored type against its own and does not take it over. A different
  // or missing type gives false, and the object stays Audio.
  EXPECT_FALSE(reader.media::MediaFormat::FromJson(ParsedJson(L"{\"MediaType\":\"Video\"}")));
  EXPECT_FALSE(reader.media::MediaFormat::FromJson(ParsedJson(L"{}")));
  EXPECT_EQ(reader.GetMediaType(), media::MediaType::Audio);
  EXPECT_TRUE(media::MediaFormat(media::MediaType::Video) == media::MediaFormat(media::MediaType::Video));
  EXPECT_FALSE(media::MediaFormat(media::MediaType::Video) == audio);
}

}  // namespace
