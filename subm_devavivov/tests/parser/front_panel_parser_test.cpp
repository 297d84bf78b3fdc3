// The front-panel frame parser with the KV514 tables: what comes out of a
// byte stream, whole, split at every byte and several frames at once; the
// screen-region and length-field rules; "Buffer too small." at the 2049th
// byte of a frame, after which the next good frame comes out.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "subm_devavivov/FrontPanelProtoParser.h"

namespace {

using Bytes = std::vector<uint8_t>;
using DevAvivov::FrontPanelProtoParser;

FrontPanelProtoParser Kv514Parser() {
  FrontPanelProtoParser parser;
  DevAvivov::FillKv514Tables(parser);
  return parser;
}

// The frames that come out of `stream` fed one byte at a time; a failure of
// the parser becomes the frame {'!'}.
std::vector<Bytes> FramesOf(FrontPanelProtoParser& parser, const Bytes& stream) {
  std::vector<Bytes> frames;
  uint8_t out[FrontPanelProtoParser::kBufferSize];
  for (uint8_t byte : stream) {
    uint64_t length = 0;
    ErrInfo failure("test", __FILE__, __LINE__);
    if (parser.Parse(byte, out, &length, &failure)) frames.emplace_back(out, out + length);
    if (!failure.IsOk()) {
      failure.SetChecked();
      frames.push_back({'!'});
    }
  }
  return frames;
}

// A screen region frame: width x (height / 8) pixel bytes counting up.
Bytes Screen(uint8_t x, uint8_t y, uint8_t width, uint8_t height) {
  Bytes frame = {0xAA, 0x01, 0x00, x, y, width, height};
  for (size_t i = 0; i < size_t(width) * (height / 8); ++i) frame.push_back(uint8_t(i * 7));
  return frame;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Row {
  const char* name;
  Bytes stream;
  std::vector<Bytes> frames;
};

const Bytes kGpo = {0xAA, 0x21, 1, 0, 1, 1};
const Bytes kTapped = {0xAA, 0x30, 1, 0, 0, 0, 0, 0, 0, 0};

std::vector<Row> Rows() {
  const Bytes big = Screen(0, 0, 128, 64);
  const Bytes unknown15 = Join({{0xAA, 0x15}, Bytes(34, 0x5A)});
  return {
      {"noise before a start byte is skipped", {0x13, 0x20, 0xAA, 0x0E, 0x00}, {{0xAA, 0x0E, 0x00}}},
      {"unknown data command dropped with its start", {0xAA, 0x99, 0xAA, 0x20, 0, 1, 0, 1},
       {{0xAA, 0x20, 0, 1, 0, 1}}},
      {"an unknown command byte is not a new start", {0x55, 0xAA, 0x0E, 0x00}, {}},
      {"0x55 0x20 is a two-byte frame", {0x55, 0x20}, {{0x55, 0x20}}},
      {"acknowledgements of our own frames are noise", {0x55, 0x12, 0x55, 0x40, 0x55, 0x02}, {{0x55, 0x02}}},
      {"every acknowledgement of the table", {0x55, 0x02, 0x55, 0x0E, 0x55, 0x13, 0x55, 0x20, 0x55, 0x30},
       {{0x55, 0x02}, {0x55, 0x0E}, {0x55, 0x13}, {0x55, 0x20}, {0x55, 0x30}}},
      {"a 128 x 64 screen is 1031 bytes", big, {big}},
      {"a screen of height 7 ends after its header", {0xAA, 0x01, 0, 1, 2, 100, 7, 0xAA, 0x0E, 0x01},
       {{0xAA, 0x01, 0, 1, 2, 100, 7}, {0xAA, 0x0E, 0x01}}},
      {"a screen body takes 0x55 and 0xAA as pixels", {0xAA, 0x01, 0, 3, 8, 2, 16, 0xAA, 0x55, 0xAA, 0x55},
       {{0xAA, 0x01, 0, 3, 8, 2, 16, 0xAA, 0x55, 0xAA, 0x55}}},
      {"fixed bodies of every data command",
       Join({{0xAA, 0x13, 1, 2, 3, 4}, unknown15, {0xAA, 0x20, 1, 1, 1, 1}, kGpo, kTapped}),
       {{0xAA, 0x13, 1, 2, 3, 4}, unknown15, {0xAA, 0x20, 1, 1, 1, 1}, kGpo, kTapped}},
      {"several frames in one packet", Join({kGpo, {0x55, 0x20}, big, kTapped}), {kGpo, {0x55, 0x20}, big, kTapped}},
      {"start bytes inside a body are body", {0xAA, 0x30, 0xAA, 0x55, 0xAA, 0x55, 0, 0, 0, 0},
       {{0xAA, 0x30, 0xAA, 0x55, 0xAA, 0x55, 0, 0, 0, 0}}},
      {"the length-field commands are not KV514 commands", {0xAA, 0x10, 0, 1, 9, 0xAA, 0x11, 0, 0}, {}},
  };
}

TEST(FrontPanelParser, Kv514StreamsGiveTheirFrames) {
  for (const Row& row : Rows()) {
    FrontPanelProtoParser parser = Kv514Parser();
    EXPECT_EQ(FramesOf(parser, row.stream), row.frames) << row.name;
    EXPECT_EQ(parser.GetState(), FrontPanelProtoParser::WaitStart) << row.name;
  }
}

// Every row cut into two packets at every byte gives the same frames: the
// parser keeps its state between packets.
TEST(FrontPanelParser, FramesSplitAtEveryByteComeOutOnce) {
  for (const Row& row : Rows()) {
    for (size_t cut = 0; cut <= row.stream.size(); ++cut) {
      FrontPanelProtoParser parser = Kv514Parser();
      std::vector<Bytes> frames = FramesOf(parser, Bytes(row.stream.begin(), row.stream.begin() + cut));
      for (Bytes& frame : FramesOf(parser, Bytes(row.stream.begin() + cut, row.stream.end()))) {
        frames.push_back(std::move(frame));
      }
      EXPECT_EQ(frames, row.frames) << row.name << ", cut at " << cut;
    }
  }
}

// The length-field rule of 0x10 and 0x11 (not in the KV514 tables) and an
// empty body from the table.
TEST(FrontPanelParser, LengthFieldsAndEmptyBodies) {
  FrontPanelProtoParser parser;
  parser.dataCommands = {{0x10, 2}, {0x11, 2}, {0x42, 0}};
  const Bytes long10 = Join({{0xAA, 0x10, 0x01, 0x02}, Bytes(0x102, 0x55)});
  const Bytes empty11 = {0xAA, 0x11, 0x00, 0x00};
  const std::vector<Bytes> frames = FramesOf(parser, Join({long10, empty11, {0xAA, 0x42}}));
  EXPECT_EQ(frames, (std::vector<Bytes>{long10, empty11, {0xAA, 0x42}}));
}

// A screen region promising more than the buffer holds: "Buffer too
// small." at the 2049th byte, nothing out before it, and the parser is back
// in WaitStart, so the next good frame comes out.
TEST(FrontPanelParser, BufferTooSmallAtThe2049thByteThenGoodFrames) {
  FrontPanelProtoParser parser = Kv514Parser();
  const Bytes huge = Screen(0, 0, 255, 255);  // 7 + 255 x 31 bytes
  ASSERT_GT(huge.size(), 2049u);
  uint8_t out[FrontPanelProtoParser::kBufferSize];
  for (size_t i = 0; i < 2048; ++i) {
    uint64_t length = 0;
    ErrInfo failure("test", __FILE__, __LINE__);
    ASSERT_FALSE(parser.Parse(huge[i], out, &length, &failure)) << i;
    ASSERT_TRUE(failure.IsOk()) << i;
  }
  EXPECT_EQ(parser.GetLength(), 2048u);
  ErrInfo failure = parser.AddToBuffer(huge[2048]);
  failure.SetChecked();
  EXPECT_EQ(failure.GetText(), L"Buffer too small.");
  EXPECT_STREQ(failure.GetMethod(), "DevAvivov::FrontPanelProtoParser::AddToBuffer");
  EXPECT_EQ(parser.GetState(), FrontPanelProtoParser::WaitStart);
  EXPECT_EQ(parser.GetLength(), 0u);

  // The rest of the huge frame holds no start byte (pixels i x 7 with 0xAA
  // and 0x55 replaced), then good frames follow.
  Bytes rest(huge.begin() + 2049, huge.end());
  for (uint8_t& b : rest) {
    if (b == 0xAA || b == 0x55) b = 0;
  }
  EXPECT_EQ(FramesOf(parser, Join({rest, kGpo, {0x55, 0x30}})), (std::vector<Bytes>{kGpo, {0x55, 0x30}}));
}

// Through Parse the failure is handed to the caller, once, at the 2049th
// byte; the frame after it comes out.
TEST(FrontPanelParser, ParseHandsOnTheFailure) {
  FrontPanelProtoParser parser = Kv514Parser();
  Bytes huge = Screen(0, 0, 255, 72);  // 7 + 2295 bytes
  huge.resize(2049);
  const std::vector<Bytes> frames = FramesOf(parser, Join({huge, kTapped}));
  EXPECT_EQ(frames, (std::vector<Bytes>{{'!'}, kTapped}));
}

// AddToBuffer alone stops at FrameReady and drops bytes until a reset.
TEST(FrontPanelParser, AddToBufferAloneHoldsTheReadyFrame) {
  FrontPanelProtoParser parser = Kv514Parser();
  for (uint8_t byte : kGpo) ASSERT_TRUE(parser.AddToBuffer(byte).IsOk());
  EXPECT_EQ(parser.GetState(), FrontPanelProtoParser::FrameReady);
  ASSERT_TRUE(parser.AddToBuffer(0xAA).IsOk());
  EXPECT_EQ(parser.GetLength(), kGpo.size());
  EXPECT_EQ(Bytes(parser.GetBuffer(), parser.GetBuffer() + parser.GetLength()), kGpo);
  parser.Reset();
  EXPECT_EQ(parser.GetState(), FrontPanelProtoParser::WaitStart);
  EXPECT_EQ(parser.GetLength(), 0u);
}

}  // namespace
