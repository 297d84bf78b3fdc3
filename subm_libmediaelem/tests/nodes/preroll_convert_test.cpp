// Prerollers (the cut at the start position, what passes untouched), the
// copy-convert node (types, layouts, refused input) and the coder node
// factories.

#include <gtest/gtest.h>

#include <numeric>

#include "NodeTestSource.h"
#include "media/nodes/AudioCoderNodeFactory.h"
#include "media/nodes/CopyConvertMediaProcessor.h"
#include "media/nodes/Prerollers.h"

namespace {

using media::AudioCodecType;
using node_test::BufferSource;
using node_test::Stream;

// Mono frames whose values count up from `first` (in 1/65536 steps, exact
// in 16-bit and float).
std::vector<float> Counting(int64_t first, uint32_t frames) {
  // The remainder keeps the values below 30000 / 65536, about 0.46, and so inside full scale.
  // Because a value depends on its position, Counting(1000, 440) equals what a longer run holds
  // from sample 1000 on, and the tests use that to see where a cut was made.
  std::vector<float> v(frames);
  for (uint32_t i = 0; i < frames; ++i) v[i] = float((first + i) % 30000) / 65536.0f;
  return v;
}

// The test framework builds a new fixture for each test, so queued buffers, pull counts and
// positions do not carry over.
struct PrerollerTest : ::testing::Test {
  std::shared_ptr<BufferSource> source = std::make_shared<BufferSource>();
  std::shared_ptr<media::AudioPcmPreroller> preroller = media::CreateAudioPcmPreroller();
  media::MediaStreamDescPtr stream = Stream(L"a");

  void AddBlocks(int count, uint32_t frames) {
    // Time stamps and values both start at i * frames, so the blocks join without a gap: four
    // blocks of 480 begin at 0, 480, 960 and 1440.
    for (int i = 0; i < count; ++i) source->Add(Counting(i * frames, frames), 1, 48000, i * frames, stream);
  }
};

TEST_F(PrerollerTest, CutsTheBufferThatStraddlesTheStartPosition) {
  AddBlocks(4, 480);
  preroller->SetSource(source);
  // The position is set after the source, because SetSource clears it.
  preroller->SetPrerollPosition(1000);
  media::MediaBuffer first = preroller->GetMediaData();
  ASSERT_TRUE(first.audio);
  // One call pulls until something is left to deliver. The third block covers 960 to 1439, so 40
  // samples are cut and 1440 - 1000 = 440 remain, stamped 1000.
  EXPECT_EQ(source->pulls, 3) << "the blocks at 0 and 480 are dropped";
  EXPECT_EQ(first.audio->GetSampleCount(), 440u);
  EXPECT_EQ(first.audio->GetTimestamp(), media::SampleCounter(1000, 48000));
  EXPECT_EQ(node_test::Samples(*first.audio), Counting(1000, 440));
  EXPECT_TRUE(media::StreamDescEquals(first.stream, stream));
  media::MediaBuffer next = preroller->GetMediaData();
  EXPECT_EQ(next.audio->GetSampleCount(), 480u) << "later buffers pass whole";
  EXPECT_EQ(next.audio->GetTimestamp().GetCount(), 1440);
  EXPECT_TRUE(preroller->GetMediaData().IsEmpty());
}

TEST_F(PrerollerTest, WhatPassesWhole) {
  // A buffer starting exactly at the position.
  AddBlocks(3, 480);
  preroller->SetSource(source);
  // The end of a block is exclusive: the one covering 0 to 479 ends before 480 and is dropped
  // whole, and the next starts on the position and needs no cut.
  preroller->SetPrerollPosition(480);
  EXPECT_EQ(preroller->GetMediaData().audio->GetTimestamp().GetCount(), 480);
  EXPECT_EQ(source->pulls, 2);

  // No position: everything.
  source->buffers.clear();
  AddBlocks(2, 480);
  // Without this call the blocks queued again from 0 would be held against the old position of 480
  // and the first would be lost.
  preroller->ResetPosition();
  EXPECT_EQ(preroller->GetMediaData().audio->GetTimestamp().GetCount(), 0);

  // A new source forgets the position.
  preroller->SetPrerollPosition(100000);
  auto other = std::make_shared<BufferSource>();
  other->Add(Counting(0, 480), 1, 48000, 0, stream);
  // The new block ends far before 100000, so it can get through only if SetSource has discarded
  // that position.
  preroller->SetSource(other);
  EXPECT_EQ(preroller->GetPrerollPosition(), media::NoPrerollPosition);
  EXPECT_EQ(preroller->GetMediaData().audio->GetSampleCount(), 480u);

  // Another stream passes untouched although it lies before the position.
  other->Add(Counting(0, 480), 1, 48000, 0, Stream(L"b"));
  // The position is in force again, so the block at 0 passes because it belongs to stream b and
  // not for want of a position.
  preroller->SetPrerollPosition(1000);
  media::MediaBuffer foreign = preroller->GetMediaData();
  EXPECT_TRUE(media::StreamDescEquals(foreign.stream, Stream(L"b")));
  EXPECT_EQ(foreign.audio->GetSampleCount(), 480u);
}

TEST_F(PrerollerTest, TheSourcesBufferIsNotChanged) {
  AddBlocks(1, 480);
  // This second reference keeps the source's audio alive and visible after the pull. The cut must
  // go into another buffer, since other holders may still need all 480 samples and the stamp of 0.
  media::AudioBufferPtr held = source->buffers.front().audio;
  preroller->SetSource(source);
  preroller->SetPrerollPosition(100);
  EXPECT_EQ(preroller->GetMediaData().audio->GetSampleCount(), 380u);
  EXPECT_EQ(held->GetSampleCount(), 480u);
  EXPECT_EQ(held->GetTimestamp().GetCount(), 0);
}

TEST_F(PrerollerTest, ForwardsQuestionsAndResets) {
  EXPECT_EQ(preroller->SetBufferLength(512, stream), 0) << "no source";
  preroller->SetSource(source);
  EXPECT_EQ(preroller->SetBufferLength(512, stream), 777);
  EXPECT_EQ(source->lengthAsked, 512);
  EXPECT_NE(preroller->GetMediaProcessor(), nullptr);
  EXPECT_NE(preroller->GetMediaConnPoint(), nullptr);
  // The audio preroller offers the processor and connection interfaces but not the video preroll
  // one, which is how a caller can tell the two kinds apart.
  EXPECT_EQ(preroller->GetVideoPrerollProcessor(), nullptr);
  preroller->SetPrerollPosition(5);
  // Reset gives up both the source and the position, so the pull at the end has nowhere to go and
  // comes back empty.
  preroller->Reset();
  EXPECT_EQ(preroller->GetSource(), nullptr);
  EXPECT_EQ(preroller->GetPrerollPosition(), media::NoPrerollPosition);
  EXPECT_TRUE(preroller->GetMediaData().IsEmpty());
}

TEST(VideoPreroller, DropsFramesBeforeThePositionWithoutCutting) {
  struct VideoSource : BufferSource {
    media::MediaBuffer GetMediaData() override {
      ++pulls;
      // Six frames, 0 to 5, are made and then empty buffers follow, so a preroller that misses its
      // position still reaches an end.
      if (next > 5) return media::MediaBuffer();
      auto format = std::make_shared<media::VideoFormat>(media::VideoCodecType::RGB24, media::Rational{1, 25}, 2, 2);
      media::VideoBufferPtr video(format, 0);
      video->SetTimestamp(media::MediaTime(next++, {1, 25}));
      return media::MediaBuffer(media::AudioBuffer::CreateNull(), std::move(video), Stream(L"v"));
    }
    int64_t next = 0;
  };
  auto source = std::make_shared<VideoSource>();
  auto preroller = media::CreateVideoPreroller();
  EXPECT_NE(preroller->GetVideoPrerollProcessor(), nullptr);
  preroller->SetStream(Stream(L"v"), media::MediaType::Video);
  preroller->SetSource(source);
  // The position is matched against the frame's own count in units of 1/25 s. Frames 0, 1 and 2
  // are dropped and frame 3 arrives with the fourth pull.
  preroller->SetPrerollPosition(3);
  EXPECT_EQ(preroller->GetMediaData().video->GetTimestamp().GetValue(), 3);
  EXPECT_EQ(source->pulls, 4);
  // Audio is not its media: an audio stream description is not kept.
  auto audioOnly = media::CreateVideoPreroller();
  // The video preroller must ignore this description. Were it to keep x, the frames of stream v
  // would belong to another stream and the position would not apply to them.
  audioOnly->SetStream(Stream(L"x"), media::MediaType::Audio);
  audioOnly->SetSource(std::make_shared<VideoSource>());
  audioOnly->SetPrerollPosition(2);
  EXPECT_EQ(audioOnly->GetMediaData().video->GetTimestamp().GetValue(), 2) << "adopts the stream it sees";
}

TEST(CopyConvert, ConvertsTypeAndLayoutAndKeepsTheTimeStamp) {
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  const std::vector<float> samples = {0.5f, -0.25f, 0.125f, 1.0f / 65536, -1.0f, 0.0f};
  source->Add(samples, 2, 16000, 160, stream);
  source->Add(samples, 2, 16000, 163, stream);
  auto node = media::CreateCopyConvertMediaProcessor();
  node->SetStream(stream, media::MediaType::Audio);
  EXPECT_EQ(node->SetAudioType(AudioCodecType::Undefined, stream), AudioCodecType::PCM32Float);
  // A type the node cannot produce is answered with Undefined and leaves the setting alone, which
  // the repeated question after it confirms.
  EXPECT_EQ(node->SetAudioType(AudioCodecType::MP3, stream), AudioCodecType::Undefined);
  EXPECT_EQ(node->SetAudioType(AudioCodecType::Undefined, stream), AudioCodecType::PCM32Float) << "MP3 left it";
  ASSERT_EQ(node->SetAudioType(AudioCodecType::PCM16Fixed, stream), AudioCodecType::PCM16Fixed);
  EXPECT_EQ(node->SetAudioType(AudioCodecType::PCM24Fixed, Stream(L"b")), AudioCodecType::Undefined);
  node->SetSource(source);

  media::MediaBuffer out = node->GetMediaData();
  ASSERT_TRUE(out.audio);
  EXPECT_EQ(out.audio->GetSampleType(), AudioCodecType::PCM16Fixed);
  EXPECT_EQ(out.audio->GetTimestamp(), media::SampleCounter(160, 16000));
  const auto* s16 = reinterpret_cast<const int16_t*>(out.audio->GetData());
  // Samples are scaled by 32768: 0.5 gives 16384 and -1.0 gives -32768. The value 1/65536 is half
  // a 16-bit step and ends up as 0.
  EXPECT_EQ(std::vector<int16_t>(s16, s16 + 6), (std::vector<int16_t>{16384, -8192, 4096, 0, -32768, 0}));

  // To a planar type: the layout changes as well.
  ASSERT_EQ(node->SetAudioType(AudioCodecType::PCM32FloatP, stream), AudioCodecType::PCM32FloatP);
  out = node->GetMediaData();
  ASSERT_TRUE(out.audio);
  const auto* planar = reinterpret_cast<const float*>(out.audio->GetData());
  // Planar output holds the three samples of the first channel and then the three of the second,
  // where the input alternated between them. In float the 1/65536 survives.
  EXPECT_EQ(std::vector<float>(planar, planar + 6), (std::vector<float>{0.5f, 0.125f, -1.0f, -0.25f, 1.0f / 65536, 0.0f}));
}

TEST(CopyConvert, WhatPassesAndWhatIsDropped) {
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  auto node = media::CreateCopyConvertMediaProcessor();
  EXPECT_TRUE(node->GetMediaData().IsEmpty()) << "no source";
  node->SetSource(source);
  // No SetStream was called, so this first buffer decides the stream, channel count and rate
  // against which the next three are judged.
  source->Add({0.5f, 0.5f}, 2, 8000, 0, stream);    // adopted: fixes the output format
  source->Add({0.5f}, 1, 8000, 2, Stream(L"b"));     // another stream: unchanged
  source->Add({0.5f, 0.5f}, 1, 8000, 2, stream);     // another channel count: dropped
  source->Add({0.5f, 0.5f}, 2, 16000, 2, stream);    // another rate: dropped
  EXPECT_EQ(node->GetMediaData().audio->GetSampleType(), AudioCodecType::PCM32Float);
  media::MediaBuffer foreign = node->GetMediaData();
  EXPECT_TRUE(media::StreamDescEquals(foreign.stream, Stream(L"b")));
  EXPECT_TRUE(node->GetMediaData().IsEmpty());
  EXPECT_TRUE(node->GetMediaData().IsEmpty());
  node->Reset();
  EXPECT_EQ(node->GetSource(), nullptr);
  // In the test above the same question got PCM32Float once a stream was set. Undefined here shows
  // that Reset removed the tie to the stream along with the source.
  EXPECT_EQ(node->SetAudioType(AudioCodecType::Undefined, stream), AudioCodecType::Undefined) << "stream forgotten";
}

TEST(CoderNodeFactories, MpegTypesOnly) {
  EXPECT_NE(media::CreateAudioDecoderProcessor(AudioCodecType::MP2), nullptr);
  EXPECT_NE(media::CreateAudioDecoderProcessor(AudioCodecType::MP3), nullptr);
  // The factories answer an unsupported type with null, also for raw numbers cast to the enum, so
  // a caller must test the result before connecting the node.
  EXPECT_EQ(media::CreateAudioDecoderProcessor(AudioCodecType(27)), nullptr);
  EXPECT_EQ(media::CreateAudioDecoderProcessor(AudioCodecType::PCM16Fixed), nullptr);
  EXPECT_NE(media::CreateAudioEncoderProcessor(AudioCodecType::MP3), nullptr);
  EXPECT_EQ(media::CreateAudioEncoderProcessor(AudioCodecType(25)), nullptr);
}

}  // namespace
