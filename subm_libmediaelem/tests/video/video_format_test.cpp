// VideoFormat: names and classification, the plane layouts, the JSON and
// text forms.

#include <gtest/gtest.h>

#include <string>

#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "media/video/VideoFormat.h"

namespace {

using media::ColorSpace;
using media::Rational;
using media::VideoCodecType;
using media::VideoFormat;

// Feeds VideoFormat from JSON text or its constructor and checks what it derives: rounded sizes,
// plane layouts, validity and text. This helper parses the text, fills a format and returns it by
// value for the table-driven tests. FromJson returns true even for members that make no usable
// format, so its result says nothing about validity; the tests ask IsValid for that. The type
// tests at the top check the codec ranges and layout table by themselves.
VideoFormat FromJson(const std::wstring& text) {
  JSON::Value value;
  EXPECT_TRUE(JSON::Parse(text, value));
  VideoFormat format;
  EXPECT_TRUE(format.FromJson(value));
  return format;
}

TEST(VideoTypes, NamesAndClassification) {
  EXPECT_EQ(media::GetVideoCodecTypeName(VideoCodecType::YUV420NV21), L"YUV420NV21");
  EXPECT_EQ(media::GetVideoCodecTypeName(VideoCodecType::VC_OTHER), L"VC_OTHER");
  // 18 is the first value past the defined codecs; it gets an empty name instead of an error.
  EXPECT_EQ(media::GetVideoCodecTypeName(VideoCodecType(18)), L"");
  EXPECT_EQ(media::VideoCodecTypeFromName(L"H264AVC"), VideoCodecType::H264AVC);
  // Names are matched by case, and an unknown name becomes Undefined.
  EXPECT_EQ(media::VideoCodecTypeFromName(L"h264avc"), VideoCodecType::Undefined);
  EXPECT_EQ(media::GetColorSpaceName(ColorSpace::SMPTE240), L"SMPTE240");
  EXPECT_EQ(media::ColorSpaceFromName(L"BT_2020"), ColorSpace::BT_2020);
  EXPECT_EQ(media::GetChromaSubsamplingName(media::ChromaSubsampling::CS410), L"4:1:0");
  EXPECT_EQ(media::GetPlaneArrangementName(media::PlaneArrangement::TwoLines), L"TwoLines");
  EXPECT_EQ(media::GetPlaneArrangementName(media::PlaneArrangement(9)), L"");

  // Runs past both ends of the enum. The predicates rest on its order: 1 to 4 are RGB, 5 to 12
  // YUV, 13 to 17 compressed; raw joins the first two groups and defined joins all three. A codec
  // inserted in the middle moves these limits.
  for (int32_t v = -2; v <= 19; ++v) {
    const auto t = VideoCodecType(v);
    SCOPED_TRACE(v);
    EXPECT_EQ(media::IsRgbVideoCodec(t), v >= 1 && v <= 4);
    EXPECT_EQ(media::IsYuvVideoCodec(t), v >= 5 && v <= 12);
    EXPECT_EQ(media::IsRawVideoCodec(t), v >= 1 && v <= 12);
    EXPECT_EQ(media::IsCompressedVideoCodec(t), v >= 13 && v <= 17);
    EXPECT_EQ(media::IsDefinedVideoCodec(t), v >= 1 && v <= 17);
  }
  EXPECT_EQ(media::GetVideoLayoutInfo(VideoCodecType::MPEG2).planeCount, 0);
  EXPECT_EQ(media::GetVideoLayoutInfo(VideoCodecType(-5)).planeCount, 0);
  // Chroma of YUV410P is halved vertically: the 10 x 5 row of the next test has 6 luma lines and 3
  // chroma lines.
  EXPECT_EQ(media::GetVideoLayoutInfo(VideoCodecType::YUV410P).planes[2].verticalSubsampling, 2);
}

// Raw sizes are first rounded up to whole chroma blocks, then the planes follow from them. YUV420P
// at 641 x 481 becomes 642 x 482 with chroma planes of 321 x 241. YUV410P at 10 x 5 becomes 12 x
// 6, its chroma 12 / 4 = 3 by 6 / 2 = 3. H264AVC has no planes and keeps 641 x 481.
TEST(VideoFormat, PlaneLayouts) {
  struct Plane {
    // Width counts the plane's own units, not bytes. YUYV422 at 642 pixels has 321 pairs of four
    // bytes, a stride of 1284. The second NV12 plane has 320 pairs of Cb and Cr, a stride of 640.
    int32_t width, lines;
    int64_t stride;
  };
  const struct Row {
    const wchar_t* json;
    int32_t width, height, planes;
    Plane plane[3];
    uint64_t frameSize;
  } rows[] = {
      {LR"({"CodecType":"YUV420P","FrameRate":[1,25],"Width":641,"Height":481})", 642, 482, 3,
       {{642, 482, 642}, {321, 241, 321}, {321, 241, 321}}, 642u * 482 + 2u * 321 * 241},
      {LR"({"CodecType":"YUV420NV12","FrameRate":[1,25],"Width":640,"Height":480})", 640, 480, 2,
       {{640, 480, 640}, {320, 240, 640}, {0, 0, 0}}, 460800},
      {LR"({"CodecType":"YUYV422","FrameRate":[1,25],"Width":641,"Height":3})", 642, 3, 1,
       {{321, 3, 1284}, {0, 0, 0}, {0, 0, 0}}, 1284u * 3},
      {LR"({"CodecType":"RGB24","FrameRate":[1,25],"Width":1920,"Height":1080})", 1920, 1080, 1,
       {{1920, 1080, 5760}, {0, 0, 0}, {0, 0, 0}}, 5760u * 1080},
      {LR"({"CodecType":"YUV410P","FrameRate":[1,25],"Width":10,"Height":5})", 12, 6, 3,
       {{12, 6, 12}, {3, 3, 3}, {3, 3, 3}}, 12u * 6 + 2u * 9},
      {LR"({"CodecType":"H264AVC","FrameRate":[1,25],"Width":641,"Height":481})", 641, 481, 0,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0},
      // Sizes no frame can have: no planes, and no overflow on the way.
      {LR"({"CodecType":"RGBA32","FrameRate":[1,25],"Width":2147483647,"Height":2147483647})", 2147483647,
       2147483647, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0},
      {LR"({"CodecType":"YUV420P","FrameRate":[1,25],"Width":4294967295,"Height":2})", -1, 2, 0,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::wstring(r.json));
    const VideoFormat f = FromJson(r.json);
    // The width 4294967295 does not fit 32 bits signed and arrives as -1. Such a size is kept as
    // read, but gets no planes.
    EXPECT_EQ(f.GetWidth(), r.width);
    EXPECT_EQ(f.GetHeight(), r.height);
    EXPECT_EQ(f.GetPlaneCount(), r.planes);
    // Asks for three planes whatever the count: a plane the format lacks reads as zeros.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(f.GetPlane(i).width, r.plane[i].width) << i;
      EXPECT_EQ(f.GetPlane(i).lines, r.plane[i].lines) << i;
      EXPECT_EQ(f.GetPlane(i).stride, r.plane[i].stride) << i;
      EXPECT_EQ(f.GetPlane(i).size, r.plane[i].stride * r.plane[i].lines) << i;
    }
    EXPECT_EQ(f.GetFrameSize(), r.frameSize);
  }
}

TEST(VideoFormat, JsonRoundTripAndDefaults) {
  // The rational is the period, not the rate, although its JSON key is FrameRate: 1001/30000 s is
  // about 29.97 frames a second.
  const VideoFormat f(VideoCodecType::YUV422P, Rational{1001, 30000}, 720, 576, ColorSpace::BT_709);
  JSON::Value out;
  // ToJson puts its members into a value that is already an object.
  out.MakeObject();
  f.ToJson(out);
  // The expected text has its keys in alphabetical order, not in the order of the constructor.
  EXPECT_EQ(out.ToText(),
            LR"({"CodecType":"YUV422P","ColorsSp":"BT_709","FrameRate":[1001,30000],"Height":576,"Width":720})");
  VideoFormat back;
  back.FromJson(out);
  EXPECT_EQ(back.GetCodecType(), VideoCodecType::YUV422P);
  EXPECT_EQ(back.GetFramePeriod().num, 1001u);
  EXPECT_EQ(back.GetFramePeriod().den, 30000u);
  EXPECT_EQ(back.GetColorSpace(), ColorSpace::BT_709);
  EXPECT_EQ(back.GetFrameSize(), f.GetFrameSize());
  EXPECT_TRUE(back.IsValid());
  EXPECT_EQ(back.GetMediaType(), media::MediaType::Video);

  // A bad period, codec name or width leaves the format invalid; "8" in quotes is not taken as a
  // number. An unknown colour space does no such harm: it reads as Undefined, just like a missing
  // one.
  const struct Row {
    const wchar_t* json;
    bool valid;
  } rows[] = {
      {LR"({"CodecType":"RGB24","FrameRate":[25],"Width":8,"Height":8})", false},
      {LR"({"CodecType":"RGB24","FrameRate":[1,0],"Width":8,"Height":8})", false},
      {LR"({"CodecType":"RGB24","FrameRate":"1/25","Width":8,"Height":8})", false},
      {LR"({"CodecType":"RGB25","FrameRate":[1,25],"Width":8,"Height":8})", false},
      {LR"({"CodecType":"RGB24","FrameRate":[1,25],"Width":"8","Height":8})", false},
      {LR"({"CodecType":"RGB24","FrameRate":[1,25],"Width":8,"Height":8,"ColorsSp":"sRGB"})", true},
      {LR"({"CodecType":"MPEG2","FrameRate":[1,25],"Width":8,"Height":8})", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::wstring(r.json));
    const VideoFormat g = FromJson(r.json);
    EXPECT_EQ(g.IsValid(), r.valid);
    EXPECT_EQ(g.GetColorSpace(), ColorSpace::Undefined);
  }
}

// The rate is the inverted period. A whole rate prints plainly, any other is rounded and keeps its
// point: 30000 / 1001 = 29.97 prints as "30." and 25 / 2 = 12.5 as "12.". The size is the rounded
// one, a zero period prints as invalid, and an undefined codec gives no text at all. The other
// rows end in a space.
TEST(VideoFormat, TextForm) {
  const struct Row {
    VideoFormat format;
    const wchar_t* text;
  } rows[] = {
      {VideoFormat(VideoCodecType::YUV420P, Rational{1, 25}, 641, 481, ColorSpace::BT_601),
       L"YUV420P 642x482 25Hz YUV raster 4:2:0 BT_601 Planar 3planes 3components "},
      {VideoFormat(VideoCodecType::RGB24, Rational{1001, 30000}, 1920, 1080),
       L"RGB24 1920x1080 30.Hz RGB raster 1planes 3components "},
      {VideoFormat(VideoCodecType::BGRA32, Rational{2, 25}, 4, 4), L"BGRA32 4x4 12.Hz RGB raster 1planes 4components "},
      {VideoFormat(VideoCodecType::H265HEVC, Rational{0, 25}, 1280, 720), L"H265HEVC 1280x720 *invalid* FPS "},
      {VideoFormat(VideoCodecType::Undefined, Rational{1, 25}, 1280, 720), L""},
  };
  for (const Row& r : rows) EXPECT_EQ(r.format.ToString(), r.text);
}

TEST(VideoFormat, CopiesKeepEveryField) {
  const VideoFormat f(VideoCodecType::YUV411P, Rational{1, 50}, 10, 10, ColorSpace::JPEG);
  const std::shared_ptr<VideoFormat> copy = VideoFormat::MakeShared(f);
  // The width 10 was rounded to 12 for 4:1:1, which makes the chroma planes 12 / 4 = 3 wide. The
  // copy has to carry these derived values too.
  EXPECT_EQ(copy->GetWidth(), 12);
  EXPECT_EQ(copy->GetFrameSize(), f.GetFrameSize());
  EXPECT_EQ(copy->GetPlane(2).width, 3);
  EXPECT_EQ(copy->GetColorSpace(), ColorSpace::JPEG);
  // The copy must answer with itself, not with the format it was copied from.
  EXPECT_EQ(copy->AsVideoFormat(), copy.get());
  EXPECT_EQ(copy->AsAudioFormat(), nullptr);
  EXPECT_TRUE(copy->IsRaw());
  EXPECT_FALSE(copy->IsCompressed());
}

}  // namespace
