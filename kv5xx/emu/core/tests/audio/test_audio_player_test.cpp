// The test audio player: a file shorter than a block, the silent block
// between files, a file that does not exist, and no files at all.

#include <gtest/gtest.h>

#include <vector>

#include "EmuTestSupport.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/TestAudioPlayer.h"
#include "media/riff/WaveFileWriter.h"

namespace {

using Kv5xx::TestAudioPlayer;

constexpr uint32_t kBlock = 160;

// A mono 32-bit float WAVE file of `frames` samples 1, 2, 3, ...
std::wstring WriteRamp(const EmuTest::TempFolder& folder, const std::string& name, uint32_t frames) {
  std::vector<float> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) samples[i] = static_cast<float>(i + 1);
  RIFF::WaveFileWriterPcm writer;
  const std::string path = folder.Sub(name);
  EXPECT_TRUE(writer.Open(path, 16000, 1, 32, true, 0));
  EXPECT_TRUE(writer.WriteFrames(samples.data(), frames));
  return cmn::Utf8ToWide(path);
}

std::vector<float> Ramp(uint32_t from, uint32_t count, uint32_t blockSize = kBlock) {
  std::vector<float> block(blockSize, 0.0f);
  for (uint32_t i = 0; i < count; ++i) block[i] = static_cast<float>(from + i);
  return block;
}

TEST(TestAudioPlayer, AFileShorterThanABlockIsFollowedByZerosThenASilentBlock) {
  EmuTest::TempFolder folder;
  TestAudioPlayer player({WriteRamp(folder, "short.wav", 100)}, kBlock);
  std::vector<float> block(kBlock, 7.0f);
  EXPECT_FALSE(player.FillBlock(block.data()));
  EXPECT_EQ(block, Ramp(1, 100));

  block.assign(kBlock, 7.0f);
  EXPECT_TRUE(player.FillBlock(block.data())) << "the end of the file";
  EXPECT_EQ(block, Ramp(1, 0));

  EXPECT_FALSE(player.FillBlock(block.data()));
  EXPECT_EQ(block, Ramp(1, 100)) << "the list loops";
}

TEST(TestAudioPlayer, AMissingSecondFileGivesASilentBlockInItsTurn) {
  EmuTest::TempFolder folder;
  TestAudioPlayer player({WriteRamp(folder, "one.wav", 2 * kBlock), cmn::Utf8ToWide(folder.Sub("missing.wav"))},
                         kBlock);
  ASSERT_EQ(player.GetTracks().size(), 2u);
  EXPECT_FALSE(player.GetTracks()[1]->reader);

  std::vector<float> block(kBlock);
  const struct {
    bool ends;
    std::vector<float> content;
    size_t next;
  } expected[] = {{false, Ramp(1, kBlock), 0},
                  {false, Ramp(kBlock + 1, kBlock), 0},
                  {true, Ramp(1, 0), 1},
                  {true, Ramp(1, 0), 0},
                  {false, Ramp(1, kBlock), 0}};
  int call = 0;
  for (const auto& step : expected) {
    block.assign(kBlock, 7.0f);
    EXPECT_EQ(player.FillBlock(block.data()), step.ends) << "call " << call;
    EXPECT_EQ(block, step.content) << "call " << call;
    EXPECT_EQ(player.GetCurrentIndex(), step.next) << "call " << call;
    ++call;
  }
}

TEST(TestAudioPlayer, NoFilesLeaveTheBlockAsItIs) {
  TestAudioPlayer player({}, kBlock);
  std::vector<float> block(kBlock, 0.0f);
  EXPECT_FALSE(player.FillBlock(block.data()));
  EXPECT_EQ(block, Ramp(1, 0));
}

}  // namespace
