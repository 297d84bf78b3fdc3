// The WAVE header check and reader on files made by sox, on hand-made edge
// files and on what an unfinished writer leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../support/MediaTestFiles.h"
#include "WaveImage.h"
#include "core/TextConv.h"
#include "fs/IFS.h"
#include "media/riff/WaveFileReader.h"
#include "media/riff/WaveFileWriter.h"

namespace {

using media_test::WaveImage;

// Writes the bytes to a file in the folder and opens it. The result is null only if the reader
// cannot be made at all; a file with a refused header still gives a reader, so tests of refusal
// look at its state instead.
std::unique_ptr<RIFF::IWaveFileReader> ReaderOf(const media_test::TempFolder& folder, const std::string& name,
                                                const std::string& bytes) {
  folder.WriteFile(name, bytes);
  return RIFF::CreateWaveFileReader(folder.WPath(name));
}

// Each row makes 0.125 s at 8000 Hz, which is 1000 frames whatever the format. The tag column
// shows what sox writes: the extensible tag 0xFFFE for integers of more than 16 bits and for six
// channels, and the plain tag 1 for 24 bits when wavpcm is asked for.
TEST(WaveHeader, SoxFilesOfEveryKindAreRead) {
  MEDIA_TEST_REQUIRE_TOOL("sox");
  media_test::TempFolder folder;
  struct Row {
    const char* name;
    const char* options;
    uint32_t channels;
    uint16_t tag;
    uint32_t bits;
    bool isFloat;
  } rows[] = {
      {"u8", "-b 8 -e unsigned", 1, 0x0001, 8, false},
      {"s16", "-b 16", 2, 0x0001, 16, false},
      {"s24", "-b 24", 2, 0xFFFE, 24, false},
      {"s24pcm", "-b 24 -t wavpcm", 2, 0x0001, 24, false},
      {"s32", "-b 32", 2, 0xFFFE, 32, false},
      {"f32", "-e floating-point -b 32", 2, 0x0003, 32, true},
      {"f64", "-e floating-point -b 64", 1, 0x0003, 64, true},
      {"s16x6", "-b 16", 6, 0xFFFE, 16, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder.Path(std::string(row.name) + ".wav");
    ASSERT_TRUE(media_test::MakeSine(path, 8000, row.channels, 0.125, row.options));
    std::unique_ptr<RIFF::IWaveFileReader> reader = RIFF::CreateWaveFileReader(cmn::Utf8ToWide(path));
    ASSERT_TRUE(reader);
    const RIFF::WaveFileHeader& header = reader->GetHeader();
    // The header keeps the tag as it stands in the file, while the codec kind looks through the
    // extensible form: 0xFFFE rows have to come out as PCM too.
    EXPECT_EQ(header.GetFormatTag(), row.tag);
    EXPECT_EQ(header.GetCodecKind(), RIFF::kWaveCodecPcm);
    EXPECT_EQ(reader->GetChannels(), row.channels);
    EXPECT_EQ(reader->GetSampleRate(), 8000u);
    EXPECT_EQ(reader->GetBitsPerSample(), row.bits);
    EXPECT_EQ(reader->IsFloat(), row.isFloat);
    EXPECT_EQ(reader->GetFrameCount(), 1000u);
    // For two channels of 24 bits this is 6 bytes a frame, so 6000 bytes of data.
    const uint32_t frameBytes = row.channels * row.bits / 8;
    EXPECT_EQ(reader->GetDataSize(), 1000u * frameBytes);
    // The data chunk's body is the file's tail: reading it whole matches.
    const std::string bytes = media_test::ReadBytes(path);
    // The buffer holds the 1000 frames and 64 bytes more, but the next line asks for 2000. The
    // reader has to cut the request to what the file has, or it would write past the buffer.
    std::vector<uint8_t> data(1000 * frameBytes + 64);
    ASSERT_EQ(reader->ReadFrames(0, data.data(), 2000), 1000u);
    EXPECT_EQ(std::memcmp(data.data(), bytes.data() + header.dataOffset, 1000 * frameBytes), 0);
    // Frames 990 to 999 are left, so 10 of the 100 asked for come back.
    EXPECT_EQ(reader->ReadFrames(990, data.data(), 100), 10u);
    EXPECT_EQ(std::memcmp(data.data(), bytes.data() + header.dataOffset + 990 * frameBytes, 10 * frameBytes), 0);
    // Frame 1000 is one past the last: a start at the end is no error, only an empty read.
    EXPECT_EQ(reader->ReadFrames(1000, data.data(), 1), 0u);
  }
}

TEST(WaveHeader, ChunksBetweenFmtAndDataAreSkipped) {
  MEDIA_TEST_REQUIRE_TOOL("sox");
  media_test::TempFolder folder;
  const std::string path = folder.Path("sine.wav");
  ASSERT_TRUE(media_test::MakeSine(path, 8000, 1, 0.01));
  std::string bytes = media_test::ReadBytes(path);
  // The RIFF header takes 12 bytes and the fmt chunk 8 + 16, so the data chunk starts at 36. The
  // insertion below relies on this.
  ASSERT_EQ(bytes.substr(36, 4), "data");
  // A LIST chunk and an odd-sized chunk with its pad byte go in front of the
  // data chunk.
  const std::string extra = WaveImage::Chunk("LIST", std::string("INFOISFT\x04\0\0\0sox", 15) + '\0') +
                            WaveImage::Chunk("junk", "abc");
  // The LIST chunk takes 8 + 16 bytes and the odd one 8 + 3 and its pad byte, so 36 bytes go in
  // and the data body moves from 44 to 80.
  bytes.insert(36, extra);
  // The RIFF size has to grow with the file. Otherwise the last 36 bytes would lie behind the RIFF
  // chunk, more than the 16 that the edge table below shows as accepted.
  const uint32_t riff = media_test::LittleU32(bytes, 4) + uint32_t(extra.size());
  for (int i = 0; i < 4; ++i) bytes[4 + i] = char(uint8_t(riff >> (8 * i)));
  std::unique_ptr<RIFF::IWaveFileReader> reader = ReaderOf(folder, "chunks.wav", bytes);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->GetHeader().dataOffset, 44u + extra.size());
  // 0.01 s at 8000 Hz is 80 frames. A reader that missed the pad byte would look for the data
  // chunk one byte too early.
  EXPECT_EQ(reader->GetFrameCount(), 80u);
}

TEST(WaveHeader, EdgeFilesFollowTheRules) {
  media_test::TempFolder folder;
  // Sixteen bytes are four frames at the default of two channels with 16 bits.
  const std::string fourFrames(16, '\x11');
  struct Row {
    const char* name;
    WaveImage image;
    bool accepted;
    uint64_t frames;
  };
  // Every image starts as a correct file with four frames, and the change then breaks or alters
  // one aspect of it.
  auto image = [&](auto change) {
    WaveImage w;
    w.data = fourFrames;
    change(w);
    return w;
  };
  // A correct image with 16 data bytes has RIFF size 52 (36 + 16), so a delta of -16 gives the 36
  // of an unfinished file, and 0x7FFFFFFF - 52 brings the field to exactly 0x7FFFFFFF. Accepted
  // does not mean playable: the extensible image of another codec passes the header check but
  // counts no frames. With RIFF 36 and data 0, an 8-byte trailer counts as samples, 8 / 4 = 2
  // frames.
  std::vector<Row> rows = {
      {"canonical, empty data", image([](WaveImage& w) { w.data.clear(); }), true, 0},
      {"canonical, four frames", image([](WaveImage&) {}), true, 4},
      {"odd RIFF size, even file", image([](WaveImage& w) { w.data = "abc"; w.channels = 1; w.bits = 8; w.riffSizeDelta = -1; }), true, 3},
      {"odd RIFF size, its pad byte and 16 bytes after", image([](WaveImage& w) { w.data = "abc"; w.channels = 1; w.bits = 8; w.riffSizeDelta = -1; w.trailer = std::string(16, 'x'); }), true, 3},
      {"16 bytes after the chunk", image([](WaveImage& w) { w.trailer = std::string(16, 'x'); }), true, 4},
      {"17 bytes after the chunk", image([](WaveImage& w) { w.trailer = std::string(17, 'x'); }), false, 0},
      {"RIFF size past the file", image([](WaveImage& w) { w.riffSizeDelta = 2; }), false, 0},
      {"fmt 18 with extension 0", image([](WaveImage& w) { w.fmtSize = 18; }), true, 4},
      {"fmt 18 with extension 2", image([](WaveImage& w) { w.fmtSize = 18; w.extension = 2; }), false, 0},
      {"tag 1 with fmt 40", image([](WaveImage& w) { w.fmtSize = 40; }), false, 0},
      {"odd chunk skipped with its pad", image([](WaveImage& w) { w.between = WaveImage::Chunk("odd ", "12345"); }), true, 4},
      {"extensible float", image([](WaveImage& w) { w.tag = 0xFFFE; w.fmtSize = 40; w.extension = 22; w.subFormat = 3; w.bits = 32; }), true, 2},
      {"extensible of another codec", image([](WaveImage& w) { w.tag = 0xFFFE; w.fmtSize = 40; w.subFormat = 2; }), true, 0},
      {"unknown tag", image([](WaveImage& w) { w.tag = 0x0002; }), false, 0},
      {"empty data after a LIST chunk", image([](WaveImage& w) { w.between = WaveImage::Chunk("LIST", "xx"); w.data.clear(); }), true, 0},
      {"no data chunk", image([](WaveImage& w) { w.dataId = "dat_"; }), false, 0},
      {"chunk size past the end", image([](WaveImage& w) { w.between = "LIST\xff\xff\xff\x7f"; }), false, 0},
      // Sizes an unfinished writer left: the data goes to the last whole frame.
      {"RIFF 36, data 0, four frames", image([](WaveImage& w) { w.dataSizeField = 0; w.riffSizeDelta = -16; }), true, 4},
      {"RIFF 36, data 0, four frames and a half", image([](WaveImage& w) { w.data += "\x22\x22"; w.dataSizeField = 0; w.riffSizeDelta = -18; }), true, 4},
      {"data and RIFF past the end", image([](WaveImage& w) { w.dataSizeField = 4000; w.riffSizeDelta = 4000 - 16; }), true, 4},
      {"data past the end, RIFF as the file", image([](WaveImage& w) { w.dataSizeField = 4000; }), true, 4},
      {"data 0x7FFFFFFF and RIFF 0x7FFFFFFF", image([](WaveImage& w) { w.dataSizeField = 0x7FFFFFFF; w.riffSizeDelta = 0x7FFFFFFF - 52; }), true, 4},
      {"data 0 after a LIST chunk", image([](WaveImage& w) { w.between = WaveImage::Chunk("LIST", "xx"); w.dataSizeField = 0; w.riffSizeDelta = -16; }), true, 4},
      {"RIFF 0, data 0, four frames", image([](WaveImage& w) { w.dataSizeField = 0; w.riffSizeField = 0; }), true, 4},
      {"RIFF 0xFFFFFFFF, data 0, four frames", image([](WaveImage& w) { w.dataSizeField = 0; w.riffSizeField = 0xFFFFFFFF; }), true, 4},
      {"RIFF 0, data 0, nothing after", image([](WaveImage& w) { w.data.clear(); w.riffSizeField = 0; }), true, 0},
      // An empty data chunk in a RIFF size that was written: a finished file
      // without sound, whatever follows.
      {"LIST after an empty data chunk", image([](WaveImage& w) { w.data.clear(); w.after = WaveImage::Chunk("LIST", std::string("INFOISFT\x04\0\0\0sox", 15) + '\0'); }), true, 0},
      {"LIST after an empty data chunk, 16-byte trailer", image([](WaveImage& w) { w.data.clear(); w.after = WaveImage::Chunk("LIST", "INFO"); w.trailer = std::string(16, 'x'); }), true, 0},
      {"data 0, RIFF 4 bytes past the data header", image([](WaveImage& w) { w.dataSizeField = 0; w.riffSizeDelta = -12; }), true, 0},
      // RIFF 36 and data 0 is what the recorder leaves until it closes: a
      // trailer behind a finished empty file reads as it would.
      {"RIFF 36, data 0, 8-byte trailer", image([](WaveImage& w) { w.data.clear(); w.trailer = std::string(8, 'x'); }), true, 2},
      // Damaged otherwise: still refused.
      {"data 0, RIFF short of the data header", image([](WaveImage& w) { w.dataSizeField = 0; w.riffSizeDelta = -18; }), false, 0},
      {"LIST after an empty data chunk, 17-byte trailer", image([](WaveImage& w) { w.data.clear(); w.after = WaveImage::Chunk("LIST", "INFO"); w.trailer = std::string(17, 'x'); }), false, 0},
      // No rate or no channels: no sound at all.
      {"rate 0", image([](WaveImage& w) { w.rate = 0; }), false, 0},
      {"0 channels", image([](WaveImage& w) { w.channels = 0; }), false, 0},
      // Rates and channel counts no stream carries are the media file's to
      // refuse: the header is the test audio player's too, which plays
      // the data bytes whatever they say.
      {"800 Hz", image([](WaveImage& w) { w.rate = 800; }), true, 4},
      {"130 channels", image([](WaveImage& w) { w.channels = 130; w.bits = 8; w.data = std::string(130 * 2, 'a'); }), true, 2},
      {"rate 0xFFFFFFFF", image([](WaveImage& w) { w.rate = 0xFFFFFFFF; }), true, 4},
      {"65535 channels", image([](WaveImage& w) { w.channels = 65535; w.bits = 8; w.data = std::string(65535 * 2, 'a'); }), true, 2},
      {"128 channels at 384 kHz", image([](WaveImage& w) { w.channels = 128; w.rate = 384000; w.bits = 8; w.data = std::string(128 * 2, 'a'); }), true, 2},
      {"data 0, unknown tag", image([](WaveImage& w) { w.tag = 0x0002; w.dataSizeField = 0; w.riffSizeDelta = -16; }), false, 0},
      {"data 0, fmt 18 with extension 2", image([](WaveImage& w) { w.fmtSize = 18; w.extension = 2; w.dataSizeField = 0; w.riffSizeDelta = -16; }), false, 0},
      {"data 0 behind a chunk past the end", image([](WaveImage& w) { w.between = "LIST\xff\xff\xff\x7f"; w.dataSizeField = 0; w.riffSizeDelta = -16; }), false, 0},
  };
  // All rows write the same file name. The reader of one row is gone at the end of its pass,
  // before the next row replaces the file.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<RIFF::IWaveFileReader> reader = ReaderOf(folder, "edge.wav", row.image.Build());
    ASSERT_TRUE(reader);
    // The cast is unchecked and relies on CreateWaveFileReader making a WaveFileReader.
    auto* wave = static_cast<RIFF::WaveFileReader*>(reader.get());
    EXPECT_EQ(wave->IsHeaderAccepted(), row.accepted);
    EXPECT_EQ(reader->GetFrameCount(), row.frames);
    if (!row.accepted) {
      // A refused header shows none of its fields: size and channels read as 0 even when the file
      // had plausible values, and a read delivers nothing.
      EXPECT_EQ(reader->GetDataSize(), 0u);
      EXPECT_EQ(reader->GetChannels(), 0u);
      uint8_t buffer[16];
      EXPECT_EQ(reader->ReadData(0, buffer, sizeof(buffer)), 0u);
    }
  }
}

TEST(WaveHeader, CodecKindsAndFloatFlag) {
  struct Row {
    const char* name;
    WaveImage image;
    int kind;
    bool isFloat;
  };
  // The head layer and the sub-format reach the file only with a fmt size of 40 or more, so the
  // rows with 16 and 30 pass 0 for them. At 30, Build fills the fmt chunk with zeros behind the
  // extension field.
  auto make = [](uint16_t tag, uint32_t fmtSize, uint16_t headLayer, uint32_t subFormat) {
    WaveImage w;
    w.tag = tag;
    w.fmtSize = fmtSize;
    w.headLayer = headLayer;
    w.subFormat = subFormat;
    return w;
  };
  // Three things decide the kind: the tag alone (1, 3, 0x55), the sub-format behind 0xFFFE, or the
  // head layer behind 0x50, where 2 gives plain MPEG and 4 gives layer 3. The float flag follows
  // tag 3 or sub-format 3.
  const Row rows[] = {
      {"integer PCM", make(1, 16, 0, 0), RIFF::kWaveCodecPcm, false},
      {"float PCM", make(3, 16, 0, 0), RIFF::kWaveCodecPcm, true},
      {"extensible integer", make(0xFFFE, 40, 16, 1), RIFF::kWaveCodecPcm, false},
      {"extensible float", make(0xFFFE, 40, 32, 3), RIFF::kWaveCodecPcm, true},
      {"MPEG layer 2", make(0x50, 40, 2, 0), RIFF::kWaveCodecMpeg, false},
      {"MPEG layer 3 by head layer", make(0x50, 40, 4, 0), RIFF::kWaveCodecMpegLayer3, false},
      {"MPEG layer 3 tag", make(0x55, 30, 0, 0), RIFF::kWaveCodecMpegLayer3, false},
  };
  media_test::TempFolder folder;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<RIFF::IWaveFileReader> reader = ReaderOf(folder, "kind.wav", row.image.Build());
    ASSERT_TRUE(reader);
    EXPECT_TRUE(static_cast<RIFF::WaveFileReader*>(reader.get())->IsHeaderAccepted());
    EXPECT_EQ(reader->GetHeader().GetCodecKind(), row.kind);
    EXPECT_EQ(reader->IsFloat(), row.isFloat);
  }
}

// Each data byte holds its own offset, so the content of the buffer shows where a read began.
TEST(WaveReader, ReadsAreClampedToTheDataChunk) {
  media_test::TempFolder folder;
  WaveImage w;
  for (int i = 0; i < 100; ++i) w.data.push_back(char(i));
  std::unique_ptr<RIFF::IWaveFileReader> reader = ReaderOf(folder, "clamp.wav", w.Build());
  ASSERT_TRUE(reader);
  uint8_t buffer[128] = {};
  // From offset 90 only 10 of the 100 bytes remain: the count is cut and the read does not fail.
  EXPECT_EQ(reader->ReadData(90, buffer, 100), 10u);
  EXPECT_EQ(buffer[0], 90);
  EXPECT_EQ(buffer[9], 99);
  EXPECT_EQ(reader->ReadData(100, buffer, 1), 0u);
  // A null buffer gives 0 bytes even though data is there.
  EXPECT_EQ(reader->ReadData(0, nullptr, 1), 0u);
  // Frame 24 starts at byte 96, which leaves exactly one whole frame.
  EXPECT_EQ(reader->ReadFrames(24, buffer, 10), 1u);  // 4-byte frames: 25 in all
}

TEST(WaveReader, DeclaredDataBeyondTheFileIsReadToTheLastWholeFrame) {
  media_test::TempFolder folder;
  WaveImage w;
  // Ten frames of 4 bytes and half a frame, so that rounding down to whole frames shows: 40 bytes,
  // not 42.
  w.data = std::string(42, 'a');
  // The data chunk says 4000 bytes; the RIFF size matches the file.
  w.dataSizeField = 4000;
  // The capture has to exist before the reader is made, since opening the file is what writes the
  // line looked for below.
  TestSupport::LogCapture capture{TestSupport::LogCapture::Filters::kLift};
  std::unique_ptr<RIFF::IWaveFileReader> reader = ReaderOf(folder, "short.wav", w.Build());
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->GetHeader().dataSizeFromFile);
  // The size from the file's header is kept next to the corrected one, so the two can still be
  // told apart.
  EXPECT_EQ(reader->GetHeader().declaredDataSize, 4000u);
  EXPECT_EQ(reader->GetDataSize(), 40u) << "ten whole frames of four bytes";
  EXPECT_EQ(reader->GetFrameCount(), 10u);
  std::vector<uint8_t> buffer(4000);
  // The two odd bytes at the end are in the file but out of reach: this read stops at 40 and the
  // next one gets nothing.
  EXPECT_EQ(reader->ReadData(0, buffer.data(), buffer.size()), 40u);
  EXPECT_EQ(reader->ReadData(40, buffer.data(), buffer.size()), 0u);
  const std::wstring line = L"WaveFileReader: data chunk size 4000 does not fit the file; read to its last whole frame: 40 bytes";
  ASSERT_TRUE(capture.Flush(L"wave reader test done"));
  // Exactly one line, although two reads followed the opening: reads do not report the size again.
  EXPECT_EQ(capture.Count(line), 1u);

  // A whole file writes no such line.
  w.dataSizeField = -1;
  // Both changes are needed for a whole file: the size field follows the body again, and 40 bytes
  // hold no broken frame.
  w.data.resize(40);
  // The old reader lives until the assignment, after the new file has been written. The different
  // name keeps the two files apart.
  reader = ReaderOf(folder, "whole.wav", w.Build());
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->GetHeader().dataSizeFromFile);
  ASSERT_TRUE(capture.Flush(L"wave reader test done again"));
  // The count runs over the whole capture, so 1 is the line of the first file and the second has
  // added none.
  EXPECT_EQ(capture.Count(L"WaveFileReader:"), 1u);
}

// What a WAVE writer leaves when it never comes to correct its sizes (the
// process was killed): RIFF 36, data 0, then the samples. Read whole.
TEST(WaveReader, AnUnfinishedRecordingIsReadWhole) {
  media_test::TempFolder folder;
  const std::string path = folder.Path("open.wav");
  std::vector<int16_t> frames(2 * 1001);
  // The largest value is 2001 * 7 = 14007, which fits into 16 bits, so each sample differs from
  // the others and a shifted read cannot match.
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t(i * 7);
  RIFF::WaveFileWriterPcm writer;
  ASSERT_TRUE(writer.Open(path, 8000, 2, 16, false, 0));
  ASSERT_TRUE(writer.WriteFrames(frames.data(), 1001));
  // The samples have to be in the file before it is read back, and Flush does this without closing
  // the writer.
  ASSERT_TRUE(writer.Flush());
  // The writer is still open: its header says nothing of the samples yet.
  const std::string bytes = media_test::ReadBytes(path);
  // The 44-byte header and 1001 frames of 4 bytes make 4048 bytes: the samples are there, though
  // the two sizes checked next still describe an empty file.
  ASSERT_EQ(bytes.size(), 44u + 1001 * 4);
  ASSERT_EQ(media_test::LittleU32(bytes, 4), 36u);
  ASSERT_EQ(media_test::LittleU32(bytes, 40), 0u);

  // The reader gets a copy under another name, so whatever the open writer still does to its own
  // file cannot change the result.
  std::unique_ptr<RIFF::IWaveFileReader> reader = ReaderOf(folder, "killed.wav", bytes);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(static_cast<RIFF::WaveFileReader*>(reader.get())->IsHeaderAccepted());
  EXPECT_EQ(reader->GetFrameCount(), 1001u);
  // Room for 1005 frames while 2000 are asked for: as above, the read depends on being cut to the
  // 1001 that exist.
  std::vector<int16_t> back(frames.size() + 8);
  ASSERT_EQ(reader->ReadFrames(0, back.data(), 2000), 1001u);
  EXPECT_TRUE(std::equal(frames.begin(), frames.end(), back.begin()));
}

// Two different outcomes: a missing file gives no reader, an empty file gives one without frames.
// A caller therefore has to check the pointer and the frame count.
TEST(WaveReader, MissingFileGivesNoReader) {
  media_test::TempFolder folder;
  EXPECT_FALSE(RIFF::CreateWaveFileReader(folder.WPath("absent.wav")));
  folder.WriteFile("empty.wav", "");
  std::unique_ptr<RIFF::IWaveFileReader> reader = RIFF::CreateWaveFileReader(folder.WPath("empty.wav"));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->GetFrameCount(), 0u);
}

}  // namespace
