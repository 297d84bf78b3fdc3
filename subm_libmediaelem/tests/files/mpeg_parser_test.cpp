// The MPEG audio stream parser on lame and twolame files: the scan's
// decisions (fixed, variable, irregular), the bytes it reads, frames read in
// order and by seek, junk before the first frame, an information frame,
// Layer II, the end of the stream.

#include <gtest/gtest.h>

#include "../support/MediaTestFiles.h"
#include "core/SharedInstance.h"
#include "core/TextConv.h"
#include "fs/implFS.h"
#include "media/MpegCodecParameters.h"
#include "media/files/Mpeg1AudioStreamParser.h"

namespace {

using media::AudioCodecType;
using media::Mpeg1AudioStreamParser;
using media::MpegFrameSizeMode;

// The reader face over a real file, counting what is read.
class CountingReader : public media::IAbstractFileReader {
 public:
  explicit CountingReader(const std::string& path) {
    cmn::SharedInstance<fs::implFS> fsys;
    file_.reset(fsys.Get()->Open(cmn::Utf8ToWide(path), fs::kOpenRead, 0));
  }
  void Lock() override { ++locks; }
  void Unlock() override { --locks; }
  bool IsOpen() override { return file_ != nullptr; }
  bool Seek(int64_t distance, uint32_t origin, uint64_t* newPosition) override {
    uint64_t at = 0;
    const bool ok = file_ && file_->Seek(distance, origin, &at);
    if (newPosition != nullptr) *newPosition = at;
    return ok;
  }
  uint64_t Tell() override {
    uint64_t at = 0;
    return file_ && file_->Tell(&at) ? at : ~uint64_t(0);
  }
  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    EXPECT_EQ(locks, 1) << "reads run under the lock";
    ++reads;
    uint64_t at = 0;
    file_->Tell(&at);
    const bool ok = file_->Read(buffer, size, got);
    bytes += *got;
    if (ok && *got != 0) lastReadEnd = at + *got;
    if (ok && at % 16384 + size > 16384) ++unaligned;
    return ok;
  }

  int reads = 0;
  int unaligned = 0;
  int locks = 0;
  uint64_t bytes = 0;
  uint64_t lastReadEnd = 0;

 private:
  std::unique_ptr<fs::IFile> file_;
};

class MpegParserTest : public ::testing::Test {
 protected:
  // A lame file of `seconds` of a sweep; `options` go to lame.
  std::string Lame(const std::string& name, uint32_t rate, double seconds, const std::string& options) {
    const std::string wav = folder_.Path(name + ".wav"), mp3 = folder_.Path(name + ".mp3");
    EXPECT_TRUE(media_test::Run("sox -n -r " + std::to_string(rate) + " -c 2 -b 16 " + media_test::Quote(wav) +
                                " synth " + std::to_string(seconds) + " sine 200-2000 vol 0.4"));
    EXPECT_TRUE(media_test::Run("lame --quiet " + options + " " + media_test::Quote(wav) + " " + media_test::Quote(mp3)));
    return media_test::ReadBytes(mp3);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    media_test::WriteBytes(folder_.Path(name), bytes);
    return folder_.Path(name);
  }
  // Every frame until the end; checks the time stamps run on.
  std::vector<std::string> ReadAll(Mpeg1AudioStreamParser& parser) {
    std::vector<std::string> frames;
    for (;;) {
      media::AudioBufferPtr frame = parser.ReadFrame();
      if (!frame) break;
      EXPECT_EQ(frame->GetTimestamp().GetCount(), int64_t(frames.size() * parser.GetSamplesPerFrame()));
      frames.emplace_back(reinterpret_cast<const char*>(frame->GetData()), frame->GetDataSize());
    }
    return frames;
  }

  media_test::TempFolder folder_;
};

TEST_F(MpegParserTest, ConstantBitRateOfTenThousandFrames) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  // 128 kbit/s at 48 kHz: every frame is 384 bytes, none padded. Ten
  // seconds repeated to 10,000 frames.
  const std::string piece = Lame("c", 48000, 10, "-b 128 -t");
  ASSERT_EQ(piece.size() % 384, 0u);
  std::string bytes;
  while (bytes.size() < 10000u * 384) bytes += piece;
  bytes.resize(10000u * 384);
  CountingReader reader(Write("c10k.mp3", bytes));
  auto parser = Mpeg1AudioStreamParser::Create(&reader, 0, bytes.size());
  ASSERT_TRUE(parser->Open(1));
  EXPECT_EQ(parser->GetFrameSizeMode(), MpegFrameSizeMode::Fixed);
  EXPECT_EQ(parser->GetFrameBytes(), 384u);
  EXPECT_EQ(parser->GetFrameCount(), 10000u);
  EXPECT_EQ(parser->GetTotalSamples(), 10000u * 1152);
  EXPECT_EQ(parser->GetCodecType(), AudioCodecType::MP3);
  EXPECT_EQ(parser->GetSampleRate(), 48000u);
  EXPECT_EQ(parser->GetChannels(), 2u);
  EXPECT_EQ(parser->GetBitrate(), 128u);
  EXPECT_EQ(parser->GetPrerollSamples(), 3456u);
  ASSERT_NE(parser->GetCodecParameters(), nullptr);
  ASSERT_NE(parser->GetCodecParameters()->AsMp3(), nullptr);
  EXPECT_EQ(parser->GetCodecParameters()->AsMp3()->bitrate, 128u);
  // Only the first and the last chunks were read.
  EXPECT_LE(reader.reads, 12);
  EXPECT_LE(reader.bytes, 4u * 16384 + 2 * 100 * 384) << reader.reads << " reads";
  EXPECT_EQ(reader.lastReadEnd, bytes.size());
  EXPECT_EQ(reader.unaligned, 0);

  // A seek to a sample inside frame 5000 gives that frame, byte for byte.
  ASSERT_TRUE(parser->Seek(5000u * 1152 + 7));
  EXPECT_EQ(parser->GetPosition(), 5000u * 1152);
  media::AudioBufferPtr frame = parser->ReadFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetTimestamp().GetCount(), 5000 * 1152);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame->GetData()), frame->GetDataSize()),
            bytes.substr(5000u * 384, 384));
  // Beyond the end: at frame 10000, nothing more to read.
  ASSERT_TRUE(parser->Seek(1u << 30));
  EXPECT_EQ(parser->GetPosition(), 10000u * 1152);
  EXPECT_FALSE(parser->ReadFrame());
  // Too near the end to look for three frames: the computed position holds.
  ASSERT_TRUE(parser->Seek(9998u * 1152));
  frame = parser->ReadFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetTimestamp().GetCount(), 9998 * 1152);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame->GetData()), frame->GetDataSize()),
            bytes.substr(9998u * 384, 384));
  EXPECT_TRUE(parser->ReadFrame());
  EXPECT_FALSE(parser->ReadFrame());
}

TEST_F(MpegParserTest, PaddedFramesAreVariableAndReadWhole) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  // 128 kbit/s at 44.1 kHz: 417 and 418-byte frames. Junk before the first.
  const std::string mp3 = Lame("v", 44100, 30, "-b 128 -t");
  const std::string junk(1000, '\0');
  CountingReader reader(Write("v.mp3", junk + mp3));
  auto parser = Mpeg1AudioStreamParser::Create(&reader, 0, junk.size() + mp3.size());
  ASSERT_TRUE(parser->Open(1));
  EXPECT_EQ(parser->GetFrameSizeMode(), MpegFrameSizeMode::Variable);
  EXPECT_EQ(parser->GetFirstFrameOffset(), 1000u);
  EXPECT_EQ(parser->GetFrameBytes(), 417u);
  const uint64_t estimate = parser->GetFrameCount();
  const std::vector<std::string> frames = ReadAll(*parser);
  EXPECT_NEAR(double(frames.size()), double(estimate), 2.0);
  std::string joined;
  for (const std::string& f : frames) joined += f;
  EXPECT_EQ(joined, mp3) << "every byte once, in order";
  EXPECT_EQ(parser->GetPrerollSamples(), 3456u);

  // Seeks land on the frame start found near the estimate.
  ASSERT_TRUE(parser->Seek(1152u * 500));
  media::AudioBufferPtr frame = parser->ReadFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetTimestamp().GetCount(), 1152 * 500);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame->GetData()), frame->GetDataSize()), frames[500]);
}

TEST_F(MpegParserTest, ALongPaddedStreamOpensOnAQuickScan) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  // 64 kbit/s at 44.1 kHz: frames of 208 and 209 bytes, 208.98 on average,
  // so the count estimated from the two lengths is 0.23 % too high. Over 10
  // MB that puts the bit rate's estimate of the last frames past the end.
  const std::string piece = Lame("p", 44100, 10, "-b 64 --resample 44.1 -t");
  std::string bytes;
  while (bytes.size() < 10u * 1024 * 1024) bytes += piece;
  CountingReader reader(Write("p.mp3", bytes));
  auto full = Mpeg1AudioStreamParser::Create(&reader, 0, bytes.size());
  ASSERT_TRUE(full->Open(2));
  for (uint32_t mode : {0u, 1u}) {
    reader.bytes = 0;
    auto parser = Mpeg1AudioStreamParser::Create(&reader, 0, bytes.size());
    ASSERT_TRUE(parser->Open(mode)) << "mode " << mode;
    EXPECT_EQ(parser->GetFrameSizeMode(), MpegFrameSizeMode::Variable);
    EXPECT_NEAR(double(parser->GetFrameCount()), double(full->GetFrameCount()), 1.0);
    // The tail starts inside a frame; a false start found there restarts the
    // scan just after it, so the tail's chunk is read only a few times.
    EXPECT_LE(reader.bytes, 4u * 16384 + 2 * 100 * 209) << "the first and the last frames only";
    ASSERT_TRUE(parser->Seek(parser->GetTotalSamples() - 1152));
    EXPECT_TRUE(parser->ReadFrame()) << "the last frame";
  }
}

TEST_F(MpegParserTest, VariableBitRateIsIndexedFully) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string mp3 = Lame("vbr", 44100, 20, "-V 2");
  const std::string path = Write("vbr.mp3", mp3);
  {
    CountingReader reader(path);
    EXPECT_FALSE(Mpeg1AudioStreamParser::Create(&reader, 0, mp3.size())->Open(0)) << "mode 0 refuses";
  }
  CountingReader reader(path);
  auto parser = Mpeg1AudioStreamParser::Create(&reader, 0, mp3.size());
  ASSERT_TRUE(parser->Open(1));
  EXPECT_EQ(parser->GetFrameSizeMode(), MpegFrameSizeMode::Irregular);
  EXPECT_EQ(parser->GetBitrate(), 1u);
  EXPECT_EQ(parser->GetFrameBytes(), 1u);
  EXPECT_EQ(parser->GetFrameOffsetCount(), parser->GetFrameCount() + 1);
  EXPECT_GE(reader.bytes, mp3.size() - parser->GetFirstFrameOffset()) << "read in full";
  // The information frame comes first in the file and is not a frame of
  // the stream.
  EXPECT_GT(parser->GetFirstFrameOffset(), 0u);
  const std::vector<std::string> frames = ReadAll(*parser);
  EXPECT_EQ(frames.size(), parser->GetFrameCount());
  std::string joined;
  for (const std::string& f : frames) joined += f;
  EXPECT_EQ(joined, mp3.substr(parser->GetFirstFrameOffset(), joined.size()));
  ASSERT_TRUE(parser->Seek(1152u * 100 + 1));
  media::AudioBufferPtr frame = parser->ReadFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame->GetData()), frame->GetDataSize()), frames[100]);

  // Mode 2 reads everything at once as well.
  CountingReader full(path);
  auto scanned = Mpeg1AudioStreamParser::Create(&full, 0, mp3.size());
  ASSERT_TRUE(scanned->Open(2));
  EXPECT_EQ(scanned->GetFrameCount(), parser->GetFrameCount());
}

TEST_F(MpegParserTest, LayerTwoAndRefusals) {
  MEDIA_TEST_REQUIRE_TOOL("twolame");
  const std::string wav = folder_.Path("t.wav"), mp2 = folder_.Path("t.mp2");
  ASSERT_TRUE(media_test::Run("sox -n -r 48000 -c 2 -b 16 " + media_test::Quote(wav) + " synth 5 sine 500 vol 0.4"));
  ASSERT_TRUE(media_test::Run("twolame --quiet -b 192 " + media_test::Quote(wav) + " " + media_test::Quote(mp2)));
  const std::string bytes = media_test::ReadBytes(mp2);
  CountingReader reader(mp2);
  auto parser = Mpeg1AudioStreamParser::Create(&reader, 0, bytes.size());
  ASSERT_TRUE(parser->Open(1));
  EXPECT_EQ(parser->GetCodecType(), AudioCodecType::MP2);
  EXPECT_EQ(parser->GetPrerollSamples(), 2304u);
  EXPECT_NE(parser->GetCodecParameters()->AsMp2(), nullptr);
  const std::vector<std::string> frames = ReadAll(*parser);
  EXPECT_EQ(frames.size(), parser->GetFrameCount());
  EXPECT_NEAR(double(frames.size()), 5.0 * 48000 / 1152, 2.0);

  // Nothing to find, an empty region, no reader.
  CountingReader junk(Write("junk.mp3", std::string(50000, 'x')));
  EXPECT_FALSE(Mpeg1AudioStreamParser::Create(&junk, 0, 50000)->Open(1));
  EXPECT_FALSE(Mpeg1AudioStreamParser::Create(&reader, 0, 0)->Open(1));
  auto closed = Mpeg1AudioStreamParser::Create(&reader, 0, bytes.size());
  EXPECT_FALSE(closed->ReadFrame()) << "not open";
  EXPECT_FALSE(closed->Seek(0));
  EXPECT_EQ(closed->GetPrerollSamples(), 0u);
}

}  // namespace
