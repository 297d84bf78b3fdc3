// The WAVE and MPEG media-file kinds on files that sox, lame and twolame
// make: the tags around MPEG frames (a table over FindAudioData), PCM WAVE
// files of every sample form read back byte for byte and positioned, MPEG
// frames inside a WAVE file, a WAVE recording that was never finished, bare
// MP3 and MP2 files read in order, decoded, positioned with their pre-roll,
// and what opening them reads.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "KindTestFiles.h"
#include "media/files/MpegV1AudioFile.h"
#include "media/files/RiffWaveAudioFile.h"
#include "media/riff/WaveFileWriter.h"

namespace {

using kind_test::Ape;
using kind_test::Id3v1;
using kind_test::Id3v2;
using kind_test::Lyrics3;
using media::AudioCodecType;
using media::MpegAudioRegion;
using media::SampleCounter;

// The reader face over bytes in memory.
class StringReader : public media::IAbstractFileReader {
 public:
  explicit StringReader(std::string bytes) : bytes_(std::move(bytes)) {}
  void Lock() override { ++locks_; }
  void Unlock() override { --locks_; }
  bool IsOpen() override { return true; }
  bool Seek(int64_t distance, uint32_t origin, uint64_t* newPosition) override {
    EXPECT_EQ(origin, 0u);
    EXPECT_EQ(locks_, 1) << "seeks run under the lock";
    if (distance < 0) return false;
    at_ = uint64_t(distance);
    if (newPosition != nullptr) *newPosition = at_;
    return true;
  }
  uint64_t Tell() override { return at_; }
  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    EXPECT_EQ(locks_, 1) << "reads run under the lock";
    *got = at_ >= bytes_.size() ? 0 : uint32_t(std::min<uint64_t>(size, bytes_.size() - at_));
    std::memcpy(buffer, bytes_.data() + std::min<uint64_t>(at_, bytes_.size()), *got);
    at_ += *got;
    return true;
  }

 private:
  std::string bytes_;
  uint64_t at_ = 0;
  int locks_ = 0;
};

TEST(FindAudioDataTest, TagsAroundTheFrames) {
  const std::string audio(1000, 'a');
  const std::string lyrics = Lyrics3(), apeH = Ape(true), ape = Ape(false);
  const uint64_t lyricsBytes = lyrics.size(), apeHBytes = apeH.size(), apeBytes = ape.size();
  struct Row {
    const char* name;
    std::string bytes;
    bool ok;
    MpegAudioRegion region;  // audio offset, audio length, ID3v1, ID3v2, Lyrics3, APE
  };
  // An ID3v2 header whose size reaches exactly the end of the file.
  std::string reaching = Id3v2(0).substr(0, 6) + std::string{0, 0, 0x07, 0x68} + audio;  // a size of 1000
  std::string badSize = Id3v2(16);
  badSize[7] = char(0x80);
  const std::vector<Row> rows = {
      {"frames only", audio, true, {0, 1000, 0, 0, 0, 0}},
      {"empty", "", false, {}},
      {"two ID3v2 tags and an ID3v1 tag", Id3v2(100) + Id3v2(50) + audio + Id3v1(), true, {170, 1000, 128, 170, 0, 0}},
      {"an ID3v2 tag reaching the end", reaching, true, {0, 1010, 0, 0, 0, 0}},
      {"an ID3v2 size byte of 0x80 or more", badSize + audio, true, {0, 1026, 0, 0, 0, 0}},
      {"an ID3v2 tag with 0xFF as version", "ID3\xff" + Id3v2(16).substr(4) + audio, true, {0, 1026, 0, 0, 0, 0}},
      {"Lyrics3 before ID3v1", audio + lyrics + Id3v1(), true, {0, 1000, 128, 0, lyricsBytes, 0}},
      {"Lyrics3 without ID3v1", audio + lyrics, true, {0, 1000 + lyricsBytes, 0, 0, 0, 0}},
      {"Lyrics3 size not digits", audio + Lyrics3("00 012") + Id3v1(), true, {0, 1000 + lyricsBytes, 128, 0, 0, 0}},
      {"Lyrics3 larger than the audio", audio + Lyrics3("999999") + Id3v1(), false, {}},
      {"APE with header, Lyrics3, ID3v1", Id3v2(20) + audio + apeH + lyrics + Id3v1(), true,
       {30, 1000, 128, 30, lyricsBytes, apeHBytes}},
      {"APE without header", audio + ape, true, {0, 1000, 0, 0, 0, apeBytes}},
      {"APE larger than the audio", audio + Ape(false, 5000), false, {}},
      {"ID3v2 and ID3v1 fill the file", Id3v2(10) + Id3v1(), false, {}},
  };
  for (const Row& row : rows) {
    StringReader reader(row.bytes);
    MpegAudioRegion region;
    ASSERT_EQ(media::MpegV1AudioFile::FindAudioData(reader, row.bytes.size(), region), row.ok) << row.name;
    if (!row.ok) continue;
    EXPECT_EQ(region.audioOffset, row.region.audioOffset) << row.name;
    EXPECT_EQ(region.audioLength, row.region.audioLength) << row.name;
    EXPECT_EQ(region.id3v1Size, row.region.id3v1Size) << row.name;
    EXPECT_EQ(region.id3v2Size, row.region.id3v2Size) << row.name;
    EXPECT_EQ(region.lyrics3Size, row.region.lyrics3Size) << row.name;
    EXPECT_EQ(region.apeSize, row.region.apeSize) << row.name;
  }
}

class KindTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    media_test::WriteBytes(folder_.Path(name), bytes);
    return folder_.Path(name);
  }
  std::shared_ptr<media::RiffWaveAudioFile> OpenWave(const std::string& path) {
    std::unique_ptr<fs::IFile> file = kind_test::OpenFile(path);
    RIFF::WaveFileHeader header;
    if (!file || !RIFF::ParseWaveHeader(header, *file)) return nullptr;
    return std::make_shared<media::RiffWaveAudioFile>(std::move(file), cmn::Utf8ToWide(path), 0, header);
  }
  std::shared_ptr<media::MpegV1AudioFile> OpenMpeg(const std::string& path,
                                                   std::shared_ptr<kind_test::ReadCounts> counts = nullptr) {
    std::unique_ptr<fs::IFile> file = counts ? kind_test::OpenCounting(path, counts) : kind_test::OpenFile(path);
    return std::make_shared<media::MpegV1AudioFile>(std::move(file), cmn::Utf8ToWide(path), 0);
  }

  media_test::TempFolder folder_;
};

// Every buffer handed out, checked to run on in time; their bytes joined.
std::string ReadAllBytes(media::MediaFile& file, int64_t from = 0) {
  std::string bytes;
  int64_t next = from;
  for (;;) {
    media::MediaBuffer b = file.GetMediaData();
    if (b.IsEmpty()) break;
    EXPECT_EQ(b.audio->GetTimestamp().GetCount(), next);
    next += int64_t(b.audio->GetSampleCount());
    bytes.append(reinterpret_cast<const char*>(b.audio->GetData()), b.audio->GetDataSize());
  }
  return bytes;
}

TEST_F(KindTest, PcmWaveFilesOfEverySampleForm) {
  MEDIA_TEST_REQUIRE_TOOL("sox");
  struct Row {
    const char* name;
    const char* options;
    uint32_t channels;
    AudioCodecType type;
    uint16_t tag;
  };
  const Row rows[] = {
      {"s16.wav", "-b 16", 2, AudioCodecType::PCM16Fixed, RIFF::kWaveTagPcm},
      {"s24.wav", "-b 24", 2, AudioCodecType::PCM24Fixed, RIFF::kWaveTagExtensible},
      {"f32.wav", "-e floating-point -b 32", 1, AudioCodecType::PCM32Float, RIFF::kWaveTagFloat},
      {"x4.wav", "-b 16", 4, AudioCodecType::PCM16Fixed, RIFF::kWaveTagExtensible},
  };
  for (const Row& row : rows) {
    const std::string path = folder_.Path(row.name);
    ASSERT_TRUE(media_test::MakeSine(path, 22050, row.channels, 0.5, row.options)) << row.name;
    auto wave = OpenWave(path);
    ASSERT_TRUE(wave && wave->IsOpened()) << row.name;
    EXPECT_EQ(wave->GetHeader().GetFormatTag(), row.tag) << row.name;
    const auto format = wave->GetAudioStreamFormat(0);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetCodecType(), row.type) << row.name;
    EXPECT_EQ(format->GetNumChans(), row.channels);
    EXPECT_EQ(wave->GetAudioStreamLength(0), SampleCounter(11025, 22050)) << row.name;

    const std::string data = media_test::ReadBytes(path).substr(wave->GetDataOffset(), wave->GetDataSize());
    ASSERT_TRUE(wave->SetupAudioStream(0, format, L"w")) << row.name;
    EXPECT_EQ(ReadAllBytes(*wave), data) << row.name;
    // To a frame in the middle: the bytes from there on.
    ASSERT_TRUE(wave->SetAudioPosition(SampleCounter(7000, 22050))) << row.name;
    EXPECT_EQ(ReadAllBytes(*wave, 7000), data.substr(7000 * format->GetFrameBytes())) << row.name;
    // By seconds at another rate: 0.25 s is frame 5512 (truncated).
    ASSERT_TRUE(wave->SetAudioPosition(SampleCounter(12000, 48000))) << row.name;
    EXPECT_EQ(wave->GetMediaData().audio->GetTimestamp().GetCount(), 5512) << row.name;
  }
}

TEST_F(KindTest, WaveEdges) {
  MEDIA_TEST_REQUIRE_TOOL("sox");
  const std::string path = folder_.Path("k.wav");
  ASSERT_TRUE(media_test::MakeSine(path, 8000, 2, 0.125));  // 1000 stereo 16-bit frames
  auto wave = OpenWave(path);
  ASSERT_TRUE(wave && wave->IsOpened());
  EXPECT_EQ(wave->GetAudioStreamLength(0), SampleCounter(1000, 8000));
  media::AudioBufferPtr whole = wave->ReadAudio(0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->GetSampleCount(), 1000u) << "the default read length is 4096";
  EXPECT_FALSE(wave->ReadAudio(0));
  EXPECT_FALSE(wave->ReadAudio(1)) << "the one stream is 0";
  EXPECT_FALSE(wave->SetAudioPosition(SampleCounter(1000, 8000))) << "past the last frame";
  EXPECT_TRUE(wave->SetAudioPosition(SampleCounter(999, 8000)));
  media::AudioBufferPtr last = wave->ReadAudio(0);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->GetSampleCount(), 1u);
  EXPECT_EQ(last->GetTimestamp().GetCount(), 999);

  std::string bytes = media_test::ReadBytes(path);
  ASSERT_EQ(bytes.substr(36, 4), "data");
  // 12-bit samples have no PCM type.
  std::string twelve = bytes;
  twelve[34] = 12;
  auto refused = OpenWave(Write("k12.wav", twelve));
  ASSERT_NE(refused, nullptr) << "the header itself is acceptable";
  EXPECT_FALSE(refused->IsOpened());
  EXPECT_EQ(refused->GetStreamCount(media::MediaType::Audio), 0u);
  // A data chunk that declares more than the file holds: only the frames
  // that are there.
  std::string longer = bytes;
  longer.replace(40, 4, kind_test::U32(0x7ffffff0));
  auto cut = OpenWave(Write("long.wav", longer));
  ASSERT_TRUE(cut && cut->IsOpened());
  EXPECT_EQ(cut->GetAudioStreamLength(0), SampleCounter(1000, 8000));
  EXPECT_EQ(cut->ReadAudio(0)->GetSampleCount(), 1000u);
}

// A stream is opened from a WAVE file only within 1-128 channels and
// 1000-384000 Hz: a header beyond them is damaged or hostile, and nothing
// is sized from it. (The header check itself lets them pass.)
TEST_F(KindTest, WaveStreamsOutsideTheStreamBoundsDoNotOpen) {
  MEDIA_TEST_REQUIRE_TOOL("sox");
  const std::string path = folder_.Path("b.wav");
  ASSERT_TRUE(media_test::MakeSine(path, 8000, 2, 0.125));  // 1000 stereo 16-bit frames
  const std::string bytes = media_test::ReadBytes(path);
  const struct {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    bool opens;
  } rows[] = {{"800 Hz", 800, 2, false},           {"1000 Hz", 1000, 2, true},
              {"384000 Hz", 384000, 2, true},      {"384001 Hz", 384001, 2, false},
              {"0xFFFFFFFF Hz", 0xFFFFFFFF, 2, false}, {"128 channels", 8000, 128, true},
              {"129 channels", 8000, 129, false},  {"65535 channels", 8000, 65535, false}};
  for (const auto& row : rows) {
    std::string patched = bytes;
    patched.replace(24, 4, kind_test::U32(row.rate));
    patched[22] = char(row.channels & 0xff);
    patched[23] = char(row.channels >> 8);
    auto wave = OpenWave(Write("b2.wav", patched));
    ASSERT_NE(wave, nullptr) << row.name << ": the header itself is acceptable";
    EXPECT_EQ(wave->IsOpened(), row.opens) << row.name;
    EXPECT_EQ(wave->GetStreamCount(media::MediaType::Audio), row.opens ? 1u : 0u) << row.name;
  }
}

// A recording whose writer was killed before it corrected the sizes: RIFF
// 36, data 0, then the samples. Every frame is read, with one line in the
// debug log; the same file whole writes none.
TEST_F(KindTest, AnInterruptedWaveRecordingIsReadWhole) {
  const uint32_t frames = 48000 + 333;
  std::vector<int16_t> pcm(size_t(frames) * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i * 13);
  const std::string path = folder_.Path("rec.wav");
  std::string interrupted;
  {
    RIFF::WaveFileWriterPcm writer;
    ASSERT_TRUE(writer.Open(path, 48000, 2, 16, false, 0));
    ASSERT_TRUE(writer.WriteFrames(pcm.data(), frames));
    ASSERT_TRUE(writer.Flush());
    interrupted = media_test::ReadBytes(path);
  }
  ASSERT_EQ(media_test::LittleU32(interrupted, 4), 36u);
  ASSERT_EQ(media_test::LittleU32(interrupted, 40), 0u);
  // Half a frame more, as a write cut short leaves it.
  interrupted += "\x01\x02";
  const std::string data(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);

  TestSupport::LogCapture capture{TestSupport::LogCapture::Filters::kLift};
  auto wave = OpenWave(Write("killed.wav", interrupted));
  ASSERT_TRUE(wave && wave->IsOpened());
  EXPECT_EQ(wave->GetDataSize(), data.size());
  EXPECT_EQ(wave->GetAudioStreamLength(0), SampleCounter(frames, 48000));
  ASSERT_TRUE(wave->SetupAudioStream(0, wave->GetAudioStreamFormat(0), L"w"));
  EXPECT_EQ(ReadAllBytes(*wave), data);
  const std::wstring line = L"MediaFile: WAVE data chunk size 0 does not fit the file; read to its last whole frame: " +
                            std::to_wstring(data.size()) + L" bytes";
  ASSERT_TRUE(capture.Flush(L"interrupted recording read"));
  EXPECT_EQ(capture.Count(line), 1u);

  auto whole = OpenWave(path);
  ASSERT_TRUE(whole && whole->IsOpened());
  EXPECT_EQ(whole->GetAudioStreamLength(0), SampleCounter(frames, 48000));
  ASSERT_TRUE(capture.Flush(L"whole recording opened"));
  EXPECT_EQ(capture.Count(L"MediaFile: WAVE data chunk size"), 1u);
}

TEST_F(KindTest, MpegFramesInAWaveFile) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  MEDIA_TEST_REQUIRE_TOOL("twolame");
  const std::string mp3 = kind_test::Lame(folder_, "w", 44100, 2, 1.2, "-b 128 -t");
  auto wave = OpenWave(Write("mp3.wav", kind_test::MpegWave(mp3, true, 44100, 2)));
  ASSERT_TRUE(wave && wave->IsOpened());
  auto format = wave->GetAudioStreamFormat(0);
  EXPECT_EQ(format->GetCodecType(), AudioCodecType::MP3);
  ASSERT_NE(format->GetCodecParameters(), nullptr);
  EXPECT_EQ(wave->GetAudioStreamLength(0).GetCount() % 1152, 0);
  EXPECT_GE(wave->GetAudioStreamLength(0).GetCount(), 44100);
  // The raw frames are the file's frames.
  std::string frames;
  while (media::AudioBufferPtr frame = wave->ReadAudio(0))
    frames.append(reinterpret_cast<const char*>(frame->GetData()), frame->GetDataSize());
  EXPECT_EQ(frames, mp3);
  // Decoded, every frame comes out, the last partial block included.
  const int64_t length = wave->GetAudioStreamLength(0).GetCount();
  ASSERT_NE(length % 4608, 0);
  ASSERT_TRUE(wave->SetupAudioStream(0, std::make_shared<media::AudioFormat>(AudioCodecType::PCM16Fixed, 44100, 2),
                                     L"d"));
  EXPECT_EQ(int64_t(ReadAllBytes(*wave).size()), length * 4);

  const std::string mp2 = kind_test::TwoLame(folder_, "w2", 0.5);
  auto layer2 = OpenWave(Write("mp2.wav", kind_test::MpegWave(mp2, false, 48000, 2)));
  ASSERT_TRUE(layer2 && layer2->IsOpened());
  EXPECT_EQ(layer2->GetAudioStreamFormat(0)->GetCodecType(), AudioCodecType::MP2);
  // The fmt chunk must agree with the frames.
  auto mismatch = OpenWave(Write("rate.wav", kind_test::MpegWave(mp3, true, 48000, 2)));
  ASSERT_NE(mismatch, nullptr);
  EXPECT_FALSE(mismatch->IsOpened());
  auto layer = OpenWave(Write("layer.wav", kind_test::MpegWave(mp3, false, 44100, 2)));
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->IsOpened()) << "Layer III frames under a Layer II header";
}

TEST_F(KindTest, Mp3WithTagsReadDecodedAndPositioned) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string mp3 = kind_test::Lame(folder_, "t", 44100, 2, 2.0, "-b 128 -t");
  const std::string junk(300, '\x11');
  const std::string head = Id3v2(200) + Id3v2(30);
  const std::string bytes = head + junk + mp3 + Ape(true) + Lyrics3() + Id3v1();
  auto file = OpenMpeg(Write("tags.mp3", bytes));
  ASSERT_TRUE(file->IsOpened());
  const MpegAudioRegion& region = file->GetAudioRegion();
  EXPECT_EQ(region.audioOffset, head.size());
  EXPECT_EQ(region.audioLength, junk.size() + mp3.size());
  EXPECT_EQ(file->GetParser()->GetFirstFrameOffset(), junk.size());
  const auto format = file->GetAudioStreamFormat(0);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->GetCodecType(), AudioCodecType::MP3);
  EXPECT_EQ(format->GetSampleFreq(), 44100u);
  EXPECT_EQ(format->GetNumChans(), 2u);
  const int64_t length = file->GetAudioStreamLength(0).GetCount();
  EXPECT_EQ(length, int64_t(file->GetParser()->GetFrameCount() * 1152));
  EXPECT_GE(length, 2 * 44100);
  ASSERT_NE(length % 4608, 0) << "the decoder's last block is a partial one";

  // Raw frames: every byte of lame's frames, in order.
  std::string frames;
  int64_t next = 0;
  while (media::AudioBufferPtr frame = file->ReadAudio(0)) {
    EXPECT_EQ(frame->GetTimestamp().GetCount(), next);
    next += 1152;
    frames.append(reinterpret_cast<const char*>(frame->GetData()), frame->GetDataSize());
  }
  EXPECT_EQ(frames, mp3);
  EXPECT_EQ(next, length);

  // Decoded to 16-bit PCM: every sample in time order.
  auto pcm = std::make_shared<media::AudioFormat>(AudioCodecType::PCM16Fixed, 44100, 2);
  ASSERT_TRUE(file->SetupAudioStream(0, pcm, L"m"));
  // Every frame of the file comes out: the decoder hands out blocks of 4608
  // frames and, at the end of the file, the partial block it holds.
  const std::string decoded = ReadAllBytes(*file);
  EXPECT_EQ(int64_t(decoded.size()), length * 4);

  // To sample 30000: the parser goes back by its pre-roll (3456 samples) to
  // the frame holding sample 26544, and the preroller cuts at 30000.
  ASSERT_TRUE(file->SetAudioPosition(SampleCounter(30000, 44100)));
  EXPECT_EQ(file->GetParser()->GetPosition(), 23u * 1152);
  const std::string after = ReadAllBytes(*file, 30000);
  // Every frame from 30000 to the end.
  ASSERT_EQ(int64_t(after.size()), (length - 30000) * 4);
  const auto* a = reinterpret_cast<const int16_t*>(after.data());
  const auto* d = reinterpret_cast<const int16_t*>(decoded.data()) + 30000 * 2;
  int worst = 0;
  for (size_t i = 0; i < after.size() / 2; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(d[i])));
  EXPECT_LE(worst, 2) << "the decoder settled within the pre-roll";
  // Past the end, and by seconds.
  EXPECT_TRUE(file->SetTimePosition(100.0)) << "clamped to the end";
  EXPECT_TRUE(file->GetMediaData().IsEmpty());
  ASSERT_TRUE(file->SetTimePosition(1.0));
  EXPECT_EQ(file->GetMediaData().audio->GetTimestamp().GetCount(), 44100);
}

TEST_F(KindTest, OpeningReadsOnlyWhatTheScanNeeds) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  // 10,000 frames of 384 bytes (128 kbit/s at 48 kHz, no padding).
  const std::string piece = kind_test::Lame(folder_, "c", 48000, 2, 10, "-b 128 -t");
  ASSERT_EQ(piece.size() % 384, 0u);
  std::string cbr;
  while (cbr.size() < 10000u * 384) cbr += piece;
  cbr.resize(10000u * 384);
  auto counts = std::make_shared<kind_test::ReadCounts>();
  auto file = OpenMpeg(Write("c.mp3", Id3v2(1000) + cbr + Id3v1()), counts);
  ASSERT_TRUE(file->IsOpened());
  EXPECT_EQ(file->GetAudioStreamLength(0), SampleCounter(10000 * 1152, 48000));
  EXPECT_EQ(file->GetParser()->GetFrameSizeMode(), media::MpegFrameSizeMode::Fixed);
  // The tags (three small reads), then the first and the last chunks.
  EXPECT_LE(counts->reads, 16);
  EXPECT_LE(counts->bytes, 4u * 16384 + 2 * 100 * 384);

  // A VBR file with its information frame is indexed in full.
  const std::string vbr = kind_test::Lame(folder_, "v", 44100, 2, 20, "-V 2");
  counts = std::make_shared<kind_test::ReadCounts>();
  auto indexed = OpenMpeg(Write("v.mp3", vbr), counts);
  ASSERT_TRUE(indexed->IsOpened());
  EXPECT_EQ(indexed->GetParser()->GetFrameSizeMode(), media::MpegFrameSizeMode::Irregular);
  EXPECT_EQ(indexed->GetParser()->GetFrameOffsetCount(), indexed->GetParser()->GetFrameCount() + 1);
  EXPECT_GE(counts->bytes, vbr.size());
  int64_t frames = 0;
  while (indexed->ReadAudio(0)) ++frames;
  EXPECT_EQ(frames * 1152, indexed->GetAudioStreamLength(0).GetCount());
  EXPECT_FALSE(counts->closed);
  indexed.reset();
  EXPECT_TRUE(counts->closed) << "the file closes its file object";
}

TEST_F(KindTest, Mp2AndFilesThatDoNotOpen) {
  MEDIA_TEST_REQUIRE_TOOL("twolame");
  const std::string mp2 = kind_test::TwoLame(folder_, "l2", 1.0);
  auto layer2 = OpenMpeg(Write("l2.mp2", Id3v2(64) + mp2));
  ASSERT_TRUE(layer2->IsOpened());
  EXPECT_EQ(layer2->GetAudioStreamFormat(0)->GetCodecType(), AudioCodecType::MP2);
  EXPECT_EQ(layer2->GetParser()->GetPrerollSamples(), 2304u);
  EXPECT_EQ(layer2->GetAudioStreamLength(0).GetCount() % 1152, 0);

  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"noise", std::string(5000, '\x5a')},
      {"tags only", Id3v2(100) + Ape(true) + Id3v1()},
      {"an APE size beyond the file", mp2 + Ape(false, 0x7fffffff)},
  };
  for (const auto& row : refused) {
    auto file = OpenMpeg(Write("r.mp3", row.bytes));
    EXPECT_FALSE(file->IsOpened()) << row.name;
    EXPECT_EQ(file->GetStreamCount(media::MediaType::Audio), 0u) << row.name;
    EXPECT_EQ(file->ReadAudio(0), nullptr) << row.name;
    EXPECT_FALSE(file->SetTimePosition(0.0)) << row.name;
  }
}

}  // namespace
