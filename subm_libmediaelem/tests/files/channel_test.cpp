// File channels over a test kind: the chains they build for the example
// formats (which processors, in which order, asked for which types, where
// the preroller sits), refused set-ups, buffer lengths, flushing; and a
// lame-made MP3 pulled through decoder, preroller, mixer, resampler and
// converter to 16 kHz mono 16-bit blocks, before and after a preroll cut.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "../nodes/NodeTestSource.h"
#include "../support/MediaTestFiles.h"
#include "media/files/MediaFileChannels.h"

namespace {

using media::AudioCodecType;
using media::AudioFormat;
using node_test::Stream;

// A file kind that hands out prepared raw buffers of stream 0.
struct TestKind : media::IMediaFileStreamReader {
  media::AudioBufferPtr ReadAudio(uint64_t index) override {
    ++reads;
    // An empty pointer marks the end of the stream. Buffers stay in the vector after being handed
    // out, so setting `next` back to 0 plays the same stream again.
    if (index != 0 || next >= audio.size()) return media::AudioBufferPtr();
    return audio[next++];
  }
  media::VideoBufferPtr ReadVideo(uint64_t) override {
    ++reads;
    // The video stream is three frames long, stamped 0, 1 and 2 in units of 1/25 second.
    if (videoNext >= 3) return media::VideoBufferPtr();
    auto format = std::make_shared<media::VideoFormat>(media::VideoCodecType::RGB24, media::Rational{1, 25}, 2, 2);
    media::VideoBufferPtr video(format, 0);
    video->SetTimestamp(media::MediaTime(videoNext++, {1, 25}));
    return video;
  }

  // `bytes` of coded audio in pieces, the first time-stamped 0.
  void AddCoded(const std::string& bytes, AudioCodecType type, uint32_t rate, uint32_t channels, size_t piece) {
    auto format = std::make_shared<AudioFormat>(type, rate, channels);
    for (size_t at = 0; at < bytes.size(); at += piece) {
      // The last piece may be shorter: 10000 bytes in pieces of 4096 give 4096, 4096 and 1808.
      const size_t n = std::min(piece, bytes.size() - at);
      media::AudioBufferPtr buffer = media::AudioBuffer::CreateWithBytes(format, n);
      std::memcpy(buffer->GetData(), bytes.data() + at, n);
      // Each piece gets the stamp 0, as pieces cut by byte count don't begin at a known sample.
      // Continuous times at the head of the chain therefore can't come from these stamps alone.
      buffer->SetTimestamp(0);
      audio.push_back(buffer);
    }
  }

  std::vector<media::AudioBufferPtr> audio;
  size_t next = 0;
  int64_t videoNext = 0;
  int reads = 0;
};

std::shared_ptr<AudioFormat> Format(AudioCodecType type, uint32_t rate, uint32_t channels) {
  return std::make_shared<AudioFormat>(type, rate, channels);
}

struct ChannelTest : ::testing::Test {
  // The channel holds the chain, and the chain's last node has the channel as its source.
  // Resetting takes this loop apart before the members are destroyed.
  ~ChannelTest() override { channel->ResetAll(); }

  // Source (and origin) format `from`, streaming format `to`, stream "s".
  bool BuildFor(std::shared_ptr<AudioFormat> from, std::shared_ptr<AudioFormat> to) {
    // Clears what an earlier set-up left, the origin format included, so that each build depends
    // on its arguments alone. The formats and the stream id must all be set before BuildChain.
    channel->ResetAll();
    channel->SetOriginFormat(from);
    channel->SetSourceFormat(from);
    channel->SetStreamingFormat(std::move(to));
    channel->SetStreamId(Stream(L"s"));
    return channel->BuildChain();
  }

  // The chain from the head down, one letter a node: C converter, R
  // resampler, M mixer, P preroller, D decoder, F the channel.
  std::string Shape() {
    std::string shape;
    // The walk follows the direction of pulling, from the head towards the file; the samples
    // travel the other way. "CRPDF" thus means decode, preroll, resample, convert.
    std::shared_ptr<media::IMediaSource> node = channel->GetChainHead();
    while (node) {
      if (node == std::shared_ptr<media::IMediaSource>(channel)) {
        shape += 'F';
        break;
      }
      media::IMediaProcessor* processor = node->GetMediaProcessor();
      // A node that is neither the channel nor a processor can't be followed further; the question
      // mark makes the shape comparison fail instead of crashing.
      if (processor == nullptr) return shape + '?';
      // Resampler, mixer and decoder are known by their own getters. The preroller is recognised
      // by being the very object the channel reports, and whatever is left counts as a converter,
      // so the order of these tests matters.
      shape += node->GetAudioStreamResampler()      ? 'R'
               : node->GetAudioStreamChannelMixer() ? 'M'
               : node->GetAudioStreamDecoder()      ? 'D'
               : node == std::shared_ptr<media::IMediaSource>(channel->GetPreroller()) ? 'P'
                                                                                          : 'C';
      node = processor->GetSource();
    }
    return shape;
  }

  // The output type the chain's node at `depth` (0 = head) answers.
  AudioCodecType TypeAt(int depth) {
    std::shared_ptr<media::IMediaSource> node = channel->GetChainHead();
    // The depth must not go past the channel, which has no processor to step through. In "CMPF"
    // the channel sits at depth 3.
    for (int i = 0; i < depth; ++i) node = node->GetMediaProcessor()->GetSource();
    // Undefined asks for no particular type, so the answer is the type the node already delivers.
    return node->SetAudioType(AudioCodecType::Undefined, channel->GetStreamId());
  }

  // Members are destroyed in reverse order, so the channel, which keeps a plain pointer to the
  // kind, goes first.
  TestKind kind;
  std::shared_ptr<media::_MediaFile_AudioChannel_Impl> channel =
      std::make_shared<media::_MediaFile_AudioChannel_Impl>(&kind, 0);
};

TEST_F(ChannelTest, ChainsForTheExampleFormats) {
  // Equal PCM formats need only the preroller; a new rate adds R, a new channel count M and a
  // coded source D. A decoder can deliver 16-bit itself, so MP3 to 16-bit at the same rate has no
  // converter, while the resampler's 64-bit float output needs one. For 8 kHz mono to 16 kHz
  // stereo the mixer comes after the resampler in the data flow, so only one channel is resampled.
  const struct Row {
    std::shared_ptr<AudioFormat> from, to;
    std::string shape;
    std::vector<AudioCodecType> types;  // from the head down, without the preroller
  } rows[] = {
      {Format(AudioCodecType::PCM16Fixed, 48000, 2), Format(AudioCodecType::PCM16Fixed, 48000, 2), "PF", {}},
      {Format(AudioCodecType::MP3, 44100, 2), Format(AudioCodecType::PCM16Fixed, 48000, 2), "CRPDF",
       {AudioCodecType::PCM16Fixed, AudioCodecType::PCM64Float, AudioCodecType::Undefined, AudioCodecType::PCM64Float}},
      {Format(AudioCodecType::PCM16Fixed, 48000, 2), Format(AudioCodecType::PCM16Fixed, 48000, 1), "CMPF",
       {AudioCodecType::PCM16Fixed, AudioCodecType::PCM32Float}},
      {Format(AudioCodecType::MP2, 48000, 2), Format(AudioCodecType::PCM32Float, 48000, 1), "MPDF",
       {AudioCodecType::PCM32Float, AudioCodecType::Undefined, AudioCodecType::PCM32Float}},
      {Format(AudioCodecType::MP3, 48000, 2), Format(AudioCodecType::PCM16Fixed, 48000, 2), "PDF",
       {AudioCodecType::Undefined, AudioCodecType::PCM16Fixed}},
      {Format(AudioCodecType::PCM16Fixed, 8000, 1), Format(AudioCodecType::PCM24Fixed, 16000, 2), "CMRPF",
       {AudioCodecType::PCM24Fixed, AudioCodecType::PCM64Float, AudioCodecType::PCM64Float}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.from->ToString() + L" -> " + r.to->ToString());
    ASSERT_TRUE(BuildFor(r.from, r.to));
    EXPECT_EQ(Shape(), r.shape);
    for (size_t i = 0; i < r.types.size(); ++i) {
      // Undefined in the table stands at the preroller's place, whose answer isn't checked. The
      // first row has an empty list and checks the shape only.
      if (r.types[i] == AudioCodecType::Undefined) continue;
      EXPECT_EQ(TypeAt(int(i)), r.types[i]) << i;
    }
  }
  // Without a valid origin format there is no preroller.
  channel->ResetAll();
  // A rate of 0 makes the origin format invalid while the source format stays usable. The build
  // still succeeds, and the channel itself becomes the head.
  channel->SetOriginFormat(Format(AudioCodecType::PCM16Fixed, 0, 2));
  channel->SetSourceFormat(Format(AudioCodecType::PCM16Fixed, 48000, 2));
  channel->SetStreamingFormat(Format(AudioCodecType::PCM16Fixed, 48000, 2));
  channel->SetStreamId(Stream(L"s"));
  ASSERT_TRUE(channel->BuildChain());
  EXPECT_EQ(Shape(), "F");
  EXPECT_EQ(channel->GetPreroller(), nullptr);
}

TEST_F(ChannelTest, RefusedSetups) {
  ASSERT_TRUE(BuildFor(Format(AudioCodecType::PCM16Fixed, 48000, 2), Format(AudioCodecType::PCM16Fixed, 48000, 2)));
  // Holding the old head keeps it alive, so a newly built node can't turn up at the same address
  // and pass the comparison below.
  const auto head = channel->GetChainHead();
  // The first three rows have a source codec that is refused, the fourth a streaming type outside
  // the known values, the last a source rate of 0.
  const struct Row {
    std::shared_ptr<AudioFormat> from, to;
  } rows[] = {
      {Format(AudioCodecType::OPUS, 48000, 2), Format(AudioCodecType::PCM16Fixed, 48000, 2)},
      {Format(AudioCodecType::G726, 8000, 1), Format(AudioCodecType::PCM16Fixed, 8000, 1)},
      {Format(AudioCodecType::Undefined, 48000, 2), Format(AudioCodecType::PCM16Fixed, 48000, 2)},
      {Format(AudioCodecType::PCM16Fixed, 48000, 2), Format(AudioCodecType(99), 48000, 2)},
      {Format(AudioCodecType::PCM16Fixed, 0, 2), Format(AudioCodecType::PCM16Fixed, 48000, 2)},
  };
  for (const Row& r : rows) {
    // The setters are called directly because BuildFor resets the channel first, which would drop
    // the chain that has to survive the refusal.
    channel->SetOriginFormat(r.from);
    channel->SetSourceFormat(r.from);
    channel->SetStreamingFormat(r.to);
    EXPECT_FALSE(channel->BuildChain()) << r.from->ToString();
    EXPECT_EQ(channel->GetChainHead(), head) << "the old chain stays";
  }
  // The origin format is still the one with rate 0 from the last row. That alone doesn't stop a
  // build, as the test above shows, so the refusal comes from the empty id.
  channel->SetStreamId(Stream(L""));
  channel->SetSourceFormat(Format(AudioCodecType::PCM16Fixed, 48000, 2));
  channel->SetStreamingFormat(Format(AudioCodecType::PCM16Fixed, 48000, 2));
  EXPECT_FALSE(channel->BuildChain()) << "an empty id";
  channel->SetStreamId(Stream(L"s"));
  // A missing origin format is refused, unlike an invalid one, which only leaves out the
  // preroller.
  channel->SetOriginFormat(nullptr);
  EXPECT_FALSE(channel->BuildChain()) << "no origin format";
}

TEST_F(ChannelTest, SourceFaceBufferLengthAndResets) {
  EXPECT_TRUE(channel->PullFromChain().IsEmpty()) << "not set up";
  ASSERT_TRUE(BuildFor(Format(AudioCodecType::PCM16Fixed, 8000, 1), Format(AudioCodecType::PCM16Fixed, 8000, 1)));
  // The channel can't be talked into another type: asked for MP3, it answers with the type of its
  // own format.
  EXPECT_EQ(channel->SetAudioType(AudioCodecType::MP3, nullptr), AudioCodecType::PCM16Fixed);
  // The channel is the end of the chain, so it is a source and no processor; Shape relies on this
  // to know where to stop.
  EXPECT_EQ(channel->GetMediaSource(), channel.get());
  EXPECT_EQ(channel->GetMediaProcessor(), nullptr);

  // The length is taken only with the channel's own stream id; another id gets 0 back and changes
  // nothing.
  EXPECT_EQ(channel->SetBufferLength(2048, Stream(L"other")), 0);
  EXPECT_EQ(channel->GetBufferLength(), 0u);
  EXPECT_EQ(channel->SetBufferLength(2048, Stream(L"s")), 2048);
  EXPECT_EQ(channel->GetBufferLength(), 2048u);
  EXPECT_EQ(channel->SetBufferLength(-5, Stream(L"s")), 0) << "a negative length means the default";

  // Raw buffers are tagged with the stream; the pulled end follows.
  auto pcm = Format(AudioCodecType::PCM16Fixed, 8000, 1);
  // Two buffers of 80 samples, 10 ms each at 8 kHz, stamped 0 and 80.
  for (int i = 0; i < 2; ++i) {
    kind.audio.push_back(media::AudioBuffer::CreateSized(pcm, 80));
    kind.audio.back()->SetSilence(~0u);
    kind.audio.back()->SetTimestamp(i * 80);
  }
  media::MediaBuffer b = channel->PullFromChain();
  ASSERT_TRUE(b.audio);
  EXPECT_TRUE(media::StreamDescEquals(b.stream, Stream(L"s")));
  // One pull delivers the first buffer only, so the end is its stamp 0 plus 80 samples, although
  // the kind has 160.
  EXPECT_EQ(channel->PulledEnd(), media::SampleCounter(80, 8000));
  // The position is set only to show that Flush clears it. A caller that wants a preroll must
  // therefore set it after flushing.
  channel->GetPreroller()->SetPrerollPosition(100);
  channel->Flush();
  EXPECT_EQ(channel->GetPreroller()->GetPrerollPosition(), media::NoPrerollPosition) << "flushed";

  channel->OriginLength() = media::SampleCounter(160, 8000);
  // ResetStreaming drops the chain and the stream id but keeps what describes the file, its origin
  // format and length. ResetAll drops these too.
  channel->ResetStreaming();
  EXPECT_EQ(channel->GetChainHead(), nullptr);
  EXPECT_EQ(channel->GetStreamId(), nullptr);
  EXPECT_NE(channel->GetOriginFormat(), nullptr) << "origin stays";
  EXPECT_EQ(channel->OriginLength().GetCount(), 160);
  channel->ResetAll();
  EXPECT_EQ(channel->GetOriginFormat(), nullptr);
  EXPECT_EQ(channel->OriginLength(), media::SampleCounter());

  // A channel without a kind has nothing to read from and must answer with an empty buffer.
  media::_MediaFile_AudioChannel_Impl orphan(nullptr, 0);
  EXPECT_TRUE(orphan.GetMediaData().IsEmpty());
}

TEST(VideoChannel, PassesOnlyTheSameCodecAndFrameRate) {
  TestKind kind;
  auto channel = std::make_shared<media::_MediaFile_VideoChannel_Impl>(&kind, 0);
  auto format = [](media::VideoCodecType codec, uint32_t den) {
    return std::make_shared<media::VideoFormat>(codec, media::Rational{1, den}, 4, 4);
  };
  channel->SetOriginFormat(format(media::VideoCodecType::RGB24, 25));
  channel->SetSourceFormat(format(media::VideoCodecType::RGB24, 25));
  channel->SetStreamId(Stream(L"v"));
  channel->SetStreamingFormat(format(media::VideoCodecType::RGB24, 30));
  EXPECT_FALSE(channel->BuildChain()) << "another frame rate";
  channel->SetStreamingFormat(format(media::VideoCodecType::YUV420P, 25));
  EXPECT_FALSE(channel->BuildChain()) << "another codec";
  // 2/50 equals 1/25, so frame rates have to be compared by value and not by numerator and
  // denominator.
  channel->SetStreamingFormat(std::make_shared<media::VideoFormat>(media::VideoCodecType::RGB24,
                                                                   media::Rational{2, 50}, 4, 4));
  ASSERT_TRUE(channel->BuildChain());
  ASSERT_NE(channel->GetPreroller(), nullptr);
  EXPECT_EQ(channel->GetChainHead(), std::shared_ptr<media::IMediaSource>(channel->GetPreroller()));
  EXPECT_EQ(channel->GetPreroller()->GetSource(), std::shared_ptr<media::IMediaSource>(channel));
  EXPECT_EQ(channel->SetVideoType(media::VideoCodecType::Undefined, nullptr), media::VideoCodecType::RGB24);
  // The preroller drops the frames stamped 0 and 1, so a single pull returns the third and last
  // frame. Its end is 2 + 1 = 3.
  channel->GetPreroller()->SetPrerollPosition(2);
  media::MediaBuffer b = channel->PullFromChain();
  ASSERT_TRUE(b.video);
  EXPECT_EQ(b.video->GetTimestamp().GetValue(), 2);
  EXPECT_EQ(channel->PulledEnd().GetValue(), 3);
  // There is no fixture here whose destructor would take the chain apart.
  channel->ResetAll();
}

// A lame-made MP3 (48 kHz stereo, a sweep from 100 Hz to 1 kHz) streamed as
// 16 kHz mono 16-bit: 1024-frame blocks with continuous time stamps; then
// rewound with a preroll position of 1000 frames: the same signal, 333
// frames on (the sweep never repeats, so a shift by whole periods shows).
TEST_F(ChannelTest, Mp3ToSixteenKilohertzMonoAndThePrerollCut) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  media_test::TempFolder folder;
  const std::string wav = folder.Path("s.wav"), mp3 = folder.Path("s.mp3");
  ASSERT_TRUE(media_test::Run("sox -n -r 48000 -c 2 -b 16 " + media_test::Quote(wav) + " synth 1 sine 100-1000 vol 0.5"));
  ASSERT_TRUE(media_test::Run("lame --quiet -b 128 " + media_test::Quote(wav) + " " + media_test::Quote(mp3)));
  // At 128 kbit/s and 48 kHz an MPEG frame has 384 bytes, so a piece of 4096 ends inside a frame
  // and the decoder has to join frames across buffers.
  kind.AddCoded(media_test::ReadBytes(mp3), AudioCodecType::MP3, 48000, 2, 4096);
  ASSERT_TRUE(BuildFor(Format(AudioCodecType::MP3, 48000, 2), Format(AudioCodecType::PCM16Fixed, 16000, 1)));
  ASSERT_EQ(Shape(), "CRMPDF");

  // Pulls until the chain is empty, checking each block on the way. Blocks have exactly 1024
  // samples, the last one included, and the time stamps must go on without a gap from the given
  // start.
  auto pullAll = [&](int64_t firstTimestamp, std::vector<float>* samples) {
    int64_t expected = firstTimestamp;
    for (;;) {
      media::MediaBuffer out = channel->PullFromChain();
      if (out.IsEmpty()) break;
      EXPECT_EQ(out.audio->GetSampleType(), AudioCodecType::PCM16Fixed);
      EXPECT_EQ(out.audio->GetSampleCount(), 1024u);
      EXPECT_EQ(out.audio->GetChannelCount(), 1u);
      EXPECT_EQ(out.audio->GetTimestamp(), media::SampleCounter(expected, 16000));
      expected += 1024;
      const std::vector<float> s = node_test::Samples(*out.audio);
      samples->insert(samples->end(), s.begin(), s.end());
    }
    // The final empty pull must not move the end, which stays right behind the last block.
    EXPECT_EQ(channel->PulledEnd(), media::SampleCounter(expected, 16000));
  };
  std::vector<float> whole;
  pullAll(0, &whole);
  // One second at 16 kHz is 16000 samples, or 15 full blocks and a rest; asking for 14 leaves room
  // for delays in the chain.
  EXPECT_GE(whole.size(), 14u * 1024);
  double power = 0;
  // The first 100 ms and the tail are left out, since the level isn't steady at the edges. A sine
  // of 0.5 has an RMS of 0.5 / sqrt(2) = 0.354; adding the two equal channels without scaling
  // would give twice that.
  for (size_t i = 1600; i < 14000; ++i) power += double(whole[i]) * whole[i];
  EXPECT_NEAR(std::sqrt(power / (14000 - 1600)), 0.354, 0.03) << "a 0.5 sine in both channels";

  // Rewind: the kind starts again, the chain forgets its runs, the
  // preroller cuts the first 1000 frames at 48 kHz (333 at 16 kHz).
  kind.next = 0;
  channel->Flush();
  // This has to follow Flush, which clears the position; in the other order nothing would be cut
  // and the stamps would begin at 0.
  channel->GetPreroller()->SetPrerollPosition(1000);
  std::vector<float> cut;
  // 1000 frames at 48 kHz are 333.33 at 16 kHz, and the first stamp is rounded down to 333.
  pullAll(333, &cut);
  ASSERT_GE(cut.size(), 4096u);
  // The comparison reaches 333 samples further into the whole run than into the cut one, so both
  // sizes are checked before indexing.
  ASSERT_GE(whole.size(), 4096u + 333);
  // The run starts at input frame 1000, the first one at 999 (333 x 3):
  // at 1 kHz a third of an output frame is at most 0.07 apart, a whole
  // frame 0.19.
  double worst = 0;
  // Samples with the same time are paired: cut[100] and whole[433] both lie at 433. The first 100
  // are skipped because the resampler starts afresh in the middle of the signal there, without the
  // earlier samples the whole run had.
  for (size_t i = 100; i < 4096; ++i) worst = std::max(worst, double(std::abs(cut[i] - whole[i + 333])));
  EXPECT_LT(worst, 0.1);
}

}  // namespace
