// The MPEG decoder node on lame-made files: block lengths, sample types and
// conversion, time stamps, a source running dry within a block, the type
// choice table; and a whole chain (decoder, channel mixer, resampler) from
// a 48 kHz stereo MP3 to 16 kHz mono in 1024-frame buffers and a shorter
// last one.

#include <gtest/gtest.h>

#include <algorithm>

#include "../codecs/CodecTestSignals.h"
#include "../support/MediaTestFiles.h"
#include "../support/MpegTestDecode.h"
#include "NodeTestSource.h"
#include "media/nodes/AudioDecoderMpeg1.h"
#include "media/nodes/AudioStreamChannelMixer.h"
#include "media/nodes/AudioStreamResamplerBySoXr.h"

namespace {

using media::AudioCodecType;
using node_test::BufferSource;
using node_test::Stream;

// GoogleTest builds a new fixture object for each test, so every test gets its own folder_ and the
// fixed file names cannot clash between tests.
class DecoderNodeTest : public ::testing::Test {
 protected:
  // One second of a 1 kHz sine at 48 kHz stereo, as a 128 kbit/s MP3.
  std::string Mp3() {
    // Failed commands are recorded with EXPECT, so the function still returns whatever could be
    // read. Tests call it after the check for lame, since without that tool there would be no MP3
    // to read.
    const std::string wav = folder_.Path("s.wav"), mp3 = folder_.Path("s.mp3");
    EXPECT_TRUE(media_test::Run("sox -n -r 48000 -c 2 -b 16 " + media_test::Quote(wav) + " synth 1 sine 1000 vol 0.5"));
    EXPECT_TRUE(media_test::Run("lame --quiet -b 128 " + media_test::Quote(wav) + " " + media_test::Quote(mp3)));
    return media_test::ReadBytes(mp3);
  }

  media_test::TempFolder folder_;
};

// An exact match wins. Otherwise a fixed type goes to the next wider fixed one: 8 bits to 16, 24
// bits to 32. The P and M types are not matched to their plain namesakes but take PCM64Float, the
// head of the list. Undefined ends the list.
TEST(DecoderNode, DecodeTypeChoice) {
  const AudioCodecType list[] = {AudioCodecType::PCM64Float, AudioCodecType::PCM32Float, AudioCodecType::PCM32Fixed,
                                 AudioCodecType::PCM16Fixed, AudioCodecType::Undefined};
  const struct Row {
    AudioCodecType requested, chosen;
  } rows[] = {
      {AudioCodecType::PCM16Fixed, AudioCodecType::PCM16Fixed}, {AudioCodecType::PCM32Float, AudioCodecType::PCM32Float},
      {AudioCodecType::PCM8FixedU, AudioCodecType::PCM16Fixed}, {AudioCodecType::PCM24Fixed, AudioCodecType::PCM32Fixed},
      {AudioCodecType::PCM16FixedP, AudioCodecType::PCM64Float}, {AudioCodecType::PCM32FloatM, AudioCodecType::PCM64Float},
  };
  for (const Row& r : rows)
    EXPECT_EQ(media::AudioDecoderBase::ChooseDecodeType(r.requested, list), r.chosen) << int(r.requested);
}

TEST_F(DecoderNodeTest, BlocksTypesAndTimeStamps) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string mp3 = Mp3();
  for (AudioCodecType type : {AudioCodecType::PCM16Fixed, AudioCodecType::PCM24Fixed, AudioCodecType::PCM64Float}) {
    SCOPED_TRACE(int(type));
    const auto stream = Stream(L"a");
    auto source = std::make_shared<BufferSource>();
    // At 128 kbit/s and 48 kHz a frame takes 144 * 128000 / 48000 = 384 bytes, so pieces of 1000
    // bytes cut through frames and the node has to join them. Only the first piece carries the
    // stamp 96000; the later ones carry 0.
    source->AddCoded(mp3, AudioCodecType::MP3, 48000, 2, 1000, 96000, stream);
    auto node = media::CreateAudioDecoderMpeg1();
    node->SetStream(stream, media::MediaType::Audio);
    ASSERT_EQ(node->SetAudioType(type, stream), type);
    // A length of 0 changes nothing and returns the current block length, 4608 = 4 * 1152 frames.
    EXPECT_EQ(node->SetBufferLength(0, stream), 4608) << "0 only asks";
    node->SetSource(source);
    std::vector<float> all;
    // Block stamps count on from the first input stamp: 96000, 100608, 105216 and so on. The zero
    // stamps on the later pieces must not pull them back.
    int64_t expected = 96000;
    for (;;) {
      media::MediaBuffer out = node->GetMediaData();
      if (out.IsEmpty()) break;
      ASSERT_EQ(out.audio->GetSampleType(), type);
      ASSERT_EQ(out.audio->GetSampleCount(), 4608u);
      EXPECT_EQ(out.audio->GetTimestamp().GetCount(), expected);
      expected += 4608;
      // Once a block has come out the sample type is fixed, and a request for another is answered
      // with Undefined. ResetPosition below lifts this, and the same request then succeeds.
      EXPECT_EQ(node->SetAudioType(AudioCodecType::PCM32Float, stream), AudioCodecType::Undefined)
          << "decoding has begun";
      const std::vector<float> s = node_test::Samples(*out.audio);
      all.insert(all.end(), s.begin(), s.end());
    }
    // Integer division gives 10 blocks, so 46080 frames. The source has not told an end, so the
    // frames after the last whole block are held back rather than delivered short.
    EXPECT_EQ(all.size() / 2, 48000u / 4608 * 4608) << "whole blocks only";
    EXPECT_NEAR(codec_test::ZeroCrossingHz(all, 2, 0, 4800, 48000), 1000.0, 2.0);
    EXPECT_NEAR(codec_test::Rms(all, 2, 1, 4800), 0.5 / std::sqrt(2.0), 0.05);
    node->ResetPosition();
    EXPECT_EQ(node->SetAudioType(AudioCodecType::PCM32Float, stream), AudioCodecType::PCM32Float);
  }
}

TEST_F(DecoderNodeTest, ASourceRunningDryKeepsThePartBlock) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string mp3 = Mp3();
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  auto node = media::CreateAudioDecoderMpeg1();
  node->SetStream(stream, media::MediaType::Audio);
  node->SetAudioType(AudioCodecType::PCM32Float, stream);
  node->SetSource(source);
  // A tenth of the stream: not enough for one block.
  source->AddCoded(mp3.substr(0, mp3.size() / 10), AudioCodecType::MP3, 48000, 2, 500, 0, stream);
  // Empty means "nothing for now" here, because the source's ended flag is false. The node must
  // keep what it has decoded so far.
  EXPECT_TRUE(node->GetMediaData().IsEmpty());
  source->AddCoded(mp3.substr(mp3.size() / 10), AudioCodecType::MP3, 48000, 2, 500, 0, stream);
  media::MediaBuffer first = node->GetMediaData();
  // The first block is whole and starts at 0, which shows that the frames decoded before the
  // source ran dry were neither lost nor counted twice.
  ASSERT_FALSE(first.IsEmpty());
  EXPECT_EQ(first.audio->GetTimestamp().GetCount(), 0);
  EXPECT_EQ(first.audio->GetSampleCount(), 4608u);
  // Another stream passes unchanged.
  source->buffers.push_front(media::MediaBuffer(media::AudioBuffer::CreateNull(), media::VideoBufferPtr(), Stream(L"b")));
  // The foreign buffer was put at the front of the queue, between two pieces of the coded stream.
  // It must come out under its own stream name without disturbing the decoder's state.
  EXPECT_TRUE(media::StreamDescEquals(node->GetMediaData().stream, Stream(L"b")));
  // The next block follows the first without a gap, 4608 frames on.
  EXPECT_EQ(node->GetMediaData().audio->GetTimestamp().GetCount(), 4608);
}

TEST_F(DecoderNodeTest, TheEndOfTheStreamDeliversThePartBlock) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string mp3 = Mp3();
  const std::vector<float> reference = media_test::DecodeAll(mp3);
  // Without a remainder there would be no short last block, and the length check at the end would
  // prove nothing.
  ASSERT_NE(reference.size() / 2 % 4608, 0u) << "the stream ends within a block";
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  source->AddCoded(mp3, AudioCodecType::MP3, 48000, 2, 1000, 0, stream);
  // The source reports its end only once its queue is empty, so setting this before the first pull
  // does not cut the stream short.
  source->ended = true;
  auto node = media::CreateAudioDecoderMpeg1();
  node->SetStream(stream, media::MediaType::Audio);
  ASSERT_EQ(node->SetAudioType(AudioCodecType::PCM32Float, stream), AudioCodecType::PCM32Float);
  node->SetSource(source);
  std::vector<float> all;
  std::vector<uint64_t> lengths;
  for (;;) {
    media::MediaBuffer out = node->GetMediaData();
    if (out.IsEmpty()) break;
    // This must hold for the short last block too: a consumer that tested for the end first would
    // otherwise throw that block away.
    EXPECT_FALSE(node->IsEndOfStream()) << "a block is no end";
    // The samples are interleaved stereo, so half their number is the count of frames delivered so
    // far, which is the stamp of the next block.
    EXPECT_EQ(out.audio->GetTimestamp().GetCount(), int64_t(all.size() / 2));
    lengths.push_back(out.audio->GetSampleCount());
    const std::vector<float> s = node_test::Samples(*out.audio);
    all.insert(all.end(), s.begin(), s.end());
  }
  EXPECT_TRUE(node->IsEndOfStream()) << "the empty buffer after the last block is the end";
  // The comparison is exact, without tolerance: the node has to give the same floats as the
  // reference decode.
  EXPECT_EQ(all, reference) << "every frame of the stream, in order";
  ASSERT_FALSE(lengths.empty());
  EXPECT_EQ(lengths.back(), reference.size() / 2 % 4608);
  // Pulling again after the end is allowed and changes nothing; ResetPosition is what clears the
  // end state.
  EXPECT_TRUE(node->GetMediaData().IsEmpty());
  EXPECT_TRUE(node->IsEndOfStream());
  node->ResetPosition();
  EXPECT_FALSE(node->IsEndOfStream());
}

// The whole stream comes out at the new rate: whole buffers, then what the
// resampler still held as a shorter last one.
TEST_F(DecoderNodeTest, ChainToSixteenKilohertzMono) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string mp3 = Mp3();
  const uint64_t decodedFrames = media_test::DecodeAll(mp3).size() / 2;
  // Adding 1 before the division by 3 rounds to the nearest: 49 frames give 16 (16.33) and 50 give
  // 17 (16.67).
  const uint64_t expectedFrames = (decodedFrames + 1) / 3;  // 48 kHz to 16 kHz, rounded
  ASSERT_NE(expectedFrames % 1024, 0u) << "the stream ends within a buffer";
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  source->AddCoded(mp3, AudioCodecType::MP3, 48000, 2, 4096, 0, stream);
  source->ended = true;

  auto decoder = media::CreateAudioDecoderMpeg1();
  auto mixer = media::CreateAudioStreamChannelMixer(1);
  auto resampler = media::CreateAudioStreamResamplerBySoXr();
  decoder->SetStream(stream, media::MediaType::Audio);
  ASSERT_EQ(decoder->SetAudioType(AudioCodecType::PCM64Float, stream), AudioCodecType::PCM64Float);
  mixer->SetStream(stream, media::MediaType::Audio);
  ASSERT_EQ(mixer->SetAudioType(AudioCodecType::PCM64Float, stream), AudioCodecType::PCM64Float);
  ASSERT_TRUE(mixer->SetChannels(0, 1, 0));
  resampler->SetStream(stream, media::MediaType::Audio);
  ASSERT_EQ(resampler->SetAudioType(AudioCodecType::PCM64Float, stream), AudioCodecType::PCM64Float);
  ASSERT_TRUE(resampler->SetRates(1, 48000, 16000));
  // Data is pulled, not pushed: a call on the resampler draws from the mixer, which draws from the
  // decoder and so from the source. The types and rates are agreed before the first pull, as the
  // decoder refuses a new type once decoding has begun.
  decoder->SetSource(source);
  mixer->SetSource(decoder);
  resampler->SetSource(mixer);

  std::vector<float> all;
  std::vector<uint64_t> lengths;
  int64_t expected = 0;
  for (;;) {
    media::MediaBuffer out = resampler->GetMediaData();
    if (out.IsEmpty()) break;
    EXPECT_FALSE(resampler->IsEndOfStream());
    lengths.push_back(out.audio->GetSampleCount());
    ASSERT_EQ(out.audio->GetChannelCount(), 1u);
    // The stamps count in output frames at 16000 Hz, so they run 0, 1024, 2048 and not in the 48
    // kHz steps of the input.
    EXPECT_EQ(out.audio->GetTimestamp(), media::SampleCounter(expected, 16000));
    expected += int64_t(out.audio->GetSampleCount());
    const std::vector<float> s = node_test::Samples(*out.audio);
    all.insert(all.end(), s.begin(), s.end());
  }
  // The end has to travel through each node, since the resampler can release its held frames only
  // when it learns that no more input will come.
  EXPECT_TRUE(mixer->IsEndOfStream()) << "the mixer tells its source's end";
  EXPECT_TRUE(resampler->IsEndOfStream());
  // One frame either way is allowed for the rounding at the end of the stream.
  EXPECT_NEAR(double(all.size()), double(expectedFrames), 1.0) << "every frame of the stream at 16 kHz";
  ASSERT_FALSE(lengths.empty());
  // Writing i + 1 < size leaves out the last buffer without subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], 1024u) << i;
  EXPECT_GT(lengths.back(), 0u);
  EXPECT_LT(lengths.back(), 1024u);
  // The tone, short of the encoder's padding at the end.
  const std::vector<float> tone(all.begin(), all.begin() + std::min<size_t>(all.size(), 14 * 1024));
  // 14 * 1024 = 14336 frames are about 0.9 s, which stays inside the one second of tone.
  EXPECT_NEAR(codec_test::ZeroCrossingHz(tone, 1, 0, 1600, 16000), 1000.0, 2.0);
  EXPECT_TRUE(resampler->GetMediaData().IsEmpty()) << "nothing more after the end";
  EXPECT_TRUE(resampler->IsEndOfStream());
  resampler->ResetPosition();
  EXPECT_FALSE(resampler->IsEndOfStream());
}

}  // namespace
