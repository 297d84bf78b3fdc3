// The WAVE writers: canonical headers with corrected sizes, read back by sox
// and by our reader.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../support/MediaTestFiles.h"
#include "core/TextConv.h"
#include "media/riff/WaveFileReader.h"
#include "media/riff/WaveFileWriter.h"

namespace {

// Writes small WAVE files into temporary folders through the RIFF writers, then checks the bytes
// on disk, what soxi reports and what the RIFF reader returns. Files are read back mostly after
// the writer has been destroyed, because the sizes in the header are corrected at that point. The
// byte checks count on a 44-byte header, with the RIFF size at offset 4, the data size at 40 and
// samples from 44. Sample bytes step by 7 modulo 256 (3, 10, 17 and so on), so 256 bytes pass
// before they repeat and a shifted block shows.
std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7 + 3);
  return data;
}

// Trailing newlines and spaces are cut so that the answer can be compared with an exact string;
// testing for empty first matters because back() on an empty string is undefined.
std::string SoxInfo(const std::string& option, const std::string& path) {
  std::string out = media_test::RunOutput("soxi " + option + " " + media_test::Quote(path));
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(WaveWriter, ThousandStereoFramesReadBackBySox) {
  MEDIA_TEST_REQUIRE_TOOL("soxi");
  media_test::TempFolder folder;
  const std::string path = folder.Path("out.wav");
  const std::vector<uint8_t> data = Pattern(4000);
  {
    std::unique_ptr<RIFF::IWaveFileWriter2> writer = RIFF::CreateWaveFileWriter2(cmn::Utf8ToWide(path));
    ASSERT_TRUE(writer->Open(48000, 2, 16, false));
    // Ten writes of 400 bytes, each 100 whole frames of 4 bytes.
    for (size_t at = 0; at < data.size(); at += 400) ASSERT_TRUE(writer->Write(data.data() + at, 400));
    // Until the writer is destroyed the header says 0 bytes of data.
    EXPECT_EQ(media_test::LittleU32(media_test::ReadBytes(path), 40), 0u);
  }
  const std::string bytes = media_test::ReadBytes(path);
  ASSERT_EQ(bytes.size(), 4044u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own id and size field: 4044 - 8 = 4036.
  EXPECT_EQ(media_test::LittleU32(bytes, 4), 4036u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(media_test::LittleU32(bytes, 40), 4000u);
  EXPECT_EQ(std::memcmp(bytes.data() + 44, data.data(), data.size()), 0);
  // 4000 bytes / (2 channels * 2 bytes) = 1000 frames.
  EXPECT_EQ(SoxInfo("-s", path), "1000");
  EXPECT_EQ(SoxInfo("-c", path), "2");
  EXPECT_EQ(SoxInfo("-r", path), "48000");
  EXPECT_EQ(SoxInfo("-b", path), "16");
}

TEST(WaveWriter, FormatsSoxAndOurReaderAgreeOn) {
  MEDIA_TEST_REQUIRE_TOOL("soxi");
  media_test::TempFolder folder;
  struct Row {
    const char* name;
    uint32_t rate, channels, bits;
    bool isFloat;
    const char* soxEncoding;
  } rows[] = {
      {"u8 mono", 8000, 1, 8, false, "Unsigned Integer PCM"},
      {"s24 stereo", 44100, 2, 24, false, "Signed Integer PCM"},
      {"s32 stereo", 16000, 2, 32, false, "Signed Integer PCM"},
      {"f32 mono", 48000, 1, 32, true, "Floating Point PCM"},
      {"f64 stereo", 22050, 2, 64, true, "Floating Point PCM"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder.Path(std::string(row.name) + ".wav");
    // For the last row this is 2 * 64 / 8 = 16 bytes a frame, so 4800 bytes of data.
    const size_t frameBytes = row.channels * row.bits / 8;
    const std::vector<uint8_t> data = Pattern(frameBytes * 300);
    {
      RIFF::WaveFileWriterPcm writer;
      ASSERT_TRUE(writer.Open(path, row.rate, row.channels, row.bits, row.isFloat, 0));
      EXPECT_EQ(writer.IsFloat(), row.isFloat);
      EXPECT_EQ(writer.GetBitsPerSample(), row.bits);
      ASSERT_TRUE(writer.WriteFrames(data.data(), 300));
    }
    EXPECT_EQ(SoxInfo("-s", path), "300");
    EXPECT_EQ(SoxInfo("-e", path), row.soxEncoding);
    std::unique_ptr<RIFF::IWaveFileReader> reader = RIFF::CreateWaveFileReader(cmn::Utf8ToWide(path));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetSampleRate(), row.rate);
    EXPECT_EQ(reader->IsFloat(), row.isFloat);
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(reader->ReadFrames(0, back.data(), 300), 300u);
    // Bytes are compared, not samples, so float rows whose pattern happens to form a NaN still
    // compare equal.
    EXPECT_EQ(back, data);
  }
}

TEST(WaveWriter, ByteWritesKeepWholeFramesOnly) {
  media_test::TempFolder folder;
  const std::string path = folder.Path("seven.wav");
  const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  {
    RIFF::WaveFileWriter2 writer(cmn::Utf8ToWide(path));
    EXPECT_FALSE(writer.Write(seven, 7)) << "not opened";
    ASSERT_TRUE(writer.Open(8000, 2, 16, false));
    // A frame is 4 bytes here, so the write succeeds but bytes 5 to 7 never reach the file: 44 + 4
    // = 48 bytes in all.
    EXPECT_TRUE(writer.Write(seven, 7));
    EXPECT_TRUE(writer.Flush());
  }
  const std::string bytes = media_test::ReadBytes(path);
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(media_test::LittleU32(bytes, 40), 4u);
  EXPECT_EQ(bytes.substr(44), std::string("\1\2\3\4", 4));
}

TEST(WaveWriter, OpenReplacesAnExistingFileAndFailsWithoutFolder) {
  media_test::TempFolder folder;
  // The old content is longer than a bare header, so leftovers would show in the size checked
  // below.
  folder.WriteFile("old.wav", std::string(1000, 'z'));
  {
    RIFF::WaveFileWriterPcm writer;
    ASSERT_TRUE(writer.Open(folder.Path("old.wav"), 8000, 1, 16, false, 0));
  }
  const std::string bytes = media_test::ReadBytes(folder.Path("old.wav"));
  EXPECT_EQ(bytes.size(), 44u);
  EXPECT_EQ(media_test::LittleU32(bytes, 4), 36u);

  RIFF::WaveFileWriter2 writer(folder.WPath("missing/x.wav"));
  EXPECT_FALSE(writer.Open(8000, 1, 16, false));
  const uint8_t two[2] = {};
  EXPECT_FALSE(writer.Write(two, 2));
  EXPECT_FALSE(writer.WriteFrames(two, 1));
}

TEST(WaveWriter, RefusesFormatsTheHeaderCannotHold) {
  media_test::TempFolder folder;
  RIFF::WaveFileWriterPcm writer;
  EXPECT_FALSE(writer.Open(folder.Path("a.wav"), 8000, 0, 16, false, 0));
  EXPECT_FALSE(writer.Open(folder.Path("b.wav"), 8000, 1, 0, false, 0));
  // 9000 channels * 8 bytes make a 72000-byte frame, more than the header's 16-bit block size
  // field can express (65535).
  EXPECT_FALSE(writer.Open(folder.Path("c.wav"), 8000, 9000, 64, true, 0));
  EXPECT_FALSE(writer.WriteFrames("ab", 1)) << "not open";
}

TEST(WaveWriter, InitialFramesGoIntoTheHeaderUntilCorrected) {
  media_test::TempFolder folder;
  const std::string path = folder.Path("initial.wav");
  // Held by pointer so that reset() can end the writer while the folder and file still exist.
  auto writer = std::make_unique<RIFF::WaveFileWriterPcm>();
  ASSERT_TRUE(writer->Open(path, 8000, 1, 16, false, 500));
  // 500 announced frames * 2 bytes = 1000, in the header before a single frame is written.
  EXPECT_EQ(media_test::LittleU32(media_test::ReadBytes(path), 40), 1000u);
  const std::vector<uint8_t> data = Pattern(20);
  ASSERT_TRUE(writer->WriteFrames(data.data(), 10));
  writer.reset();
  // The 10 frames really written replace the announced 500: 10 * 2 = 20 bytes.
  EXPECT_EQ(media_test::LittleU32(media_test::ReadBytes(path), 40), 20u);
}

}  // namespace
