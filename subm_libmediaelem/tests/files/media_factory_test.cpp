// The media-file factory: the extension test, the probes and who owns the
// file object after each of their answers, and WAVE, MP3 and MP2 files made
// by sox, lame and twolame opened through the factory by extension, read in
// time order and positioned, with the media file's log lines.

#include <gtest/gtest.h>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "KindTestFiles.h"
#include "media/files/MediaFileFactory.h"
#include "media/files/MpegV1AudioFile.h"
#include "media/files/RiffWaveAudioFile.h"

namespace {

using media::AudioCodecType;
using media::SampleCounter;

// The rows pin the matching rule: ASCII letters of the path's extension are folded to upper case,
// while the wanted extension is compared as given, so callers must pass it in upper case. The dot
// is required, a trailing space counts, and a null or empty wanted extension matches nothing.
TEST(HasFileExtensionTest, Table) {
  const struct {
    const wchar_t* extension;
    std::wstring path;
    bool expected;
  } rows[] = {
      {L"WAV", L"x.wav", true},       {L"WAV", L"X.WaV", true},       {L"WAV", L".wav", true},
      {L"WAV", L"dir/a.b.wav", true}, {L"WAV", L"wav", false},        {L"WAV", L"x.wave", false},
      {L"WAV", L"xwav", false},       {L"WAV", L"x.wav ", false},     {L"wav", L"x.wav", false},
      {L"MP2", L"a.Mp2", true},       {L"MP2", L"a.Mp2 ", false},     {L"MP3", L"a.mp2", false},
      {L"", L"x.", false},            {nullptr, L"x.wav", false},     {L"\u00c9", L"x.\u00e9", false},
      {L"\u00c9", L"x.\u00c9", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(media::HasFileExtension(row.extension, row.path), row.expected)
        << (row.extension ? cmn::WideToUtf8(row.extension) : "null") << " " << cmn::WideToUtf8(row.path);
}

class FactoryTest : public ::testing::Test {
 protected:
  // The tests count log lines of the MediaFile stream, so it is switched on before a file is
  // opened; the guard is for a capture that came up without a log.
  FactoryTest() {
    if (capture_.HasLog()) capture_.Log()->SetLogStreamState(L"MediaFile", true);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    media_test::WriteBytes(folder_.Path(name), bytes);
    return folder_.Path(name);
  }
  // The file object goes in by reference, so that the caller can see afterwards who owns it: the
  // pointer is null after a success and still set after a refusal.
  std::shared_ptr<media::IMediaFile> Open(const std::string& path, std::unique_ptr<fs::IFile>& file) {
    return media::GetMediaFileFactory()->OpenMediaFile(file, cmn::Utf8ToWide(path), 0);
  }

  media_test::TempFolder folder_;
  TestSupport::LogCapture capture_{TestSupport::LogCapture::Filters::kLift};
};

// A refusal can come at two depths, told apart by the constructed log line: before a media file
// exists, or after one was made and failed to open. In the second case the file object has to come
// back out of the failed media file to the caller's pointer.
TEST_F(FactoryTest, TheCallerKeepsItsFileObjectUnlessAFileIsReturned) {
  MEDIA_TEST_REQUIRE_TOOL("sox");
  const std::string wave = folder_.Path("good.wav");
  ASSERT_TRUE(media_test::MakeSine(wave, 8000, 1, 0.1));
  const std::string waveBytes = media_test::ReadBytes(wave);
  const struct {
    const char* name;
    std::string path;
    bool opens;
    bool constructed;  // a media file was made (and logged its life)
  } rows[] = {
      {"a WAVE file", wave, true, true},
      {"a WAVE file by another extension", Write("good.mp4", waveBytes), false, false},
      {"a WAVE extension over no WAVE header", Write("bad.wav", std::string(300, 'x')), false, false},
      {"a WAVE header whose stream cannot be read", Write("twelve.wav", [&] {
         std::string b = waveBytes;
         // Byte 34 is the low byte of the bits per sample in a header with a 16-byte fmt chunk, so
         // 16 bits become 12. The header still passes, a media file is constructed, and only its
         // stream is refused.
         b[34] = 12;
         return b;
       }()), false, true},
      {"an MP3 extension over noise", Write("bad.mp3", std::string(3000, '\x5a')), false, true},
      {"an MP2 extension over a WAVE file", Write("wave.mp2", waveBytes), false, true},
  };
  for (const auto& row : rows) {
    // The counts are shared with the file object, so closed can still be read after that object is
    // gone.
    auto counts = std::make_shared<kind_test::ReadCounts>();
    std::unique_ptr<fs::IFile> file = kind_test::OpenCounting(row.path, counts);
    std::shared_ptr<media::IMediaFile> media = Open(row.path, file);
    // A marker of its own: Flush waits for its first appearance.
    ASSERT_TRUE(capture_.Flush(L"-- after " + cmn::Utf8ToWide(row.name) + L" --"));
    // Each row has a path of its own, and the closing quote ends the match, so lines of earlier
    // rows are not counted here.
    const std::wstring constructed = L"MediaFile: constructed: \"" + cmn::Utf8ToWide(row.path) + L"\"";
    EXPECT_EQ(capture_.Count(constructed), row.constructed ? 1u : 0u) << row.name;
    EXPECT_EQ(media != nullptr, row.opens) << row.name;
    if (row.opens) {
      EXPECT_EQ(file, nullptr) << row.name << ": the media file owns it";
      media.reset();
      EXPECT_TRUE(counts->closed) << row.name << ": closed with the media file";
      continue;
    }
    ASSERT_NE(file, nullptr) << row.name << ": still the caller's";
    EXPECT_FALSE(counts->closed) << row.name;
    // Still open and readable from the start.
    char first[4] = {};
    uint32_t got = 0;
    // A probe may have moved the read position, so it goes back to 0 before four bytes are asked
    // for.
    ASSERT_TRUE(file->Seek(0, fs::kSeekBegin));
    ASSERT_TRUE(file->Read(first, 4, &got)) << row.name;
    EXPECT_EQ(got, 4u) << row.name;
  }
  std::unique_ptr<fs::IFile> none;
  EXPECT_EQ(Open(wave, none), nullptr) << "no file object";
}

// Through the factory: each file opens by its extension, hands out every
// sample in time order as 16-bit PCM, and positions at a frame in the middle
// with its pre-roll cut away.
TEST_F(FactoryTest, FilesOpenByExtensionReadInOrderAndPosition) {
  MEDIA_TEST_REQUIRE_TOOL("sox");
  MEDIA_TEST_REQUIRE_TOOL("lame");
  MEDIA_TEST_REQUIRE_TOOL("twolame");
  // gtest's ASSERT macros return void, so this lambda, which returns a path, has to use
  // EXPECT_TRUE.
  auto sine = [&](const std::string& name, uint32_t channels, const std::string& options) {
    EXPECT_TRUE(media_test::MakeSine(folder_.Path(name), 44100, channels, 1.0, options));
    return folder_.Path(name);
  };
  const std::string cbr = kind_test::Lame(folder_, "cbr", 44100, 2, 2.0, "-b 128");
  const std::string vbr = kind_test::Lame(folder_, "vbr", 44100, 2, 2.0, "-V 4");
  // lame's -t leaves out the information frame, so here the first frame after the junk is an audio
  // frame.
  const std::string mono = kind_test::Lame(folder_, "mono", 22050, 1, 2.0, "-b 32 -t");
  const std::string mp2 = kind_test::TwoLame(folder_, "l2", 2.0);
  const struct {
    const char* name;
    std::string path;
    AudioCodecType type;
  } rows[] = {
      {"16-bit WAVE", sine("s16.WAV", 2, "-b 16"), AudioCodecType::PCM16Fixed},
      {"24-bit WAVE", sine("s24.wav", 2, "-b 24"), AudioCodecType::PCM24Fixed},
      {"float WAVE", sine("f32.Wav", 1, "-e floating-point -b 32"), AudioCodecType::PCM32Float},
      {"extensible WAVE", sine("x6.wav", 6, "-b 16"), AudioCodecType::PCM16Fixed},
      {"CBR MP3 with an information frame", Write("cbr.mp3", cbr), AudioCodecType::MP3},
      {"VBR MP3", Write("vbr.MP3", vbr), AudioCodecType::MP3},
      {"mono MP3 after junk and tags",
       Write("mono.mp3", kind_test::Id3v2(100) + kind_test::Id3v2(7) + std::string(999, '\x01') + mono +
                             kind_test::Ape(false) + kind_test::Lyrics3() + kind_test::Id3v1()),
       AudioCodecType::MP3},
      {"MP2", Write("l2.mp2", kind_test::Id3v2(40) + mp2 + kind_test::Id3v1()), AudioCodecType::MP2},
  };
  for (const auto& row : rows) {
    std::unique_ptr<fs::IFile> fileObject = kind_test::OpenFile(row.path);
    std::shared_ptr<media::IMediaFile> file = Open(row.path, fileObject);
    ASSERT_NE(file, nullptr) << row.name;
    const auto origin = file->GetAudioStreamFormat(0);
    ASSERT_NE(origin, nullptr) << row.name;
    EXPECT_EQ(origin->GetCodecType(), row.type) << row.name;
    const uint32_t rate = origin->GetSampleFreq(), channels = origin->GetNumChans();
    const int64_t length = file->GetAudioStreamLength(0).GetCount();
    EXPECT_GE(length, rate) << row.name;

    // Rate and channels stay those of the file and only the sample form changes, so output frames
    // can be compared one to one with the stream's length.
    auto pcm = std::make_shared<media::AudioFormat>(AudioCodecType::PCM16Fixed, rate, channels);
    ASSERT_TRUE(file->SetupAudioStream(0, pcm, L"a")) << row.name;
    media::MediaStreamDescPtr id;
    media::MakeNamedStreamDesc(id, L"a");
    // Decoded blocks of 576 frames (the samples of a Layer III frame at 22.05
    // kHz, half of those at 44.1 and 48 kHz), so that the last frame comes
    // out: the decoder hands out whole blocks only.
    if (origin->IsCompressed()) file->SetBufferLength(576, id);
    int64_t next = 0;
    // An empty buffer marks the end. Each timestamp must equal the sum of the sample counts before
    // it, so a gap, an overlap or a block out of order stops the test at once.
    for (media::MediaBuffer b = file->GetMediaData(); !b.IsEmpty(); b = file->GetMediaData()) {
      ASSERT_TRUE(b.audio) << row.name;
      ASSERT_EQ(b.audio->GetTimestamp().GetCount(), next) << row.name;
      EXPECT_EQ(b.audio->GetFormat()->GetCodecType(), AudioCodecType::PCM16Fixed);
      next += int64_t(b.audio->GetSampleCount());
    }
    EXPECT_EQ(next, length) << row.name << ": every sample";
    EXPECT_DOUBLE_EQ(file->GetPosition(), double(length) / rate) << row.name;

    // The 77 keeps the target off a block boundary. With 44100 frames it is 22050 + 77 = 22127,
    // which lies 239 frames into a block of 576, so a decoded block has to be cut there.
    const int64_t target = length / 2 + 77;
    ASSERT_TRUE(file->SetAudioPosition(SampleCounter(target, rate))) << row.name;
    media::MediaBuffer first = file->GetMediaData();
    ASSERT_TRUE(first.audio) << row.name;
    EXPECT_EQ(first.audio->GetTimestamp().GetCount(), target) << row.name;
    // The stream position is the end of what was handed out, not the start of the last buffer.
    EXPECT_EQ(file->GetAudioStreamPosition(0).GetCount(), target + int64_t(first.audio->GetSampleCount()));
  }
}

TEST_F(FactoryTest, LogLinesOfAFileOpenedThroughTheFactory) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string path = Write("log.mp3", kind_test::Lame(folder_, "log", 44100, 2, 1.0, "-b 128"));
  const std::wstring quoted = L"\"" + cmn::Utf8ToWide(path) + L"\"";
  {
    // The inner scope destroys the media file before the log is flushed; otherwise the destructed
    // line counted below would not be there yet.
    std::unique_ptr<fs::IFile> fileObject = kind_test::OpenFile(path);
    std::shared_ptr<media::IMediaFile> file = Open(path, fileObject);
    ASSERT_NE(file, nullptr);
    // 16 kHz mono from 44.1 kHz stereo needs both resampling and mixing. Positions are then
    // counted at the streaming rate: 4000 / 16000 is 0.25 s, which is frame 11025 of the source,
    // and the first buffer still carries 4000.
    ASSERT_TRUE(file->SetupAudioStream(0, std::make_shared<media::AudioFormat>(AudioCodecType::PCM16Fixed, 16000, 1),
                                       L"s"));
    ASSERT_TRUE(file->SetAudioPosition(SampleCounter(4000, 16000)));
    media::MediaBuffer first = file->GetMediaData();
    ASSERT_TRUE(first.audio);
    EXPECT_EQ(first.audio->GetTimestamp().GetCount(), 4000);
  }
  ASSERT_TRUE(capture_.HasLog());
  ASSERT_TRUE(capture_.Flush(L"-- done --"));
  EXPECT_EQ(capture_.Count(L"MediaFile: constructed: " + quoted), 1u);
  EXPECT_EQ(capture_.Count(L"MediaFile: Audio[0]: origin format: "), 1u);
  EXPECT_EQ(capture_.Count(L"MediaFile: Opened OK"), 1u);
  EXPECT_EQ(capture_.Count(L"MediaFile: Audio[0]: streaming format: "), 1u);
  EXPECT_EQ(capture_.Count(L"MediaFile: Audio[0]: source format: "), 1u);
  EXPECT_EQ(capture_.Count(L"MediaFile: setup audio#0 streaming OK; id=\"s\": " + quoted), 1u);
  EXPECT_EQ(capture_.Count(L"MediaFile: Set position by audiopos to 0.250000 seconds OK : " + quoted), 1u);
  EXPECT_EQ(capture_.Count(L"MediaFile: destructed: " + quoted), 1u);
}

}  // namespace
