// Codec parameters of Opus, compressed PCM and G.726: names, JSON forms,
// validity for a format, equality, clones and the text forms.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "media/AudioCodecParameters.h"
#include "media/AudioFormat.h"

namespace {

using media::AudioCodecType;
using media::AudioFormat;
using media::CompressedPcmAudioCodecParameters;
using media::G726AudioCodecParameters;
using media::OpusAudioCodecParameters;

// A parse failure is only recorded here, so the test continues with the value as it stands.
JSON::Value ParsedJson(const std::wstring& text) {
  JSON::Value value;
  EXPECT_TRUE(JSON::Parse(text, value));
  return value;
}

// Writes the parameters to JSON text and reads them into a new object, so callers can compare the
// two. If reading fails, the failure is recorded with the text and the partly filled object is
// still returned; the result is never null.
template <class T>
std::unique_ptr<T> RoundTrip(const T& pars) {
  JSON::Value object;
  pars.ToJson(object);
  auto back = std::make_unique<T>();
  EXPECT_TRUE(back->FromJson(ParsedJson(object.ToText()))) << std::string(object.ToText().begin(), object.ToText().end());
  return back;
}

TEST(CodecParameters, CreateMakesTheClassOfEachCodec) {
  // Runs from Undefined to 31, one past the last codec type. Only MP2 (23), MP3 (24), OPUS (27),
  // CompressedPCM (28) and G726 (29) have a parameter class; for other codes the result is null
  // and the remaining checks are skipped.
  for (int t = 0; t <= 31; ++t) {
    SCOPED_TRACE(t);
    std::shared_ptr<media::CodecParameters> p = media::CodecParameters::Create(AudioCodecType(t));
    EXPECT_EQ(p != nullptr, t == 23 || t == 24 || t == 27 || t == 28 || t == 29);
    if (!p) continue;
    EXPECT_EQ(p->AsOpus() != nullptr, t == 27);
    EXPECT_EQ(p->AsCompressedPcm() != nullptr, t == 28);
    EXPECT_EQ(p->AsG726() != nullptr, t == 29);
    EXPECT_EQ(p->AsMp2() != nullptr, t == 23);
    EXPECT_EQ(p->AsMp3() != nullptr, t == 24);
    // A clone must be a separate object of the same class with equal contents. AudioFormat copies
    // rely on this.
    std::shared_ptr<media::CodecParameters> clone = p->Clone();
    EXPECT_NE(clone.get(), p.get());
    EXPECT_TRUE(clone->IsEqual(*p));
  }
  auto opus = media::CodecParameters::Create(AudioCodecType::OPUS);
  auto g726 = media::CodecParameters::Create(AudioCodecType::G726);
  // Comparing different classes must give false in both directions, so each class has to check the
  // type of its argument before it looks at fields.
  EXPECT_FALSE(opus->IsEqual(*g726));
  EXPECT_FALSE(g726->IsEqual(*opus));
}

// Each table gives the number and name of an enumerator and checks both directions. The numbers
// are written out instead of the enumerators, so renumbering an enumeration fails here.
TEST(CodecParameters, EnumerationNamesGoBothWays) {
  struct Row {
    int32_t value;
    const wchar_t* name;
  };
  const Row apps[] = {{2048, L"Voip"}, {2049, L"Audio"}, {2051, L"RestrictedDelay"}};
  for (const Row& r : apps) {
    EXPECT_EQ(media::OpusApplicationName(media::OpusApplication(r.value)), r.name);
    EXPECT_EQ(media::OpusApplicationFromName(r.name), media::OpusApplication(r.value));
  }
  const Row bands[] = {{1101, L"Narrow"}, {1102, L"Medium"}, {1103, L"Wide"}, {1104, L"Super"}, {1105, L"Full"}};
  for (const Row& r : bands) {
    EXPECT_EQ(media::OpusBandwidthName(media::OpusBandwidth(r.value)), r.name);
    EXPECT_EQ(media::OpusBandwidthFromName(r.name), media::OpusBandwidth(r.value));
  }
  const struct {
    int32_t value;
    const wchar_t* name;
    // Duration in microseconds. 0xFFFFFFFF means that there is no fixed duration: Default has
    // none, and neither do codes outside the list such as 5010, one past the last. Callers must
    // test for it before doing arithmetic.
    uint32_t us;
  } frames[] = {{5000, L"Default", 0xFFFFFFFFu}, {5001, L"2_5", 2500},   {5002, L"5", 5000},
                {5003, L"10", 10000},            {5004, L"20", 20000},   {5005, L"40", 40000},
                {5006, L"60", 60000},            {5007, L"80", 80000},   {5008, L"100", 100000},
                {5009, L"120", 120000},          {5010, L"", 0xFFFFFFFFu}, {0, L"", 0xFFFFFFFFu}};
  for (const auto& r : frames) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(media::OpusFrameSizeName(media::OpusFrameSize(r.value)), r.name);
    // The reverse lookup runs only for rows that give a name, since a code outside the enumeration
    // has nothing to look up.
    if (*r.name) {
      EXPECT_EQ(media::OpusFrameSizeFromName(r.name), media::OpusFrameSize(r.value));
    }
    EXPECT_EQ(media::OpusFrameDurationUs(media::OpusFrameSize(r.value)), r.us);
  }
  const Row rates[] = {{2, L"16Kbit_s"}, {3, L"24Kbit_s"}, {4, L"32Kbit_s"}, {5, L"40Kbit_s"}};
  for (const Row& r : rates) {
    EXPECT_EQ(media::G726BitrateName(media::G726Bitrate(r.value)), r.name);
    EXPECT_EQ(media::G726BitrateFromName(r.name), media::G726Bitrate(r.value));
  }
  const Row codings[] = {{0, L"Undefined"}, {1, L"Linear"}, {2, L"Ulaw"}, {3, L"Alow"}};
  for (const Row& r : codings) {
    EXPECT_EQ(media::G726EncodingName(media::G726Encoding(r.value)), r.name);
    EXPECT_EQ(media::G726EncodingFromName(r.name), media::G726Encoding(r.value));
  }
  const Row packings[] = {{0, L"Undefined"}, {1, L"Left (MSB)"}, {2, L"Right"}};
  for (const Row& r : packings) {
    EXPECT_EQ(media::G726PackingName(media::G726Packing(r.value)), r.name);
    EXPECT_EQ(media::G726PackingFromName(r.name), media::G726Packing(r.value));
  }
  // 2050 lies in the gap between Audio (2049) and RestrictedDelay (2051), so a plain range check
  // on the application would not be enough.
  EXPECT_EQ(media::OpusApplicationName(media::OpusApplication(2050)), L"");
  // Lookup is case-sensitive, and an unknown name gives 0, which is none of the application or
  // bit-rate codes listed above.
  EXPECT_EQ(int(media::OpusApplicationFromName(L"voip")), 0);
  EXPECT_EQ(int(media::G726BitrateFromName(L"48Kbit_s")), 0);
  EXPECT_EQ(media::G726BitrateName(media::G726Bitrate(6)), L"");
}

// --- Opus ---------------------------------------------------------------------

TEST(OpusParameters, DefaultsRoundTripThroughJson) {
  const OpusAudioCodecParameters defaults;
  JSON::Value object;
  defaults.ToJson(object);
  EXPECT_EQ(object.Get<std::wstring>(L"Application", L""), L"Voip");
  EXPECT_EQ(object.Get<std::wstring>(L"FrameSize", L""), L"10");
  EXPECT_EQ(object.Get<std::wstring>(L"Bandwidth", L""), L"Full");
  EXPECT_EQ(object.Get<std::wstring>(L"Bitrate", L""), L"Auto");
  // The second argument is the fallback for a missing key. It is chosen to differ from the
  // expected value, so an unwritten key cannot pass as the default.
  EXPECT_EQ(object.Get<int32_t>(L"Complexity", -5), 9);
  EXPECT_EQ(object.Get<uint32_t>(L"MaxEncodedLength", 0), 1472u);
  // "Multistream" has to be written even for plain defaults, because the reader refuses an object
  // without it. The empty channel mapping likewise still appears as an array.
  ASSERT_NE(object.FindItem(L"Multistream"), nullptr);
  EXPECT_TRUE(object.At(L"Multistream").At(L"ChannelMapping").IsArray());
  EXPECT_TRUE(RoundTrip(defaults)->IsEqual(defaults));

  // Each of the fourteen fields gets a value other than its default. A field that the writer or
  // the reader forgets would come back as something else and break the equality below.
  OpusAudioCodecParameters changed;
  changed.application = media::OpusApplication::RestrictedDelay;
  changed.complexity = 3;
  changed.streams = 4;
  changed.coupledStreams = 2;
  changed.channelMapping = {0, 4, 1, 2, 3, 5};
  changed.packetsLossPercents = 7;
  changed.fec = true;
  changed.dtx = true;
  changed.frameSize = media::OpusFrameSize::Ms2_5;
  changed.bitrate = 64000;
  changed.bandwidth = media::OpusBandwidth::Wide;
  changed.vbr = false;
  changed.vbrConstraint = true;
  changed.maxEncodedLength = 400;
  auto back = RoundTrip(changed);
  EXPECT_TRUE(back->IsEqual(changed));
  EXPECT_FALSE(back->IsEqual(defaults));
  // The maximum is a special value, stored as the word "Max" rather than as digits, so it needs
  // its own trip through the text.
  changed.bitrate = media::kOpusBitrateMax;
  EXPECT_TRUE(RoundTrip(changed)->IsEqual(changed));
}

// The defaults for missing keys are not those of a new object. A new object has 10 ms frames, DTX
// off and VBR on; reading an object without these keys gives the Default frame size, DTX on and
// VBR off. Merging the two sets would change how stored settings are read.
TEST(OpusParameters, MissingKeysReadTheStoredFormsDefaults) {
  OpusAudioCodecParameters p;
  // These values are set first to prove that missing keys overwrite old contents and do not keep
  // them.
  p.maxEncodedLength = 99;
  p.complexity = 2;
  p.channelMapping = {1, 2};
  ASSERT_TRUE(p.FromJson(ParsedJson(L"{\"Multistream\":{}}")));
  EXPECT_EQ(p.frameSize, media::OpusFrameSize::Default);
  EXPECT_TRUE(p.dtx);
  EXPECT_FALSE(p.vbr);
  EXPECT_EQ(p.bitrate, -1000);
  EXPECT_EQ(p.application, media::OpusApplication::Voip);
  EXPECT_EQ(p.bandwidth, media::OpusBandwidth::Full);
  EXPECT_EQ(p.complexity, 9);
  EXPECT_EQ(p.maxEncodedLength, 1472u);
  EXPECT_TRUE(p.channelMapping.empty());
  // With the Default frame size there is no duration to report, so the marker for "none" comes
  // back.
  EXPECT_EQ(p.GetFrameDurationUs(), 0xFFFFFFFFu);
}

// The bit rate must be a string: a JSON number is ignored and reads as Auto (-1000). Leading
// blanks and a sign are accepted and parsing stops at the first non-digit, so "  -7kbit" gives -7.
// Text without digits fails, and so does 2147483648, one above the 32-bit maximum.
TEST(OpusParameters, ReadingFailures) {
  const struct Row {
    const wchar_t* json;
    bool result;
    // In a failing row, 0 means that the bit rate is not checked. The rows with a missing or
    // non-object "Multistream" give 24000, because the bit rate has been read by then and stays in
    // the object after the failure.
    int32_t bitrate;
  } rows[] = {
      {L"{\"Bitrate\":\"Max\",\"Multistream\":{}}", true, -1},
      {L"{\"Bitrate\":24000,\"Multistream\":{}}", true, -1000},
      {L"{\"Bitrate\":\"24000\",\"Multistream\":{}}", true, 24000},
      {L"{\"Bitrate\":\"  -7kbit\",\"Multistream\":{}}", true, -7},
      {L"{\"Bitrate\":\"+2147483647\",\"Multistream\":{}}", true, 2147483647},
      {L"{\"Bitrate\":\"-2147483648\",\"Multistream\":{}}", true, -2147483647 - 1},
      {L"{\"Bitrate\":\"2147483648\",\"Multistream\":{}}", false, 0},
      {L"{\"Bitrate\":\"fast\",\"Multistream\":{}}", false, 0},
      {L"{\"Bitrate\":\"\",\"Multistream\":{}}", false, 0},
      {L"{\"Bitrate\":\"24000\"}", false, 24000},
      {L"{\"Bitrate\":\"24000\",\"Multistream\":[]}", false, 24000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::wstring(r.json));
    OpusAudioCodecParameters p;
    EXPECT_EQ(p.FromJson(ParsedJson(r.json)), r.result);
    if (r.result || r.bitrate != 0) {
      EXPECT_EQ(p.bitrate, r.bitrate);
    }
  }
  OpusAudioCodecParameters p;
  JSON::Value number;
  number.SetInt32(1);
  // A value that is not an object gives false here, whereas AudioFormat raises a JSON exception
  // for the same input.
  EXPECT_FALSE(p.FromJson(number));
}

// Mapping entries are cut to one byte without an error: 257 is 0x101 and becomes 1, while 255 fits
// and stays as it is.
TEST(OpusParameters, ChannelMappingKeepsTheLowBits) {
  OpusAudioCodecParameters p;
  ASSERT_TRUE(p.FromJson(ParsedJson(
      L"{\"Multistream\":{\"Streams\":2,\"CoupledStreams\":1,\"ChannelMapping\":[0,257,2,255]}}")));
  EXPECT_EQ(p.streams, 2u);
  EXPECT_EQ(p.coupledStreams, 1u);
  EXPECT_EQ(p.channelMapping, (std::vector<uint8_t>{0, 1, 2, 255}));
}

// The bit rate must be Auto or lie within 6000 to 510000, both ends included; Max is refused.
// Complexity runs from 0 to 10. The rows stand on and just beyond these limits, so a change from <
// to <= would be noticed.
TEST(OpusParameters, ValidFor) {
  const struct Row {
    const char* name;
    uint32_t channels;
    int32_t bitrate;
    int32_t complexity;
    uint32_t streams, coupled;
    // An empty mapping is accepted for mono and stereo. Otherwise there is one entry per channel,
    // below streams + coupled, or 255 for a silent channel. With 4 streams and 2 coupled the
    // indices are 0 to 5, and each must be used: {0, 4, 1, 2, 3, 3} leaves out 5 and is refused,
    // while {0, 255, 1} uses both indices of its two streams.
    std::vector<uint8_t> mapping;
    bool valid;
  } rows[] = {
      {"mono defaults", 1, -1000, 9, 0, 0, {}, true},
      {"stereo 6000", 2, 6000, 10, 0, 0, {}, true},
      {"510000", 2, 510000, 0, 0, 0, {}, true},
      {"5999", 2, 5999, 9, 0, 0, {}, false},
      {"510001", 2, 510001, 9, 0, 0, {}, false},
      {"Max", 2, -1, 9, 0, 0, {}, false},
      {"complexity 11", 1, -1000, 11, 0, 0, {}, false},
      {"complexity -1", 1, -1000, -1, 0, 0, {}, false},
      {"no channels", 0, -1000, 9, 0, 0, {}, false},
      {"6ch layout", 6, -1000, 9, 4, 2, {0, 4, 1, 2, 3, 5}, true},
      {"6ch twice", 6, -1000, 9, 4, 2, {0, 4, 1, 2, 3, 3}, false},
      {"6ch missing", 6, -1000, 9, 4, 2, {0, 4, 1, 2, 3, 255}, false},
      {"silent channel", 3, -1000, 9, 2, 0, {0, 255, 1}, true},
      {"no streams", 3, -1000, 9, 0, 0, {0, 1, 2}, false},
      {"coupled above streams", 3, -1000, 9, 1, 2, {0, 1, 2}, false},
      {"short mapping", 3, -1000, 9, 3, 0, {0, 1}, false},
      {"entry above streams", 3, -1000, 9, 3, 0, {0, 1, 3}, false},
      {"255 channels", 255, -1000, 9, 1, 0, std::vector<uint8_t>(255, 0), false},
      {"254 channels", 254, -1000, 9, 1, 0, std::vector<uint8_t>(254, 0), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OpusAudioCodecParameters p;
    p.bitrate = r.bitrate;
    p.complexity = r.complexity;
    p.streams = r.streams;
    p.coupledStreams = r.coupled;
    p.channelMapping = r.mapping;
    EXPECT_EQ(p.IsValidFor(AudioFormat(AudioCodecType::OPUS, 48000, r.channels)), r.valid);
  }
  // 254 channels with one stream each is the largest layout.
  OpusAudioCodecParameters wide;
  // Entry i maps to stream i, so the indices 0 to 253 are each used once and fit in a byte. The
  // table row with as many channels but a single stream is refused.
  wide.streams = 254;
  for (uint32_t i = 0; i < 254; ++i) wide.channelMapping.push_back(uint8_t(i));
  EXPECT_TRUE(wide.IsValidForChannels(254));
}

TEST(OpusParameters, TextForm) {
  OpusAudioCodecParameters p;
  EXPECT_EQ(p.ToString(),
            L"App=Voip, BandW=Full, Frame=10ms, Loss=0%, Dtx=Off, Bitrate=Auto, Buffer=1472, Complexity=9");
  p.dtx = true;
  p.bitrate = 24000;
  p.frameSize = media::OpusFrameSize::Ms2_5;
  p.packetsLossPercents = 5;
  p.application = media::OpusApplication::Audio;
  // The frame size is printed by its stored name, hence "2_5ms" and not "2.5ms". A numeric bit
  // rate is printed as digits, while Auto and Max appear as words.
  EXPECT_EQ(p.ToString(),
            L"App=Audio, BandW=Full, Frame=2_5ms, Loss=5%, Dtx=On, Bitrate=24000, Buffer=1472, Complexity=9");
  p.bitrate = -1;
  EXPECT_NE(p.ToString().find(L"Bitrate=Max"), std::wstring::npos);
}

// Each entry changes one field of a default object, so a field left out of the comparison fails
// under its own index. A new parameter field needs an entry here.
TEST(OpusParameters, EveryFieldTakesPartInEquality) {
  const OpusAudioCodecParameters base;
  std::vector<std::function<void(OpusAudioCodecParameters&)>> changes = {
      [](auto& p) { p.application = media::OpusApplication::Audio; },
      [](auto& p) { p.complexity = 1; },
      [](auto& p) { p.streams = 1; },
      [](auto& p) { p.coupledStreams = 1; },
      [](auto& p) { p.channelMapping = {0}; },
      [](auto& p) { p.packetsLossPercents = 1; },
      [](auto& p) { p.fec = true; },
      [](auto& p) { p.dtx = true; },
      [](auto& p) { p.frameSize = media::OpusFrameSize::Ms20; },
      [](auto& p) { p.bitrate = 8000; },
      [](auto& p) { p.bandwidth = media::OpusBandwidth::Narrow; },
      [](auto& p) { p.vbr = false; },
      [](auto& p) { p.vbrConstraint = true; },
      [](auto& p) { p.maxEncodedLength = 1; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    OpusAudioCodecParameters p;
    changes[i](p);
    EXPECT_FALSE(p.IsEqual(base));
    // Checks the clone with a changed field as well; a clone that dropped that field would not
    // equal its source.
    EXPECT_TRUE(p.Clone()->IsEqual(p));
  }
}

// --- compressed PCM -----------------------------------------------------------

TEST(CompressedPcmParameters, JsonRoundTripAndDefaults) {
  CompressedPcmAudioCodecParameters p;
  // A new object has a buffer of 1432, but reading JSON without that key gives 1472, as checked
  // further down. The two defaults are separate and must not be unified by accident.
  EXPECT_EQ(p.ToString(), L"Codec=PCM16Fixed, Frame=1ms, Buffer=1432");
  EXPECT_TRUE(RoundTrip(p)->IsEqual(p));
  p.pcmCodecType = AudioCodecType::PCM32Float;
  p.frameLengthMs = 5;
  p.maxEncodedLength = 900;
  // Both noise gate values are exact binary fractions, so they can return from the text form
  // without rounding and be compared with ==.
  p.noiseGateThresholdDb = -42.5f;
  p.noiseGateDelayMs = 12.25f;
  auto back = RoundTrip(p);
  EXPECT_TRUE(back->IsEqual(p));
  // The text form leaves out the noise gate values, so two objects with the same text may still be
  // unequal.
  EXPECT_EQ(back->ToString(), L"Codec=PCM32Float, Frame=5ms, Buffer=900");

  CompressedPcmAudioCodecParameters read;
  // The threshold is the exception among the missing keys: it keeps the value that the object had
  // before, here -33, while the delay is reset to 2000 and the other fields to their defaults.
  read.noiseGateThresholdDb = -33.0f;
  ASSERT_TRUE(read.FromJson(ParsedJson(L"{\"NoiseGateParams\":{}}")));
  EXPECT_EQ(read.pcmCodecType, AudioCodecType::PCM16Fixed);
  EXPECT_EQ(read.frameLengthMs, 1u);
  EXPECT_EQ(read.maxEncodedLength, 1472u);
  EXPECT_EQ(read.noiseGateThresholdDb, -33.0f);
  EXPECT_EQ(read.noiseGateDelayMs, 2000.0f);

  // "NoiseGateParams" is required, and without it the call returns false. Fields read earlier keep
  // their new values, so a failed read leaves a partly changed object.
  EXPECT_FALSE(read.FromJson(ParsedJson(L"{\"PcmCodecType\":\"PCM24Fixed\"}")));
  EXPECT_EQ(read.pcmCodecType, AudioCodecType::PCM24Fixed);  // read before the failure
  // An unknown codec name does not fail the read; it stores Undefined. The whole number -20 is
  // accepted for the float threshold.
  ASSERT_TRUE(read.FromJson(ParsedJson(L"{\"PcmCodecType\":\"pcm24\",\"NoiseGateParams\":{\"ThresholdDb\":-20}}")));
  EXPECT_EQ(read.pcmCodecType, AudioCodecType::Undefined);
  EXPECT_EQ(read.noiseGateThresholdDb, -20.0f);
}

// The format must name the CompressedPCM codec, have 1 to 255 channels and a supported rate: 16000
// and 48000 pass, 44100 does not. The frame length stays at its default of 1 ms in each row.
TEST(CompressedPcmParameters, ValidFor) {
  const struct Row {
    const char* name;
    AudioFormat format;
    // Sample type carried inside the packets, separate from the codec type of the format. The
    // little-endian interleaved types pass, while the MSB-first PCM16FixedM is refused.
    AudioCodecType packetType;
    // The PCM24 rows mark the lower edge: a stereo frame takes 2 * 3 = 6 bytes, a buffer of 7 is
    // refused and one of 8 is accepted. Room for the bare frame is therefore not enough.
    uint32_t maxEncodedLength;
    bool valid;
  } rows[] = {
      {"48000 stereo", AudioFormat(AudioCodecType::CompressedPCM, 48000, 2), AudioCodecType::PCM16Fixed, 1432, true},
      {"16000", AudioFormat(AudioCodecType::CompressedPCM, 16000, 1), AudioCodecType::PCM32Float, 1432, true},
      {"44100", AudioFormat(AudioCodecType::CompressedPCM, 44100, 2), AudioCodecType::PCM16Fixed, 1432, false},
      {"255 channels", AudioFormat(AudioCodecType::CompressedPCM, 48000, 255), AudioCodecType::PCM16Fixed, 1432, true},
      {"256 channels", AudioFormat(AudioCodecType::CompressedPCM, 48000, 256), AudioCodecType::PCM16Fixed, 1432,
       false},
      {"packet type 4", AudioFormat(AudioCodecType::CompressedPCM, 48000, 2), AudioCodecType::PCM16FixedM, 1432,
       false},
      {"packet type PCM32Fixed", AudioFormat(AudioCodecType::CompressedPCM, 48000, 2), AudioCodecType::PCM32Fixed, 1432,
       true},
      {"PCM24 stereo in 7", AudioFormat(AudioCodecType::CompressedPCM, 48000, 2), AudioCodecType::PCM24Fixed, 7, false},
      {"PCM24 stereo in 8", AudioFormat(AudioCodecType::CompressedPCM, 48000, 2), AudioCodecType::PCM24Fixed, 8, true},
      {"other codec", AudioFormat(AudioCodecType::OPUS, 48000, 2), AudioCodecType::PCM16Fixed, 1432, false},
      {"no channels", AudioFormat(AudioCodecType::CompressedPCM, 48000, 0), AudioCodecType::PCM16Fixed, 1432, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CompressedPcmAudioCodecParameters p;
    p.pcmCodecType = r.packetType;
    p.maxEncodedLength = r.maxEncodedLength;
    EXPECT_EQ(p.IsValidFor(r.format), r.valid);
  }
}

// The noise gate fields count in the comparison although the text form does not show them.
TEST(CompressedPcmParameters, EveryFieldTakesPartInEquality) {
  const CompressedPcmAudioCodecParameters base;
  std::vector<std::function<void(CompressedPcmAudioCodecParameters&)>> changes = {
      [](auto& p) { p.pcmCodecType = AudioCodecType::PCM24Fixed; },
      [](auto& p) { p.frameLengthMs = 2; },
      [](auto& p) { p.maxEncodedLength = 2; },
      [](auto& p) { p.noiseGateThresholdDb = -59.5f; },
      [](auto& p) { p.noiseGateDelayMs = 1.0f; },
  };
  for (auto& change : changes) {
    CompressedPcmAudioCodecParameters p;
    change(p);
    EXPECT_FALSE(p.IsEqual(base));
  }
}

// --- G.726 --------------------------------------------------------------------

TEST(G726Parameters, JsonTextAndSizes) {
  G726AudioCodecParameters p;
  // Frame time is computed at a fixed 8 samples per millisecond, as the parameters hold no sample
  // rate: 2736 / 8 = 342 ms, and further down 160 / 8 = 20 ms.
  EXPECT_EQ(p.ToString(), L"G726/24Kbps/Left (MSB)/Linear/Frame=342ms");
  EXPECT_TRUE(RoundTrip(p)->IsEqual(p));
  // Equality ignores the frame size, so the check above would pass even if it were lost. It is
  // compared by itself here, as are the encoding and frame size below.
  EXPECT_EQ(RoundTrip(p)->frameSizeSamples, 2736u);
  p.bitrate = media::G726Bitrate::Kbit40;
  p.packing = media::G726Packing::Right;
  p.encoding = media::G726Encoding::Alow;
  p.frameSizeSamples = 160;
  EXPECT_EQ(p.ToString(), L"G726/40Kbps/Right/Alow/Frame=20ms");
  auto back = RoundTrip(p);
  EXPECT_EQ(back->bitrate, p.bitrate);
  EXPECT_EQ(back->packing, p.packing);
  EXPECT_EQ(back->encoding, p.encoding);
  EXPECT_EQ(back->frameSizeSamples, 160u);

  G726AudioCodecParameters read;
  EXPECT_TRUE(read.FromJson(ParsedJson(L"{}")));
  EXPECT_EQ(read.bitrate, media::G726Bitrate::Kbit24);
  EXPECT_EQ(read.packing, media::G726Packing::Left);
  EXPECT_EQ(read.encoding, media::G726Encoding::Linear);
  // The frame size is the one field whose default for a missing key differs from a new object: it
  // reads as 0, not 2736.
  EXPECT_EQ(read.frameSizeSamples, 0u);
  // An unknown bit-rate name is accepted with a true result and leaves a code without a rate. The
  // rate then reads as 0, so callers must check it rather than rely on the return value.
  EXPECT_TRUE(read.FromJson(ParsedJson(L"{\"Bitrate\":\"48Kbit_s\"}")));
  EXPECT_EQ(read.GetBitrateBps(), 0u);
  EXPECT_EQ(read.ToString(), L"G726/0Kbps/Left (MSB)/Linear/Frame=0ms");
}

TEST(G726Parameters, EqualityComparesBitRateAndPacking) {
  const G726AudioCodecParameters base;
  G726AudioCodecParameters p;
  p.bitrate = media::G726Bitrate::Kbit32;
  EXPECT_FALSE(p.IsEqual(base));
  // The object is reset before each change, so each comparison sees only the field under test.
  p = G726AudioCodecParameters();
  p.packing = media::G726Packing::Right;
  EXPECT_FALSE(p.IsEqual(base));
  p = G726AudioCodecParameters();
  // Encoding and frame size are changed together, and the objects must still compare equal. Code
  // that uses equality to detect changed settings will not notice these two.
  p.encoding = media::G726Encoding::Ulaw;
  p.frameSizeSamples = 8;
  EXPECT_TRUE(p.IsEqual(base));
  // A rate of 16000 Hz with two channels is accepted, so validity is not limited to 8000 Hz mono.
  EXPECT_TRUE(p.IsValidFor(AudioFormat(AudioCodecType::G726, 16000, 2)));
}

// The code equals the bits per sample, and the rate is 8000 times that. A frame is whole when
// samples * bits divides by 8: with code 3, 8 samples give 24 bits and pass, 3 samples give 9 and
// fail. 2736 samples give 8208 bits, or 1026 bytes.
TEST(G726Parameters, BitRatesAndWholeBytes) {
  const struct Row {
    int32_t code;
    uint32_t samples;
    uint32_t bps;
    // Zero samples count as whole for a known rate. The unknown codes 1 and 6 give false even for
    // 8 samples, so a zero bit count is not mistaken for a whole one.
    bool whole;
  } rows[] = {
      {3, 8, 24000, true},   {3, 3, 24000, false}, {2, 2, 16000, false}, {2, 4, 16000, true},
      {4, 2, 32000, true},   {4, 1, 32000, false}, {5, 4, 40000, false}, {5, 8, 40000, true},
      {3, 2736, 24000, true}, {1, 8, 0, false},    {6, 8, 0, false},     {3, 0, 24000, true},
  };
  for (const Row& r : rows) {
    // Builds one number from both inputs for the log: code 5 with 8 samples shows as 5008.
    SCOPED_TRACE(r.code * 1000 + r.samples);
    G726AudioCodecParameters p;
    p.bitrate = media::G726Bitrate(r.code);
    EXPECT_EQ(p.GetBitrateBps(), r.bps);
    EXPECT_EQ(p.IsWholeBytesFrame(r.samples), r.whole);
  }
}

}  // namespace
