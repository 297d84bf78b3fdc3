// MPEG codec parameters: JSON, text and the header-field names.

#include <gtest/gtest.h>

#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "media/AudioFormat.h"
#include "media/MpegCodecParameters.h"

namespace {

// A failed parse is recorded as a test failure but does not stop the test: the caller goes on with
// the value as the parser left it. The wide text is narrowed character by character for the
// message, which suits the plain ASCII texts used here.
JSON::Value Parsed(const std::wstring& text) {
  JSON::Value value;
  EXPECT_TRUE(JSON::Parse(text, value)) << std::string(text.begin(), text.end());
  return value;
}

// The caller of ToJson supplies the object, so MakeObject comes first. The tests compare the text
// exactly, so the order and spelling of the members count as well as their values.
std::wstring JsonOf(const media::CodecParameters& pars) {
  JSON::Value object;
  object.MakeObject();
  pars.ToJson(object);
  return object.ToText();
}

// Flags of 0 leave the "Flags" member out instead of writing an empty array, while a zero bit rate
// and padding are still written. The layer comes from the class: nothing sets it here.
TEST(MpegParameters, DefaultLayer3WritesItsFieldsWithoutFlags) {
  media::Mp3AudioCodecParameters pars;
  EXPECT_EQ(JsonOf(pars),
            L"{\"BitRate\":0,\"Emphasis\":\"None\",\"Layer\":\"MP3\",\"Mode\":\"Stereo\",\"PaddingBytes\":0,"
            L"\"Version\":\"Undefined\"}");
  media::Mp2AudioCodecParameters mp2;
  EXPECT_EQ(mp2.layer, 2);
  EXPECT_NE(JsonOf(mp2).find(L"\"Layer\":\"MP2\""), std::wstring::npos);
}

// A false result does not mean that nothing was stored. The rows with a wrong or absent layer
// fail, yet their bit rate of 64 is in the object afterwards. Unknown version and mode names are
// milder than unknown flags: they read as 0 and the result stays true.
TEST(MpegParameters, ReadRules) {
  struct Row {
    const char* name;
    const wchar_t* json;
    bool result;
    uint32_t bitrate;
    uint16_t flags;
    uint8_t version, mode, emphasis;
  } rows[] = {
      {"all fields", L"{\"Layer\":\"MP3\",\"BitRate\":128,\"PaddingBytes\":1,\"Version\":\"V2\",\"Mode\":\"JointStereo\","
                     L"\"Emphasis\":\"CCITT_J.17\",\"Flags\":[\"Original\",\"Private\"]}",
       true, 128, 0xA, 2, 1, 3},
      {"another layer", L"{\"Layer\":\"MP2\",\"BitRate\":64}", false, 64, 0, 0, 0, 0},
      {"no layer", L"{\"BitRate\":64}", false, 64, 0, 0, 0, 0},
      {"bit rate keeps 16 bits", L"{\"Layer\":\"MP3\",\"BitRate\":65600}", true, 64, 0, 0, 0, 0},
      {"unknown flag", L"{\"Layer\":\"MP3\",\"Flags\":[\"Copyright\",\"Loud\"]}", false, 0, 0x1, 0, 0, 0},
      {"flags not an array", L"{\"Layer\":\"MP3\",\"Flags\":\"Copyright\"}", false, 0, 0, 0, 0, 0},
      {"unknown names read as 0", L"{\"Layer\":\"MP3\",\"Version\":\"V9\",\"Mode\":\"Wide\"}", true, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    media::Mp3AudioCodecParameters pars;
    // Every flag bit is set beforehand, so the rows that expect 0 show that reading clears old
    // flags even when the JSON has no "Flags" member. In the first row "Original" (0x2) and
    // "Private" (0x8) give 0xA.
    pars.flags = 0xF;
    EXPECT_EQ(pars.FromJson(Parsed(row.json)), row.result);
    // The layer belongs to the class and stays 3 even when the JSON names MP2.
    EXPECT_EQ(pars.layer, 3);
    // The bit rate is cut to its low 16 bits: 65600 - 65536 = 64, with the result still true.
    EXPECT_EQ(pars.bitrate, row.bitrate);
    EXPECT_EQ(pars.flags, row.flags);
    EXPECT_EQ(pars.version, row.version);
    EXPECT_EQ(pars.mode, row.mode);
    EXPECT_EQ(pars.emphasis, row.emphasis);
  }
}

// A flag of the wrong JSON type throws, unlike an unknown flag name, which gives false. Reading is
// not all or nothing: the bit rate and the flag before the bad element are already stored when the
// exception leaves, so a caller that catches it holds a partly filled object.
TEST(MpegParameters, AFlagThatIsNotTextRaisesTheJsonError) {
  media::Mp3AudioCodecParameters pars;
  EXPECT_THROW(pars.FromJson(Parsed(L"{\"Layer\":\"MP3\",\"BitRate\":96,\"Flags\":[\"Copyright\",7]}")),
               JSON::Exception);
  EXPECT_EQ(pars.bitrate, 96u);
  EXPECT_EQ(pars.flags, 0x1);
}

TEST(MpegParameters, TextForm) {
  media::Mp3AudioCodecParameters pars;
  pars.version = 1;
  pars.bitrate = 128;
  pars.mode = 1;
  // 0x6 is 0x2 (Original) plus 0x4 (CrcProtected); the names are listed from the low bit up.
  pars.flags = 0x6;
  EXPECT_EQ(pars.ToString(), L"MPEG V1 Layer3 128Kbps JointStereo no padding no emphasis flags[ Original CrcProtected ]");
  pars.flags = 0x8;
  pars.padding = 1;
  pars.emphasis = 1;
  EXPECT_EQ(pars.ToString(), L"MPEG V1 Layer3 128Kbps JointStereo padding 1 emphasis 50/15_ms flags[ Private ]");
  // With no flag set the whole "flags[ ]" part is dropped, whereas zero padding and emphasis are
  // spelled out as "no padding" and "no emphasis".
  pars.flags = 0;
  EXPECT_EQ(pars.ToString(), L"MPEG V1 Layer3 128Kbps JointStereo padding 1 emphasis 50/15_ms");
}

TEST(MpegParameters, EqualityIsByClassCloneCopiesAll) {
  media::Mp3AudioCodecParameters a, b;
  a.bitrate = 32;
  b.bitrate = 320;
  media::Mp2AudioCodecParameters c;
  // Bit rates of 32 and 320 still compare equal, so IsEqual cannot be used to detect changed
  // parameters.
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_FALSE(a.IsEqual(c));
  a.mode = 3;
  a.flags = 0x5;
  // Clone returns the base type; AsMp3 and AsMp2 recover the class and give null for the other
  // one. The fields are checked singly because IsEqual would not notice a lost value.
  std::shared_ptr<media::CodecParameters> clone = a.Clone();
  ASSERT_TRUE(clone->AsMp3());
  EXPECT_EQ(clone->AsMp3()->bitrate, 32u);
  EXPECT_EQ(clone->AsMp3()->mode, 3);
  EXPECT_EQ(clone->AsMp3()->flags, 0x5);
  EXPECT_EQ(clone->AsMp2(), nullptr);
  EXPECT_EQ(c.Clone()->AsMp3(), nullptr);
}

TEST(MpegParameters, AudioFormatCarriesThemThroughJson) {
  auto pars = std::make_shared<media::Mp3AudioCodecParameters>();
  pars->bitrate = 192;
  pars->version = 1;
  pars->flags = media::kMpegFlagCopyright;
  const media::AudioFormat format(media::AudioCodecType::MP3, 44100, 2, pars);
  JSON::Value object;
  format.ToJson(object);
  media::AudioFormat back;
  // The object is written to text and parsed again, so the spelling of the names is covered too.
  ASSERT_TRUE(back.FromJson(Parsed(object.ToText())));
  ASSERT_TRUE(back.GetCodecParameters());
  const media::Mp3AudioCodecParameters* read = back.GetCodecParameters()->AsMp3();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bitrate, 192u);
  EXPECT_EQ(read->flags, media::kMpegFlagCopyright);
  EXPECT_EQ(back, format);
  EXPECT_EQ(format.ToString(),
            L"MP3  44100Hz stereo: MPEG V1 Layer3 192Kbps Stereo no padding no emphasis flags[ Copyright ]");
}

TEST(MpegParameters, NamesGoBothWays) {
  for (uint8_t v = 0; v < 4; ++v) {
    EXPECT_EQ(media::MpegVersionFromName(media::MpegVersionName(v)), v);
    EXPECT_EQ(media::MpegLayerFromName(media::MpegLayerName(v)), v);
    EXPECT_EQ(media::MpegModeFromName(media::MpegModeName(v)), v);
    EXPECT_EQ(media::MpegEmphasisFromName(media::MpegEmphasisName(v)), v);
  }
  EXPECT_EQ(media::MpegVersionName(3), L"V25");
  EXPECT_EQ(media::MpegEmphasisName(2), L"Reserved_2");
  // Values beyond the two-bit range give an empty name.
  EXPECT_EQ(media::MpegVersionName(9), L"");
  EXPECT_EQ(media::MpegFlagName(media::kMpegFlagCrcProtected), L"CrcProtected");
  EXPECT_EQ(media::MpegFlagName(3), L"");
}

}  // namespace
