// VideoBuffer and its handle: the kinds a format may be made into, format
// and size rules, copying between buffers, time stamps and the usage
// counter.

#include <gtest/gtest.h>

#include <cstring>

#include "media/video/VideoBuffer.h"

namespace {

using media::Rational;
using media::VideoBufferPtr;
using media::VideoCodecType;
using media::VideoFormat;

// Exercises VideoBufferPtr, the shared handle, and the buffer behind it. Each test makes a format
// with this helper, 64 x 48 at a period of 1/25 s unless told otherwise, and hands it to a handle
// together with a kind. The handle tests false when format and kind do not fit, so that is checked
// before the buffer is used. The later tests change the format, size and contents of a buffer that
// was made, and read the results back through the same handle.
std::shared_ptr<VideoFormat> Format(VideoCodecType codec, int32_t width = 64, int32_t height = 48,
                                    Rational period = {1, 25}) {
  return std::make_shared<VideoFormat>(codec, period, width, height);
}

// Only kRawFrame gives memory for a frame at once: 64 x 48 x 3 / 2 = 4608 bytes for YUV420P. The
// other accepted kinds give a buffer of 0 bytes to be sized later. An invalid or null format gives
// an empty handle even with kAny.
TEST(VideoBuffer, KindsDecideWhatAFormatGives) {
  const auto raw = Format(VideoCodecType::YUV420P);
  const auto compressed = Format(VideoCodecType::H264AVC);
  const auto invalid = Format(VideoCodecType::RGB24, 0, 48);
  const struct Row {
    std::shared_ptr<VideoFormat> format;
    int32_t kind;
    bool made;
    uint64_t bytes;
  } rows[] = {
      {raw, VideoBufferPtr::kRawFrame, true, 64 * 48 * 3 / 2},
      {raw, VideoBufferPtr::kRaw, true, 0},
      {raw, VideoBufferPtr::kCompressed, false, 0},
      {raw, 7, true, 0},
      {compressed, VideoBufferPtr::kCompressed, true, 0},
      {compressed, VideoBufferPtr::kRawFrame, false, 0},
      {compressed, VideoBufferPtr::kAny, true, 0},
      {invalid, VideoBufferPtr::kAny, false, 0},
      {nullptr, VideoBufferPtr::kAny, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    const VideoBufferPtr buffer(r.format, r.kind);
    ASSERT_EQ(bool(buffer), r.made);
    if (!r.made) continue;
    // Pointers are compared: the buffer keeps the format object it was given, not an equal copy.
    EXPECT_EQ(buffer->GetFormat(), r.format);
    // The data object exists even when it holds 0 bytes.
    ASSERT_TRUE(buffer->GetData());
    EXPECT_EQ(buffer->GetDataSize(), r.bytes);
    EXPECT_EQ(buffer->GetTimestamp().GetValue(), 0);
    // The time stamp counts in frame periods, so its base is the period of the format.
    EXPECT_EQ(buffer->GetTimestamp().GetBase(), (Rational{1, 25}));
  }
  const VideoBufferPtr empty;
  EXPECT_FALSE(empty);
}

TEST(VideoBuffer, SetFormatRules) {
  const auto raw = Format(VideoCodecType::RGB24, 4, 4);
  VideoBufferPtr buffer(raw, VideoBufferPtr::kRawFrame);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->GetDataSize(), 48u);
  // The next time stamp is one period on: 0 + 1 = 1, and 1 x 1/25 s = 0.04 s.
  buffer->SetTimestamp(buffer->GetNextTimestamp());
  EXPECT_EQ(buffer->GetTimestamp().GetValue(), 1);
  EXPECT_DOUBLE_EQ(buffer->GetTimestampSeconds(), 0.04);
  // An invalid format: time stamp cleared, data emptied, format kept.
  EXPECT_FALSE(buffer->SetFormat(Format(VideoCodecType::RGB24, 4, 4, {0, 25})));
  EXPECT_EQ(buffer->GetFormat(), raw);
  EXPECT_EQ(buffer->GetDataSize(), 0u);
  EXPECT_EQ(buffer->GetTimestamp().GetBase(), Rational());
  // After the refused format the time stamp has lost its base, and the next one stays at 0 instead
  // of moving on.
  EXPECT_EQ(buffer->GetNextTimestamp().GetValue(), 0);
  EXPECT_FALSE(buffer->SetFormat(nullptr));
  // Gives the buffer 100 bytes, so that the next SetFormat has something to drop: accepting a
  // valid format empties the data too, and allocates no frame.
  EXPECT_TRUE(buffer->Resize(100));
  EXPECT_TRUE(buffer->SetFormat(raw));
  EXPECT_EQ(buffer->GetDataSize(), 0u);
  EXPECT_FALSE(buffer->Resize(uint64_t(1) << 62)) << "a size no block can have";
}

TEST(VideoBuffer, CopyDataNeedsTheSameCodecAndSize) {
  const auto a = Format(VideoCodecType::RGB24, 4, 4);
  VideoBufferPtr source(a, VideoBufferPtr::kRawFrame);
  for (uint64_t i = 0; i < source->GetDataSize(); ++i) source->GetData()->GetData()[i] = uint8_t(i);

  // An equal format in a different object, and a buffer that starts at 0 bytes: the copy compares
  // formats by value and sizes its target itself.
  VideoBufferPtr same(Format(VideoCodecType::RGB24, 4, 4), VideoBufferPtr::kRaw);
  same->CopyDataFrom(*source);
  ASSERT_EQ(same->GetDataSize(), 48u);
  EXPECT_EQ(std::memcmp(same->GetData()->GetData(), source->GetData()->GetData(), 48), 0);

  // BGR24 also takes three bytes a pixel, so comparing byte counts would not tell it from the
  // source. The other two differ in one dimension each.
  for (const auto& other : {Format(VideoCodecType::BGR24, 4, 4), Format(VideoCodecType::RGB24, 4, 5),
                            Format(VideoCodecType::RGB24, 5, 4)}) {
    VideoBufferPtr differs(other, VideoBufferPtr::kRaw);
    differs->CopyDataFrom(*source);
    // A refused copy shows in the target, which keeps its 0 bytes.
    EXPECT_EQ(differs->GetDataSize(), 0u);
  }
}

TEST(VideoBuffer, HandlesShareTheBufferAndTheLastDeletesIt) {
  // The handles keep the library and their buffers; dropping the last one
  // deletes the buffer (the sanitizer build reports any leak).
  VideoBufferPtr first(Format(VideoCodecType::YUV444P), VideoBufferPtr::kRawFrame);
  // Both handles now refer to one buffer, so resetting the first must leave the data reachable
  // through the second.
  VideoBufferPtr copy = first;
  first.reset();
  // YUV444P has three planes of full size: 64 x 48 x 3 = 9216 bytes.
  EXPECT_EQ(copy->GetDataSize(), 64u * 48 * 3);
  copy.reset();
  EXPECT_FALSE(copy);
}

}  // namespace
