// The recorder on a real background worker with a clock the test sets: block
// sizes, dated folders and names, cuts by period and day, old-day removal,
// format conversion, MP3 files that lame decodes and that are cut between
// frames, and the refusal texts.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../codecs/CodecTestSignals.h"
#include "../support/MediaTestFiles.h"
#include "../support/MpegTestDecode.h"
#include "brain/BackgroundWorker.h"
#include "core/MyThread.h"
#include "media/AudioBuffer.h"
#include "media/MpegCodecParameters.h"
#include "media/loggers/AudioLogger.h"
#include "media/loggers/FileWriter.h"

namespace {

using media::AudioCodecType;
using media::AudioFormat;

// A clock the test moves by hand.
class TestClock {
 public:
  // Tests that never call Set rely on this start time: their files are named 10-03-00 and lie in
  // the folder 2024-05-14.
  TestClock() { Set(2024, 5, 14, 10, 3, 0); }
  void Set(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
    // The lock lets the test thread move the clock while another thread reads it, so a reader gets
    // either the old time or the new one and no mix of fields.
    std::lock_guard<std::mutex> lock(mutex_);
    // Starting from a fresh value drops whatever the previous time held in fields that Set does
    // not fill, such as the milliseconds.
    now_ = UnpackedValue();
    now_.year = year;
    now_.month = month;
    now_.day = day;
    now_.hour = hour;
    now_.minute = minute;
    now_.second = second;
  }
  // The returned function keeps a pointer to this clock, so the clock must outlive the recorder
  // that holds the function. The bool argument is ignored: both values give the same time.
  media::AudioLogger::Clock Function() {
    return [this](bool) {
      std::lock_guard<std::mutex> lock(mutex_);
      return now_;
    };
  }

 private:
  std::mutex mutex_;
  UnpackedValue now_;
};

// Gives each test its own temporary folder, clock, running worker and recorder that is not yet
// initialised. A test calls Init, Start, Log and Stop itself and then looks at the files on disk.
class AudioLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    worker_ = std::make_shared<os::BackgroundWorker>(L"RecorderTest");
    worker_->Start(2, os::kThreadPriorityNormal, 0);
    recorder_ = media::AudioLogger::Create(worker_, clock_.Function());
  }
  // The recorder goes first, while the worker it was given still runs. In the other order it would
  // be destroyed on top of a stopped worker.
  void TearDown() override {
    recorder_.reset();
    worker_->Stop();
  }

  // Only format and folder are set; the rest keeps its defaults, and a test changes the fields it
  // is about. The folder "rec" is not created here, so the recorder has to make it.
  media::AudioLoggerSettings Settings(const AudioFormat& format) {
    media::AudioLoggerSettings s;
    s.format = format;
    s.folder = folder_.WPath("rec");
    return s;
  }
  // GetBlockSize and WaitForFileJobs are reached through the concrete class. The cast is unchecked
  // and holds because SetUp takes recorder_ from AudioLogger::Create.
  media::AudioLogger& Recorder() { return static_cast<media::AudioLogger&>(*recorder_); }
  // Needed before looking at the folder while a recording goes on, because files are written by
  // jobs on the worker and not inside Log.
  void Wait() { Recorder().WaitForFileJobs(); }

  // A buffer of `frames` frames of `format`, every byte `fill`.
  static media::AudioBufferPtr Buffer(const AudioFormat& format, uint64_t frames, uint8_t fill = 0x11) {
    media::AudioBufferPtr buffer = media::AudioBuffer::CreateForFormatSized(format, frames);
    std::memset(buffer->GetData(), fill, buffer->GetDataSize());
    return buffer;
  }

  // Lists one level only. A folder that does not exist gives an empty set, since the error goes
  // into ec instead of being thrown, so an empty result does not tell a missing folder from an
  // empty one. The set makes the comparison independent of the order in which the directory is
  // read.
  std::set<std::string> Entries(const std::string& relative) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path(relative), ec))
      names.insert(entry.path().filename().string());
    return names;
  }

  // Members are destroyed in reverse order, so even without TearDown the recorder would go before
  // the worker, the clock its function points to and the folder it writes in.
  media_test::TempFolder folder_;
  TestClock clock_;
  std::shared_ptr<os::BackgroundWorker> worker_;
  std::unique_ptr<media::IAudioLogger> recorder_;
};

// One frame is 4 bytes, so 100 ms are 4800 frames or 19200 bytes, the block size most tests below
// count in.
const AudioFormat kStereo16(AudioCodecType::PCM16Fixed, 48000, 2);

TEST_F(AudioLoggerTest, BlocksOf100MsOpenTheFirstFileWhenFull) {
  ASSERT_TRUE(recorder_->Init(Settings(kStereo16)).IsOk());
  EXPECT_EQ(Recorder().GetBlockSize(), 19200u);
  ASSERT_TRUE(recorder_->Start().IsOk());
  // 4799 frames are 19196 bytes, one frame short of a block. The single frame logged after the
  // check completes it.
  ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 4799)).IsOk());
  // Without this wait the folder could look empty merely because a file job had not run yet.
  Wait();
  EXPECT_TRUE(Entries("rec").empty()) << "no file before the first block is full";
  ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 1)).IsOk());
  Wait();
  EXPECT_EQ(Entries("rec"), std::set<std::string>({"2024-05-14"}));
  EXPECT_EQ(Entries("rec/2024-05-14"), std::set<std::string>({"10-03-00.wav"}));
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  const std::string bytes = media_test::ReadBytes(folder_.Path("rec/2024-05-14/10-03-00.wav"));
  // In the plain 44-byte WAVE header the four bytes at offset 40 hold the length of the sample
  // data, so this checks that the header was completed and not only that the bytes arrived.
  EXPECT_EQ(media_test::LittleU32(bytes, 40), 19200u);
  EXPECT_EQ(bytes.size(), 44u + 19200);
}

// The first file opens at 10:03:07, still takes the block of 10:04:59 and ends at 10:05:00, less
// than two minutes after it began. The cut thus follows the clock's own period boundaries and not
// the age of the file.
TEST_F(AudioLoggerTest, FilesAreCutByPeriodAndNamedByTheHandOverTime) {
  ASSERT_TRUE(recorder_->Init(Settings(kStereo16)).IsOk());
  ASSERT_TRUE(recorder_->Start().IsOk());
  clock_.Set(2024, 5, 14, 10, 3, 7);
  ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 4800)).IsOk());
  clock_.Set(2024, 5, 14, 10, 4, 59);
  ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 4800)).IsOk());
  clock_.Set(2024, 5, 14, 10, 5, 0);
  ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 4800)).IsOk());
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  EXPECT_EQ(Entries("rec/2024-05-14"), std::set<std::string>({"10-03-07.wav", "10-05-00.wav"}));
  // 38400 bytes are the two blocks handed over before 10:05; the third block alone makes up the
  // next file.
  EXPECT_EQ(media_test::LittleU32(media_test::ReadBytes(folder_.Path("rec/2024-05-14/10-03-07.wav")), 40), 38400u);
  EXPECT_EQ(media_test::LittleU32(media_test::ReadBytes(folder_.Path("rec/2024-05-14/10-05-00.wav")), 40), 19200u);
}

TEST_F(AudioLoggerTest, MidnightOpensTheNewDayAndRemovesOnlyOldRecordings) {
  // Old days: one with only recordings, one with a file of someone else's,
  // and folders that are no days.
  folder_.MakeFolder("rec/2024-05-12");
  // The three names cover a plain recording, one with a number suffix and one with another
  // extension than this recorder writes. All three have to go for the day folder to be removed.
  folder_.WriteFile("rec/2024-05-12/09-00-00.wav", "x");
  folder_.WriteFile("rec/2024-05-12/09-00-00-1.wav", "x");
  folder_.WriteFile("rec/2024-05-12/11-30-00.mp3", "x");
  folder_.MakeFolder("rec/2024-05-11");
  folder_.WriteFile("rec/2024-05-11/09-00-00.wav", "x");
  folder_.WriteFile("rec/2024-05-11/notes.txt", "keep");
  folder_.MakeFolder("rec/notes");
  folder_.MakeFolder("rec/0001-01-01");
  folder_.MakeFolder("rec/1969-12-31");

  media::AudioLoggerSettings settings = Settings(kStereo16);
  // One kept day means that yesterday stays: on the 13th the folder of the 12th is kept, on the
  // 14th it goes and that of the 13th is kept.
  settings.keepDays = 1;
  ASSERT_TRUE(recorder_->Init(settings).IsOk());
  ASSERT_TRUE(recorder_->Start().IsOk());
  // The clock goes back a day after Start. Had Start removed old days by the 14th, the 12th would
  // already be gone, so the check below also shows that the time of the block decides.
  clock_.Set(2024, 5, 13, 23, 59, 59);
  ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 4800)).IsOk());
  Wait();
  // On the 13th, the 12th is yesterday and stays; the 11th goes but keeps
  // the file that is no recording, and so itself.
  EXPECT_EQ(Entries("rec/2024-05-12").size(), 3u);
  EXPECT_EQ(Entries("rec/2024-05-11"), std::set<std::string>({"notes.txt"}));
  clock_.Set(2024, 5, 14, 0, 0, 0);
  ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 4800)).IsOk());
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  // Waits for file jobs that may remain after Stop, so that the listing shows the folder after the
  // removal for the new day.
  Wait();
  // Of the old folders only 2024-05-12 is gone. The folders 0001-01-01 and 1969-12-31 look like
  // days before the limit, yet they have to stay.
  EXPECT_EQ(Entries("rec"), std::set<std::string>({"2024-05-11", "2024-05-13", "2024-05-14", "notes", "0001-01-01",
                                                   "1969-12-31"}));
  EXPECT_EQ(Entries("rec/2024-05-13"), std::set<std::string>({"23-59-59.wav"}));
  EXPECT_EQ(Entries("rec/2024-05-14"), std::set<std::string>({"00-00-00.wav"}));
}

// The clock stands still, so three recordings want the same name. The first keeps it and the later
// ones get -1 and -2; nothing is overwritten or appended to.
TEST_F(AudioLoggerTest, ASecondFileInOneSecondGetsASuffix) {
  ASSERT_TRUE(recorder_->Init(Settings(kStereo16)).IsOk());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(recorder_->Start().IsOk());
    // Each round fills its samples with its own number, 1 to 3, so the first byte after the header
    // tells which round wrote a file.
    ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 4800, uint8_t(round + 1))).IsOk());
    ASSERT_TRUE(recorder_->Stop(true).IsOk());
  }
  EXPECT_EQ(Entries("rec/2024-05-14"), std::set<std::string>({"10-03-00.wav", "10-03-00-1.wav", "10-03-00-2.wav"}));
  EXPECT_EQ(media_test::ReadBytes(folder_.Path("rec/2024-05-14/10-03-00.wav")).substr(44, 1), "\1");
  EXPECT_EQ(media_test::ReadBytes(folder_.Path("rec/2024-05-14/10-03-00-2.wav")).substr(44, 1), "\3");
}

// 7200 frames are one full block of 19200 bytes and half a block of 9600, together the 28800 bytes
// expected. A Stop that dropped the unfilled block would leave 19200.
TEST_F(AudioLoggerTest, StopWritesThePartlyFilledBlock) {
  ASSERT_TRUE(recorder_->Init(Settings(kStereo16)).IsOk());
  ASSERT_TRUE(recorder_->Start().IsOk());
  ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 7200)).IsOk());  // 150 ms
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  EXPECT_EQ(media_test::LittleU32(media_test::ReadBytes(folder_.Path("rec/2024-05-14/10-03-00.wav")), 40), 28800u);
}

// Two float mono buffers of different length go into a 16-bit stereo file: 480 + 240 = 720 frames
// of 4 bytes, with no gap or overlap where the buffers meet.
TEST_F(AudioLoggerTest, OtherFormatsAreConvertedFrameByFrame) {
  const AudioFormat floatMono(AudioCodecType::PCM32Float, 48000, 1);
  ASSERT_TRUE(recorder_->Init(Settings(kStereo16)).IsOk());
  ASSERT_TRUE(recorder_->Start().IsOk());
  media::AudioBufferPtr a = media::AudioBuffer::CreateForFormatSized(floatMono, 480);
  media::AudioBufferPtr b = media::AudioBuffer::CreateForFormatSized(floatMono, 240);
  for (uint64_t i = 0; i < 480; ++i) reinterpret_cast<float*>(a->GetData())[i] = 0.5f;
  for (uint64_t i = 0; i < 240; ++i) reinterpret_cast<float*>(b->GetData())[i] = -0.25f;
  ASSERT_TRUE(recorder_->Log(a).IsOk());
  ASSERT_TRUE(recorder_->Log(b).IsOk());
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  const std::string bytes = media_test::ReadBytes(folder_.Path("rec/2024-05-14/10-03-00.wav"));
  ASSERT_EQ(media_test::LittleU32(bytes, 40), 720u * 4);
  // Reads one little-endian 16-bit sample behind the 44-byte header; frame 480 of channel 0 is at
  // 44 + 480 * 4 = 1964. The casts to uint8_t keep a signed char from spreading its sign bit over
  // the high byte, and the cast to int16_t restores the sign of the sample.
  auto sample = [&](size_t frame, int channel) {
    const size_t at = 44 + frame * 4 + size_t(channel) * 2;
    return int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
  };
  // 0.5 is 16384 when scaled by 32768 and 16383.5 when scaled by 32767; the tolerance of 1 accepts
  // both.
  EXPECT_NEAR(sample(0, 0), 16384, 1);
  EXPECT_EQ(sample(0, 1), 0) << "a channel the source lacks is silent";
  // Frames 479 and 480 are the last of the first buffer and the first of the second, where a lost
  // or doubled frame would show.
  EXPECT_NEAR(sample(479, 0), 16384, 1);
  EXPECT_NEAR(sample(480, 0), -8192, 1);
  EXPECT_NEAR(sample(719, 0), -8192, 1);
}

TEST_F(AudioLoggerTest, TenChannelsAreRecordedAsEight) {
  const AudioFormat ten(AudioCodecType::PCM16Fixed, 16000, 10);
  ASSERT_TRUE(recorder_->Init(Settings(ten)).IsOk());
  // 100 ms of 2-byte samples in 8 channels at 16 frames per ms: 25600 bytes. The block is sized
  // for the eight recorded channels and not for the ten of the source.
  EXPECT_EQ(Recorder().GetBlockSize(), 100u * 2 * 8 * 16);
  ASSERT_TRUE(recorder_->Start().IsOk());
  media::AudioBufferPtr buffer = media::AudioBuffer::CreateForFormatSized(ten, 1600);
  // Each channel holds its own number times 100, so a sample in the file tells which source
  // channel it came from.
  auto* samples = reinterpret_cast<int16_t*>(buffer->GetData());
  for (uint64_t f = 0; f < 1600; ++f)
    for (int c = 0; c < 10; ++c) samples[f * 10 + c] = int16_t(c * 100);
  ASSERT_TRUE(recorder_->Log(buffer).IsOk());
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  const std::string path = folder_.Path("rec/2024-05-14/10-03-00.wav");
  uint32_t channels = 0;
  const std::vector<float> pcm = media_test::ReadWaveFloats(path, &channels);
  EXPECT_EQ(channels, 8u);
  ASSERT_EQ(pcm.size(), 1600u * 8);
  // Channel 7 of the first frame has to be 700. Channel 3 of the last frame, checked next, would
  // be wrong if frames were still stepped by ten channels.
  EXPECT_NEAR(pcm[7] * 32768, 700, 0.5);
  EXPECT_NEAR(pcm[8 * 1599 + 3] * 32768, 300, 0.5);
}

// A default AudioFormat selects raw recording: bytes are logged by pointer and size, and the file
// has no header, only those bytes.
TEST_F(AudioLoggerTest, RawRecordingsWithPrefixNames) {
  media::AudioLoggerSettings settings = Settings(AudioFormat());
  settings.blockLength = 1000;
  settings.rawExtension = L".pcm";
  // With prefix names the date moves into the file name and the file lies directly in the
  // recording folder, without a day folder.
  settings.prefixNames = true;
  settings.namePrefix = L"cap";
  ASSERT_TRUE(recorder_->Init(settings).IsOk());
  ASSERT_TRUE(recorder_->Start().IsOk());
  // 2500 bytes are no multiple of the block length of 1000, so the file is complete only if the
  // rest of 500 is written at Stop.
  std::vector<uint8_t> bytes(2500, 0x42);
  ASSERT_TRUE(recorder_->Log(bytes.data(), bytes.size()).IsOk());
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  EXPECT_EQ(Entries("rec"), std::set<std::string>({"cap_2024-05-14_10-03-00.pcm"}));
  EXPECT_EQ(media_test::ReadBytes(folder_.Path("rec/cap_2024-05-14_10-03-00.pcm")), std::string(2500, 0x42));
}

TEST_F(AudioLoggerTest, Mp3RecordingsDecodeWithLame) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  auto pars = std::make_shared<media::Mp3AudioCodecParameters>();
  pars->bitrate = 128;
  const AudioFormat mp3(AudioCodecType::MP3, 48000, 2, pars);
  ASSERT_TRUE(recorder_->Init(Settings(mp3)).IsOk());
  // For MP3 the block is counted in the samples that go into the encoder, 4800 frames of two
  // 4-byte floats, and not in encoded bytes.
  EXPECT_EQ(Recorder().GetBlockSize(), 4800u * 8) << "100 ms of stereo float";
  ASSERT_TRUE(recorder_->Start().IsOk());
  const AudioFormat source(AudioCodecType::PCM16Fixed, 48000, 2);
  const std::vector<float> sine = codec_test::Sine(1000, 0.5, 48000, 2, 96000);
  // Two seconds go in as 100 buffers of 20 ms, so five calls of Log fill one block.
  for (uint64_t at = 0; at < 96000; at += 960) {
    media::AudioBufferPtr buffer = media::AudioBuffer::CreateForFormatSized(source, 960);
    auto* s = reinterpret_cast<int16_t*>(buffer->GetData());
    for (uint64_t i = 0; i < 960 * 2; ++i) s[i] = int16_t(std::lrint(sine[at * 2 + i] * 32767));
    ASSERT_TRUE(recorder_->Log(buffer).IsOk());
  }
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  const std::string path = folder_.Path("rec/2024-05-14/10-03-00.mp3");
  ASSERT_TRUE(media_test::Run("lame --quiet --decode " + media_test::Quote(path) + " " +
                              media_test::Quote(folder_.Path("back.wav"))));
  uint32_t channels = 0, rate = 0;
  std::vector<float> pcm = media_test::ReadWaveFloats(folder_.Path("back.wav"), &channels, &rate);
  ASSERT_EQ(channels, 2u);
  ASSERT_EQ(rate, 48000u);
  EXPECT_GE(pcm.size() / 2, 96000u) << "the stream's tail was flushed at Stop";
  // Keeps 90000 frames, so the end of the signal and the padding after it do not enter the
  // measurements. The measurements skip the first 3000 frames for the same reason, as the codec's
  // delay lies there.
  pcm.resize(90000 * 2);
  EXPECT_NEAR(codec_test::ZeroCrossingHz(pcm, 2, 0, 3000, 48000), 1000.0, 2.0);
  // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The frequency is measured on
  // channel 0 and the level on channel 1, so both channels are looked at.
  EXPECT_NEAR(codec_test::Rms(pcm, 2, 1, 3000), 0.5 / std::sqrt(2.0), 0.05);
}

TEST_F(AudioLoggerTest, LongMp3BlocksAreNotLost) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  auto pars = std::make_shared<media::Mp3AudioCodecParameters>();
  pars->bitrate = 320;
  media::AudioLoggerSettings settings = Settings(AudioFormat(AudioCodecType::MP3, 48000, 2, pars));
  settings.blockLength = 3000;  // 120 kB of MP3 a block, far beyond 16 kB
  ASSERT_TRUE(recorder_->Init(settings).IsOk());
  ASSERT_TRUE(recorder_->Start().IsOk());
  const AudioFormat source(AudioCodecType::PCM32Float, 48000, 2);
  // 144000 frames are 3 s, exactly one block, so the whole recording reaches the encoder as one
  // piece.
  media::AudioBufferPtr buffer = media::AudioBuffer::CreateForFormatSized(source, 144000);
  const std::vector<float> sine = codec_test::Sine(1000, 0.5, 48000, 2, 144000);
  std::memcpy(buffer->GetData(), sine.data(), sine.size() * 4);
  ASSERT_TRUE(recorder_->Log(buffer).IsOk());
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  const std::string path = folder_.Path("rec/2024-05-14/10-03-00.mp3");
  // 320 kbit/s over 3 s are about 120000 bytes. The limit leaves some slack and is still far above
  // 16 kB.
  EXPECT_GT(media_test::ReadBytes(path).size(), 100000u);
  ASSERT_TRUE(media_test::Run("lame --quiet --decode " + media_test::Quote(path) + " " +
                              media_test::Quote(folder_.Path("long.wav"))));
  EXPECT_GE(media_test::ReadWaveFloats(folder_.Path("long.wav")).size() / 2, 144000u);
}

// RMS of channel 0 over `frames` frames of interleaved stereo from `first`.
double WindowRms(const std::vector<float>& stereo, uint64_t first, uint64_t frames) {
  double sum = 0;
  // Takes the left sample of each pair. The caller must make sure that the vector holds first +
  // frames frames, as nothing is checked here.
  for (uint64_t f = first; f < first + frames; ++f) sum += double(stereo[2 * f]) * stereo[2 * f];
  return std::sqrt(sum / double(frames));
}

TEST_F(AudioLoggerTest, Mp3FilesAreCutBetweenFramesAndDecodeOnTheirOwn) {
  auto pars = std::make_shared<media::Mp3AudioCodecParameters>();
  pars->bitrate = 128;
  media::AudioLoggerSettings settings = Settings(AudioFormat(AudioCodecType::MP3, 48000, 2, pars));
  settings.fileMinutes = 1;
  ASSERT_TRUE(recorder_->Init(settings).IsOk());
  ASSERT_TRUE(recorder_->Start().IsOk());
  // 6 s of a 1 kHz sine; the clock moves on a minute after 3 s.
  constexpr uint64_t kHalf = 3 * 48000;
  const AudioFormat source(AudioCodecType::PCM32Float, 48000, 2);
  const std::vector<float> sine = codec_test::Sine(1000, 0.5, 48000, 2, 2 * kHalf);
  for (uint64_t at = 0; at < 2 * kHalf; at += 960) {
    // 144000 is a multiple of the 960-frame step, so this is hit exactly once, before the 151st
    // buffer. It is also 30 blocks of 4800, so no block has samples from both sides of the minute.
    if (at == kHalf) clock_.Set(2024, 5, 14, 10, 4, 0);
    media::AudioBufferPtr buffer = media::AudioBuffer::CreateForFormatSized(source, 960);
    std::memcpy(buffer->GetData(), sine.data() + at * 2, 960 * 2 * sizeof(float));
    ASSERT_TRUE(recorder_->Log(buffer).IsOk());
  }
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  ASSERT_EQ(Entries("rec/2024-05-14"), std::set<std::string>({"10-03-00.mp3", "10-04-00.mp3"}));
  const std::string first = media_test::ReadBytes(folder_.Path("rec/2024-05-14/10-03-00.mp3"));
  const std::string second = media_test::ReadBytes(folder_.Path("rec/2024-05-14/10-04-00.mp3"));

  // Each file is whole frames from its first byte to its last, and its
  // first frame takes nothing from a bit reservoir before the file.
  for (const std::string* file : {&first, &second}) {
    SCOPED_TRACE(file == &first ? "first file" : "second file");
    // This assertion comes before the reservoir check because that one needs a readable first
    // frame.
    ASSERT_GT(media_test::WholeFrames(*file), 0) << "a file that starts or ends inside a frame";
    EXPECT_EQ(media_test::FirstMainDataBegin(*file), 0);
  }
  // Joined, the files are the whole recording without a gap: the sine at
  // full level in every frame from the codec's delay (576 + 529 frames) on.
  const std::vector<float> joined = media_test::DecodeAll(first + second);
  ASSERT_GE(joined.size() / 2, 2 * kHalf + 1105);
  // Starts at the first frame boundary after the delay of 1105. A window of 1152 holds 24 whole
  // periods of 48 samples, so its RMS is about 0.354 wherever the sine starts, and one silent or
  // damaged frame at the cut would fail.
  for (uint64_t at = 1152; at + 1152 <= 2 * kHalf; at += 1152)
    ASSERT_NEAR(WindowRms(joined, at, 1152), 0.5 / std::sqrt(2.0), 0.02) << "at frame " << at;
  EXPECT_NEAR(codec_test::ZeroCrossingHz(joined, 2, 0, 1152, 48000), 1000.0, 1.0);
  // What the stream adds to the recording: the encoder's delay at its start
  // and the padding of its last frame at its end.
  const uint64_t added = joined.size() / 2 - 2 * kHalf;
  EXPECT_LE(added, 2u * 1152);

  // Decoded on its own, every frame of each file decodes, each file gives
  // its 3 s within one frame (the last one with the stream's additions), and
  // the second one starts with sound, not with a frame of silence.
  const std::vector<float> firstPcm = media_test::DecodeAll(first);
  const std::vector<float> secondPcm = media_test::DecodeAll(second);
  EXPECT_EQ(firstPcm.size() / 2, uint64_t(media_test::WholeFrames(first)) * 1152);
  EXPECT_EQ(secondPcm.size() / 2, uint64_t(media_test::WholeFrames(second)) * 1152);
  // Decoding the files apart must give as many samples as decoding them joined, so no frame
  // depends on the other file in order to decode at all.
  EXPECT_EQ(firstPcm.size() + secondPcm.size(), joined.size());
  EXPECT_NEAR(double(firstPcm.size() / 2), double(kHalf), 1152.0);
  EXPECT_NEAR(double(secondPcm.size() / 2), double(kHalf + added), 1152.0);
  ASSERT_GE(secondPcm.size() / 2, 1152u);
  // The limit lies below the full level of 0.354 because a decoder that starts here has no
  // previous frame to overlap with, which can weaken the first one. Silence would be near 0.
  EXPECT_GT(WindowRms(secondPcm, 0, 1152), 0.2) << "the second file starts silent";
}

TEST_F(AudioLoggerTest, RefusalTexts) {
  // Success becomes the text "OK", so a call that is accepted by mistake fails the comparison with
  // both texts shown.
  auto text = [](const ErrInfo& ei) { return ei.IsOk() ? std::wstring(L"OK") : ei.GetText(); };
  media::AudioLoggerSettings settings = Settings(kStereo16);
  EXPECT_EQ(text(recorder_->Log(Buffer(kStereo16, 10))),
            L"Cannot log: method with audiobuffer cannot be used for raw data or Init() wasn't invoked");
  EXPECT_EQ(text(recorder_->Start()), L"Cannot start: not initialized");

  struct Row {
    const char* name;
    media::AudioLoggerSettings settings;
    const wchar_t* text;
  };
  // Copies the valid settings and changes one thing, so each row can be refused only for the
  // reason it names.
  auto with = [&](auto change) {
    media::AudioLoggerSettings s = settings;
    change(s);
    return s;
  };
  const Row rows[] = {
      {"no folder", with([](auto& s) { s.folder.clear(); }), L"Cannot init: parent folder is empty"},
      {"invalid format", with([](auto& s) { s.format = AudioFormat(AudioCodecType::PCM16Fixed, 0, 2); }),
       L"Cannot init: invalid file format"},
      {"planar", with([](auto& s) { s.format = AudioFormat(AudioCodecType::PCM16FixedP, 8000, 2); }),
       L"Cannot init: not possible PCM format for RIFF/WAVE"},
      {"MSB first", with([](auto& s) { s.format = AudioFormat(AudioCodecType::PCM32FloatM, 8000, 2); }),
       L"Cannot init: not possible PCM format for RIFF/WAVE"},
      {"Opus", with([](auto& s) { s.format = AudioFormat(AudioCodecType::OPUS, 48000, 2); }),
       L"Cannot init: unimplemented file format"},
      {"raw without block", with([](auto& s) { s.format = AudioFormat(); }),
       L"Cannot init: zero length buffer-accumulator"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(text(recorder_->Init(row.settings)), row.text);
    // A refused Init must leave the recorder uninitialised, which Start shows by its own refusal.
    EXPECT_EQ(text(recorder_->Start()), L"Cannot start: not initialized");
  }

  ASSERT_TRUE(recorder_->Init(settings).IsOk());
  EXPECT_EQ(text(recorder_->Log(Buffer(kStereo16, 10))), L"Cannot log: logger is not started");
  ASSERT_TRUE(recorder_->Start().IsOk());
  EXPECT_EQ(text(recorder_->Init(settings)), L"Cannot init: already started");
  EXPECT_TRUE(recorder_->IsStarted()) << "a refused Init while started changes nothing";
  const uint8_t bytes[4] = {};
  EXPECT_EQ(text(recorder_->Log(bytes, 4)), L"Cannot log: method must be used for raw data");
  EXPECT_EQ(text(recorder_->Log(media::AudioBufferPtr())), L"Cannot log: empty audiobuffer ptr");
  const AudioFormat opus(AudioCodecType::OPUS, 48000, 2);
  EXPECT_EQ(text(recorder_->Log(media::AudioBuffer::CreateForFormatWithBytes(opus, 10))),
            L"Cannot log: audiobuffer with invalid format");
  // CreateForFormat gives a buffer with the right format but no data, so this reaches the size
  // check behind the format check.
  EXPECT_EQ(text(recorder_->Log(media::AudioBuffer::CreateForFormat(kStereo16))), L"Cannot log: data size is 0");
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  // The recorder was started and stopped here, but no data was accepted, so not even an empty file
  // may appear.
  EXPECT_TRUE(Entries("rec").empty()) << "refused calls write nothing";

  media::AudioLoggerSettings raw = Settings(AudioFormat());
  raw.blockLength = 10;
  // The same recorder can be initialised again after Stop, here from a WAVE recording to a raw
  // one. The refusals then turn round: bytes are taken and audio buffers are not.
  ASSERT_TRUE(recorder_->Init(raw).IsOk());
  ASSERT_TRUE(recorder_->Start().IsOk());
  EXPECT_EQ(text(recorder_->Log(nullptr, 4)), L"Cannot log: data pointer is null");
  EXPECT_EQ(text(recorder_->Log(bytes, 0)), L"Cannot log: data size is 0");
  EXPECT_EQ(text(recorder_->Log(Buffer(kStereo16, 10))),
            L"Cannot log: method with audiobuffer cannot be used for raw data or Init() wasn't invoked");
  EXPECT_TRUE(recorder_->Stop(false).IsOk());
  EXPECT_TRUE(recorder_->Stop(false).IsOk()) << "stopping a stopped recorder succeeds";
}

TEST_F(AudioLoggerTest, AFolderThatCannotBeMadeIsLoggedOncePerFile) {
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  ASSERT_TRUE(capture.HasLog());
  // A plain file with the name of the recording folder makes creating that folder fail.
  folder_.WriteFile("blocked", "a file where the folder should be");
  media::AudioLoggerSettings settings = Settings(kStereo16);
  settings.folder = folder_.WPath("blocked");
  ASSERT_TRUE(recorder_->Init(settings).IsOk());
  ASSERT_TRUE(recorder_->Start().IsOk());
  // Log still succeeds for all three blocks: a failure to write is reported in the log and not to
  // the caller.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(recorder_->Log(Buffer(kStereo16, 4800)).IsOk());
  ASSERT_TRUE(recorder_->Stop(true).IsOk());
  ASSERT_TRUE(capture.Flush(L"recorder-test-marker"));
  // Three blocks fail for the same file, but each message may appear only once; otherwise a
  // blocked disk would fill the log with a line for each block.
  EXPECT_EQ(capture.Count(L"AudioLogger: cannot create the day folder"), 1u);
  const std::vector<std::wstring> lines = capture.Matching(L"AudioLogger: cannot write the recording");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(L"blocked/10-03-00.wav"), std::wstring::npos);
}

TEST(AudioLoggerNames, RecordingNamesAndTheCleanUpRule) {
  UnpackedValue t;
  t.year = 2024;
  t.month = 1;
  t.day = 2;
  t.hour = 3;
  t.minute = 4;
  t.second = 5;
  // The milliseconds are set to show that they appear in neither form of the name.
  t.milliseconds = 678;
  EXPECT_EQ(media::RecordingFileName(t, L".wav"), L"03-04-05.wav");
  EXPECT_EQ(media::RecordingPrefixedFileName(L"p", t, L".mp3"), L"p_2024-01-02_03-04-05.mp3");
  struct Row {
    const wchar_t* name;
    bool ours;
  } rows[] = {
      {L"03-04-05.wav", true},   {L"03-04-05-12.wav", true}, {L"03-04-05.mp3", true},  {L"03-04-05.pcm", true},
      {L"03-04-05", false},      {L"03-04-05.txt", false},   {L"3-04-05.wav", false},  {L"03-04-05-.wav", false},
      {L"notes.wav", false},     {L"03-04-05.wav.bak", false},
  };
  // This rule decides which files the removal of old days may delete. The extensions .wav and .mp3
  // count although only .pcm is passed in. The time needs two digits in each part, a suffix needs
  // digits after its dash, and nothing may follow the extension.
  for (const Row& row : rows) EXPECT_EQ(media::IsRecordingFileName(row.name, L".pcm"), row.ours) << row.name;
}

}  // namespace
