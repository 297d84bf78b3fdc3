// The test audio player: a file shorter than a block, the silent block
// between files, a file that does not exist, files at rates and channel
// counts no stream carries (played: the player copies their bytes), a
// header it cannot play (refused with one line), and no files at all.

#include <gtest/gtest.h>

#include <vector>

#include "EmuTestSupport.h"
#include "LogCapture.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/TestAudioPlayer.h"
#include "fs/IFS.h"
#include "media/riff/WaveFileWriter.h"

namespace {

using Kv5xx::TestAudioPlayer;

constexpr uint32_t kBlock = 160;

// A 32-bit float WAVE file of `frames` samples 1, 2, 3, ... (one channel
// unless its header is to say more).
std::wstring WriteRamp(const EmuTest::TempFolder& folder, const std::string& name, uint32_t frames,
                       uint32_t rate = 16000, uint32_t channels = 1) {
  std::vector<float> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) samples[i] = static_cast<float>(i + 1);
  RIFF::WaveFileWriterPcm writer;
  const std::string path = folder.Sub(name);
  EXPECT_TRUE(writer.Open(path, rate, channels, 32, true, 0));
  EXPECT_TRUE(writer.WriteFrames(samples.data(), frames / channels));
  return cmn::Utf8ToWide(path);
}

// Sets the channel count of a canonical WAVE header to `channels`.
void SetHeaderChannels(const std::wstring& path, uint16_t channels) {
  cmn::SharedInstance<fs::implFS> fs;
  std::unique_ptr<fs::IFile> file(fs.Get()->Open(path, fs::kOpenReadWrite | fs::kOpenExisting, 0));
  ASSERT_TRUE(file);
  const uint8_t bytes[2] = {uint8_t(channels & 0xff), uint8_t(channels >> 8)};
  uint32_t written = 0;
  ASSERT_TRUE(file->Seek(22, fs::kSeekBegin));
  ASSERT_TRUE(file->Write(bytes, 2, &written));
  file->Close();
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

// The player copies a file's data bytes: a rate or channel count that no
// stream carries (800 Hz, 130 channels) is no reason to play silence. A
// header of 0 channels is no WAVE file it can play: silence in its turn,
// and one line that names the file; so for a file that does not exist.
TEST(TestAudioPlayer, PlaysWhatTheHeaderCheckTakesAndSaysOnceWhatItRefuses) {
  EmuTest::TempFolder folder;
  const std::wstring slow = WriteRamp(folder, "slow.wav", kBlock, 800);
  const std::wstring wide = WriteRamp(folder, "wide.wav", 130, 16000, 130);
  const std::wstring none = WriteRamp(folder, "none.wav", kBlock);
  SetHeaderChannels(none, 0);
  const std::wstring missing = cmn::Utf8ToWide(folder.Sub("missing.wav"));
  TestSupport::LogCapture log;
  TestAudioPlayer player({slow, wide, none, missing}, kBlock);
  std::vector<float> block(kBlock, 7.0f);
  EXPECT_FALSE(player.FillBlock(block.data()));
  EXPECT_EQ(block, Ramp(1, kBlock)) << "the 800 Hz file plays";
  EXPECT_TRUE(player.FillBlock(block.data()));
  EXPECT_FALSE(player.FillBlock(block.data()));
  EXPECT_EQ(block, Ramp(1, 130)) << "the 130-channel file plays";
  EXPECT_TRUE(player.FillBlock(block.data()));
  block.assign(kBlock, 7.0f);
  EXPECT_TRUE(player.FillBlock(block.data())) << "the 0-channel file: silence in its turn";
  EXPECT_EQ(block, Ramp(1, 0));
  EXPECT_TRUE(player.FillBlock(block.data())) << "the missing file: silence in its turn";
  for (int i = 0; i < 8; ++i) player.FillBlock(block.data());

  log.Flush(L"the player has played");
  EXPECT_EQ(log.Count(L"TestAudioPlayer: "), 2u);
  EXPECT_EQ(log.Count(L"TestAudioPlayer: \"" + none + L"\" is not a WAVE file that can be played"), 1u);
  EXPECT_EQ(log.Count(L"TestAudioPlayer: \"" + missing + L"\" cannot be opened"), 1u);
  EXPECT_EQ(log.Count(slow), 0u);
  EXPECT_EQ(log.Count(wide), 0u);
}

}  // namespace
