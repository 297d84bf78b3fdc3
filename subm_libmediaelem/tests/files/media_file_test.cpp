// The media-file base over a test kind that reads raw 16-bit PCM files in
// blocks: opening, stream queries and their bounds, set-ups (refused ones
// too), buffer lengths, reading in time order across two streams, the
// positioning with pre-roll and its cut, the log lines.

#include <gtest/gtest.h>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../support/MediaTestFiles.h"
#include "core/SharedInstance.h"
#include "fs/implFS.h"
#include "media/files/MediaFile.h"

namespace {

using media::AudioCodecType;
using media::SampleCounter;

// Raw interleaved 16-bit files; stream i has `channels[i]` channels at
// `rates[i]` and lives in a file of its own (the first is the file object
// of the base, the others are opened beside it). Seeks land on 100-frame
// steps; the pre-roll is set by the test.
class RawPcmFile : public media::MediaFile {
 public:
  struct Stream {
    std::wstring path;
    uint32_t rate;
    uint32_t channels;
  };

  // The base is initialised before the members, so streams is read by at(0) before it is moved
  // into streams_. at(0) throws on an empty list: stream 0 must exist, as its file is the base's
  // own.
  RawPcmFile(std::vector<Stream> streams, bool failParse = false)
      : MediaFile(OpenFile(streams.at(0).path), streams.at(0).path, 0), streams_(std::move(streams)),
        failParse_(failParse) {
    positions_.assign(streams_.size(), 0);
    // Stream i is kept at extra_[i - 1], since stream 0 has no entry here.
    for (size_t i = 1; i < streams_.size(); ++i) extra_.push_back(OpenFile(streams_[i].path));
    // Open comes last because it leads to the virtual ParseFile, which needs streams_, extra_ and
    // failParse_ in place; from the base constructor the override would not be reached.
    Open();
  }

  // Static, because the constructor calls it for the base before this object's members exist.
  static std::unique_ptr<fs::IFile> OpenFile(const std::wstring& path) {
    cmn::SharedInstance<fs::implFS> fsys;
    return std::unique_ptr<fs::IFile>(fsys.Get()->Open(path, fs::kOpenRead, 0));
  }

  double preroll = 0.0;
  int reads = 0;

 protected:
  // Adds one stream for each raw file and derives its length from the file size. A forced failure
  // returns before a stream is added, so the stream count stays 0.
  bool ParseFile() override {
    if (failParse_) return false;
    for (size_t i = 0; i < streams_.size(); ++i) {
      uint64_t bytes = 0;
      if (i == 0) {
        bytes = GetFileSize();
      } else if (!extra_[i - 1]->GetSize(&bytes)) {
        return false;
      }
      auto format = std::make_shared<media::AudioFormat>(AudioCodecType::PCM16Fixed, streams_[i].rate,
                                                        streams_[i].channels);
      const int64_t index = AddAudioStream(format);
      if (index < 0) return false;
      // Whole frames only: 4000 bytes of 16-bit stereo give 4000 / (2 x 2) = 1000, and the integer
      // division drops an incomplete frame at the end.
      AudioChannel(uint64_t(index))->OriginLength() =
          SampleCounter(int64_t(bytes / (2 * streams_[i].channels)), streams_[i].rate);
    }
    return true;
  }
  // Resetting the counters is enough, as ReadAudio seeks to them before each read.
  void RewindToData() override { positions_.assign(streams_.size(), 0); }
  bool PrepareAudioStream(uint64_t index, uint32_t) override {
    if (index >= streams_.size()) return false;
    positions_[index] = 0;
    return true;
  }
  // Reads the next block of one stream at its own position and stamps it with its first frame. A
  // null result stands for a stream with nothing to give now: an unknown index, a block still
  // queued, the end, or a failed or short read.
  media::AudioBufferPtr ReadAudio(uint64_t index) override {
    media::_MediaFile_AudioChannel_Impl* channel = AudioChannel(index);
    // Unlike a one-stream kind, it reads while its own stream has nothing
    // queued, so that neither stream starves the other.
    if (channel == nullptr || IsAudioQueued(index)) return media::AudioBufferPtr();
    ++reads;
    const int64_t left = channel->OriginLength().GetCount() - positions_[index];
    if (left <= 0) return media::AudioBufferPtr();
    // The last block is shorter: with 1000 frames and a read length of 300 the blocks are 300,
    // 300, 300 and 100.
    const uint64_t frames = std::min<uint64_t>(uint64_t(left), ReadLengthOf(*channel));
    media::AudioBufferPtr buffer = media::AudioBuffer::CreateSized(channel->GetSourceFormat(), frames);
    const uint32_t frameBytes = 2 * streams_[index].channels;
    uint32_t got = 0;
    bool ok;
    if (index == 0) {
      // Seek and Read of the base share one file position, so the lock holds them together as a
      // pair; the extra files belong to this class and are read without it.
      Lock();
      ok = Seek(positions_[index] * frameBytes, fs::kSeekBegin, nullptr) &&
           Read(buffer->GetData(), uint32_t(frames * frameBytes), &got);
      Unlock();
    } else {
      fs::IFile& file = *extra_[index - 1];
      ok = file.Seek(positions_[index] * frameBytes, fs::kSeekBegin) &&
           file.Read(buffer->GetData(), uint32_t(frames * frameBytes), &got);
    }
    // The position is moved only after a full read, so a failed one leaves it where it was.
    if (!ok || got != frames * frameBytes) return media::AudioBufferPtr();
    buffer->SetTimestamp(positions_[index]);
    positions_[index] += int64_t(frames);
    return buffer;
  }
  // Each stream turns the seconds into frames at its own rate and rounds down to a step of 100, so
  // 357 becomes 300. Landing exactly on the length is allowed, and the next read then finds the
  // end.
  bool SeekSeconds(double seconds) override {
    for (size_t i = 0; i < streams_.size(); ++i) {
      SampleCounter at(0, streams_[i].rate);
      if (!at.SetSeconds(seconds)) return false;
      const int64_t frame = at.GetCount() / 100 * 100;
      if (frame > AudioChannel(i)->OriginLength().GetCount()) return false;
      positions_[i] = frame;
    }
    return true;
  }
  double GetPrerollSeconds(double) override { return preroll; }

 private:
  std::vector<Stream> streams_;
  std::vector<std::unique_ptr<fs::IFile>> extra_;
  // The next frame to read in each stream, counted at that stream's own rate.
  std::vector<int64_t> positions_;
  bool failParse_;
};

// Frame f of channel c holds f x (c + 1) (mod 2^15).
std::wstring WriteRamp(media_test::TempFolder& folder, const std::string& name, uint32_t channels, uint32_t frames) {
  std::string bytes;
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c) {
      // For example, frame 437 holds 437 in channel 0 and 874 in channel 1, so a sample shows
      // whether it came from the right place. The mask keeps the value from turning negative as
      // int16_t.
      const uint16_t v = uint16_t((f * (c + 1)) & 0x7fff);
      bytes.push_back(char(v & 0xff));
      bytes.push_back(char(v >> 8));
    }
  media_test::WriteBytes(folder.Path(name), bytes);
  return cmn::Utf8ToWide(folder.Path(name));
}

// Holds only for interleaved 16-bit buffers, and the indexes are not checked. Frame 2, channel 1
// of a stereo buffer is element 2 x 2 + 1 = 5.
int16_t SampleAt(const media::AudioBuffer& b, uint64_t frame, uint32_t channel) {
  return reinterpret_cast<const int16_t*>(b.GetData())[frame * b.GetChannelCount() + channel];
}

std::shared_ptr<media::AudioFormat> Pcm16(uint32_t rate, uint32_t channels) {
  return std::make_shared<media::AudioFormat>(AudioCodecType::PCM16Fixed, rate, channels);
}

struct MediaFileTest : ::testing::Test {
  MediaFileTest() {
    if (capture.HasLog()) capture.Log()->SetLogStreamState(L"MediaFile", true);
  }
  media_test::TempFolder folder;
  TestSupport::LogCapture capture{TestSupport::LogCapture::Filters::kLift};
};

TEST_F(MediaFileTest, OpeningAndQueries) {
  const std::wstring path = WriteRamp(folder, "a.raw", 2, 1000);
  media_test::WriteBytes(folder.Path("empty.raw"), "");
  EXPECT_FALSE(RawPcmFile({{cmn::Utf8ToWide(folder.Path("empty.raw")), 8000, 2}}).IsOpened()) << "size 0";
  EXPECT_FALSE(RawPcmFile({{path, 8000, 2}}, true).IsOpened()) << "the parse fails";
  // This one is kept alive, so that the queries on a file that failed to open can be checked: no
  // streams, and -9999.0 as the duration.
  RawPcmFile failed({{path, 8000, 2}}, true);
  EXPECT_EQ(failed.GetStreamCount(media::MediaType::Audio), 0u);
  EXPECT_EQ(failed.GetDuration(), -9999.0);

  RawPcmFile file({{path, 8000, 2}});
  ASSERT_TRUE(file.IsOpened());
  EXPECT_EQ(file.GetFileSize(), 4000u);
  EXPECT_NE(file.GetFileTime(), 0u);
  EXPECT_NE(file.GetMetadata(), nullptr);
  EXPECT_EQ(file.GetFilePath(), path);
  EXPECT_EQ(file.GetStreamCount(media::MediaType::Audio), 1u);
  EXPECT_EQ(file.GetStreamCount(media::MediaType::Video), 0u);
  EXPECT_EQ(file.GetStreamCount(media::MediaType(3)), 0u);
  EXPECT_EQ(file.GetStreamCount(media::MediaType(0)), 0u);
  EXPECT_NE(file.GetAudioStreamFormat(0), nullptr);
  EXPECT_EQ(file.GetAudioStreamFormat(1), nullptr);
  EXPECT_EQ(file.GetVideoStreamFormat(0), nullptr);
  EXPECT_EQ(file.GetAudioStreamLength(0), SampleCounter(1000, 8000));
  EXPECT_EQ(file.GetAudioStreamLength(1), SampleCounter());
  EXPECT_EQ(file.GetVideoStreamLength(0).GetValue(), 0);
  EXPECT_EQ(file.GetAudioStreamingFormat(0), nullptr) << "not set up";
  EXPECT_DOUBLE_EQ(file.GetDuration(), 0.125);
  EXPECT_TRUE(file.GetMediaData().IsEmpty()) << "nothing set up";
  EXPECT_EQ(file.GetMediaFile(), &file);
  EXPECT_EQ(file.GetPositionable(), &file);
  EXPECT_EQ(file.GetMediaProcessor(), nullptr);

  ASSERT_TRUE(capture.HasLog());
  ASSERT_TRUE(capture.Flush(L"-- opened --"));
  // Three objects were built on this path: the temporary with the failed parse, failed and file.
  // The one over empty.raw logs another path. The last two still live, so one destructed line is
  // due.
  EXPECT_EQ(capture.Count(L"MediaFile: constructed: \"" + path + L"\""), 3u);
  EXPECT_EQ(capture.Count(L"MediaFile: Audio[0]: origin format: "), 1u);
  EXPECT_EQ(capture.Count(L"MediaFile: Opened OK"), 1u);
  EXPECT_EQ(capture.Count(L"MediaFile: destructed: \"" + path + L"\""), 1u) << "the temporary";
}

TEST_F(MediaFileTest, SetupsAndBufferLengths) {
  const std::wstring path = WriteRamp(folder, "a.raw", 2, 1000);
  RawPcmFile file({{path, 8000, 2}});
  auto mp3 = std::make_shared<media::AudioFormat>(AudioCodecType::MP3, 8000, 2);
  EXPECT_FALSE(file.SetupAudioStream(0, mp3, L"s")) << "a coded streaming format";
  EXPECT_FALSE(file.SetupAudioStream(0, Pcm16(8000, 2), L"")) << "an empty id";
  EXPECT_FALSE(file.SetupAudioStream(1, Pcm16(8000, 2), L"s")) << "no such stream";
  EXPECT_FALSE(file.SetupAudioStream(0, nullptr, L"s"));
  EXPECT_EQ(file.GetAudioStreamingFormat(0), nullptr) << "a failed set-up leaves nothing";
  ASSERT_TRUE(file.SetupAudioStream(0, Pcm16(16000, 1), L"s"));
  EXPECT_EQ(file.GetAudioStreamingLength(0), SampleCounter(2000, 16000));
  EXPECT_EQ(file.GetAudioStreamPosition(0), SampleCounter(0, 16000));
  ASSERT_TRUE(capture.Flush(L"-- setups --"));
  // Two, for the coded format and the null one, both asked of stream 0 under the id s.
  EXPECT_EQ(capture.Count(L"MediaFile: setup audio#0 streaming Failure; id=\"s\": \"" + path + L"\""), 2u);
  EXPECT_EQ(capture.Count(L"MediaFile: setup audio#0 streaming Failure; id=\"\": \"" + path + L"\""), 1u);
  EXPECT_EQ(capture.Count(L"MediaFile: setup audio#1 streaming Failure; id=\"s\": \"" + path + L"\""), 1u);
  EXPECT_EQ(capture.Count(L"MediaFile: setup audio#0 streaming OK; id=\"s\": \"" + path + L"\""), 1u);
  // Only one set-up succeeded, so the other line of each pair comes from a refused one: the
  // formats are logged before the set-up is known to hold.
  EXPECT_EQ(capture.Count(L"MediaFile: Audio[0]: streaming format: "), 2u);
  EXPECT_EQ(capture.Count(L"MediaFile: Audio[0]: source format: "), 2u);

  media::MediaStreamDescPtr id, other;
  media::MakeNamedStreamDesc(id, L"s");
  media::MakeNamedStreamDesc(other, L"t");
  EXPECT_EQ(file.SetAudioType(AudioCodecType::PCM32Float, id), AudioCodecType::PCM16Fixed) << "asks only";
  EXPECT_EQ(file.SetAudioType(AudioCodecType::Undefined, other), AudioCodecType::Undefined);
  EXPECT_EQ(file.SetBufferLength(512, other), 0);
  EXPECT_EQ(file.SetBufferLength(512, nullptr), 0);
  // The chain (converter, resampler, mixer, preroller) answers its own
  // length for a positive request: the resampler's output blocks.
  EXPECT_EQ(file.SetBufferLength(512, id), 512);

  // A stream whose chain is the channel with its preroller: 0 comes back
  // from the channel, and the default is stored.
  RawPcmFile plain({{path, 8000, 2}});
  // The descriptor made above serves this file too, since the name s is what it is matched by.
  ASSERT_TRUE(plain.SetupAudioStream(0, Pcm16(8000, 2), L"s"));
  EXPECT_EQ(plain.SetBufferLength(0, id), 4096);
  plain.SetDefaultBufferLength(0);
  // Setting the default to 0 just before has not changed it: a negative request, like 0, still
  // gets 4096.
  EXPECT_EQ(plain.SetBufferLength(-3, id), 4096);
  EXPECT_EQ(plain.SetBufferLength(300, id), 300);
}

TEST_F(MediaFileTest, ReadsEverySampleInOrderAndPositionsWithPreroll) {
  const std::wstring path = WriteRamp(folder, "a.raw", 2, 1000);
  RawPcmFile file({{path, 8000, 2}});
  ASSERT_TRUE(file.SetupAudioStream(0, Pcm16(8000, 2), L"s"));
  media::MediaStreamDescPtr id;
  media::MakeNamedStreamDesc(id, L"s");
  ASSERT_EQ(file.SetBufferLength(300, id), 300);
  int64_t next = 0;
  for (;;) {
    media::MediaBuffer b = file.GetMediaData();
    if (b.IsEmpty()) break;
    ASSERT_TRUE(b.audio);
    EXPECT_EQ(b.audio->GetTimestamp().GetCount(), next);
    for (uint64_t f = 0; f < b.audio->GetSampleCount(); ++f) {
      ASSERT_EQ(SampleAt(*b.audio, f, 0), int16_t(next + int64_t(f)));
      ASSERT_EQ(SampleAt(*b.audio, f, 1), int16_t(2 * (next + int64_t(f))));
    }
    next += int64_t(b.audio->GetSampleCount());
    EXPECT_EQ(file.GetAudioStreamPosition(0), SampleCounter(next, 8000));
  }
  EXPECT_EQ(next, 1000);
  EXPECT_DOUBLE_EQ(file.GetPosition(), 0.125);

  // To frame 437: the kind lands on 300 (437 less a pre-roll of 0.01 s is
  // 357, its step is 300); the preroller cuts to 437.
  file.preroll = 0.01;
  ASSERT_TRUE(file.SetAudioPosition(SampleCounter(437, 8000)));
  media::MediaBuffer first = file.GetMediaData();
  ASSERT_TRUE(first.audio);
  EXPECT_EQ(first.audio->GetTimestamp().GetCount(), 437);
  EXPECT_EQ(SampleAt(*first.audio, 0, 0), 437);
  EXPECT_EQ(first.audio->GetSampleCount(), 163u) << "the block 300..600 cut";
  // By seconds, and out of range.
  ASSERT_TRUE(file.SetTimePosition(0.1));
  // 0.1 s is frame 800; less 80 frames of pre-roll it is 720, so the kind lands on 700, and the
  // preroller drops the 100 frames before 800.
  EXPECT_EQ(file.GetMediaData().audio->GetTimestamp().GetCount(), 800);
  // 10 s less the pre-roll is frame 79920, rounded down to 79900, far beyond the 1000 frames,
  // which SeekSeconds refuses.
  EXPECT_FALSE(file.SetTimePosition(10.0));
  // Back to 100: the first buffer after it is checked against the one at 800.
  ASSERT_TRUE(file.SetAudioPosition(SampleCounter(100, 8000)));
  EXPECT_EQ(file.GetMediaData().audio->GetTimestamp().GetCount(), 100);
  // A rate of 0 gives no time in seconds; the log shows -99999 for it.
  EXPECT_FALSE(file.SetAudioPosition(SampleCounter(5, 0)));
  ASSERT_TRUE(capture.Flush(L"-- positions --"));
  EXPECT_EQ(capture.Count(L"MediaFile: Set position by audiopos to 0.054625 seconds OK : \"" + path + L"\""), 1u);
  EXPECT_EQ(capture.Count(L"MediaFile: Set position by time to 0.100000 seconds OK"), 1u);
  EXPECT_EQ(capture.Count(L"MediaFile: Set position by time to 10.000000 seconds Failed"), 1u);
  EXPECT_EQ(capture.Count(L"MediaFile: Set position by audiopos to -99999.000000 seconds Failed : \"" + path + L"\""),
            1u);
  // No buffer starts at frame 1000, so the logged position is the end of the buffer handed out:
  // 1000 / 8000 = 0.125. More than one buffer ends there, hence a lower bound.
  EXPECT_GE(capture.Count(L"MediaFile: GetMediaData returns audio pos = 0.125000 : \"" + path + L"\""), 1u);
  EXPECT_GE(capture.Count(L"MediaFile: GetMediaData returns empty pos = "), 1u);
  // The buffer before the seek and the first after it went to the checker.
  EXPECT_GE(capture.Count(L"Non-monotonic successive PTS detected"), 1u);
}

TEST_F(MediaFileTest, TwoStreamsComeOutInTimeOrder) {
  const std::wstring a = WriteRamp(folder, "a.raw", 1, 8000);    // 1 s at 8 kHz
  const std::wstring b = WriteRamp(folder, "b.raw", 2, 11025);   // 0.5 s at 22.05 kHz
  RawPcmFile file({{a, 8000, 1}, {b, 22050, 2}});
  ASSERT_TRUE(file.SetupAudioStream(0, Pcm16(8000, 1), L"a"));
  ASSERT_TRUE(file.SetupAudioStream(1, Pcm16(22050, 2), L"b"));
  int64_t last = -1;
  int64_t frames[2] = {0, 0};
  int buffers = 0;
  for (;;) {
    media::MediaBuffer buffer = file.GetMediaData();
    if (buffer.IsEmpty()) break;
    ++buffers;
    // Equal times are allowed, as both streams begin at 0. Microseconds are compared because the
    // two sample counters run at different rates.
    EXPECT_GE(buffer.GetTimestampMicroseconds(), last);
    last = buffer.GetTimestampMicroseconds();
    const int s = media::GetStreamDescName(buffer.stream) == L"a" ? 0 : 1;
    EXPECT_EQ(buffer.audio->GetTimestamp().GetCount(), frames[s]);
    frames[s] += int64_t(buffer.audio->GetSampleCount());
  }
  EXPECT_EQ(frames[0], 8000);
  EXPECT_EQ(frames[1], 11025);
  // 8000 frames make 4096 + 3904, and 11025 make 4096 + 4096 + 2833. By time, the three blocks of
  // b (0, 0.186 and 0.372 s) come before the second of a (0.512 s).
  EXPECT_EQ(buffers, 2 + 3) << "4096-frame reads";
  EXPECT_EQ(file.GetAudioStreamPosition(1), SampleCounter(11025, 22050));
}

}  // namespace
