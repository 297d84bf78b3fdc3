// The PCM partitioner cuts a stream into frames of its frame length.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/codecs/AudioPartitionerPcm.h"

namespace {

using media::AudioBuffer;
using media::AudioCodecType;
using media::AudioFormat;
using media::SampleCounter;

// With one channel a sample index is also a float index, and the 48000 rate matches the frame
// lengths below, so those lengths count samples of the ramp directly.
const AudioFormat kFloatMono(AudioCodecType::PCM32Float, 48000, 1);

// A mono float buffer holding first, first + 1, ...
media::AudioBufferPtr Ramp(uint64_t frames, float first) {
  // Whole numbers of this size are exact in a float, which lets the tests compare frames with
  // plain equality.
  auto b = AudioBuffer::CreateForFormatSized(kFloatMono, frames);
  auto* s = reinterpret_cast<float*>(b->GetData());
  for (uint64_t i = 0; i < frames; ++i) s[i] = first + float(i);
  return b;
}

// The callback captures this object's address, so a Frames must stay in place for as long as the
// partitioner may call it.
struct Frames {
  std::vector<std::vector<float>> frames;
  std::vector<int64_t> offsets;

  media::AudioPartitionerPcm::FrameCallback Callback() {
    return [this](const AudioBuffer& frame, const SampleCounter& offset) {
      const auto* s = reinterpret_cast<const float*>(frame.GetData());
      // The values are copied out, so later checks don't depend on the buffer passed to the
      // callback. A stereo frame of 4 samples gives 8 interleaved floats.
      frames.emplace_back(s, s + frame.GetSampleCount() * frame.GetChannelCount());
      offsets.push_back(offset.GetCount());
    };
  }
};

std::vector<float> RampValues(float first, size_t count) {
  std::vector<float> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = first + float(i);
  return v;
}

TEST(AudioPartitionerPcm, CutsAndKeepsThePartialFrame) {
  media::AudioPartitionerPcm partitioner(kFloatMono, SampleCounter(480, 48000));
  Frames seen;
  partitioner.frameCallback = seen.Callback();
  // 1000 samples are two frames of 480 and a rest of 40, which stays in the partitioner.
  partitioner.Put(*Ramp(1000, 0));
  ASSERT_EQ(seen.frames.size(), 2u);
  EXPECT_EQ(seen.frames[0], RampValues(0, 480));
  EXPECT_EQ(seen.frames[1], RampValues(480, 480));
  // The second frame begins at sample 480 of the stream, yet its offset is expected to be 0 too:
  // the offset is no running stream position.
  EXPECT_EQ(seen.offsets, (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(partitioner.GetFill(), 40);

  // The 40 kept samples hold 960 to 999 and this ramp goes on at 1000, so the third frame runs
  // unbroken from 960 to 1439.
  partitioner.Put(*Ramp(440, 1000));
  ASSERT_EQ(seen.frames.size(), 3u);
  EXPECT_EQ(seen.frames[2], RampValues(960, 480));
  EXPECT_EQ(partitioner.GetFill(), 0);
}

TEST(AudioPartitionerPcm, OneFrameBuffersPassStraightThrough) {
  media::AudioPartitionerPcm partitioner(kFloatMono, SampleCounter(480, 48000));
  Frames seen;
  partitioner.frameCallback = seen.Callback();
  for (int i = 0; i < 5; ++i) {
    // A different start for each round makes a frame left over from an earlier round fail the
    // comparison.
    partitioner.Put(*Ramp(480, float(i * 1000)));
    ASSERT_EQ(seen.frames.size(), size_t(i + 1));
    EXPECT_EQ(seen.frames.back(), RampValues(float(i * 1000), 480));
    EXPECT_EQ(partitioner.GetFill(), 0);
  }
}

TEST(AudioPartitionerPcm, LongInputMakesManyFramesAndSmallInputWaits) {
  media::AudioPartitionerPcm partitioner(kFloatMono, SampleCounter(100, 48000));
  Frames seen;
  partitioner.frameCallback = seen.Callback();
  partitioner.Put(*Ramp(30, 0));
  partitioner.Put(*Ramp(30, 30));
  EXPECT_TRUE(seen.frames.empty());
  EXPECT_EQ(partitioner.GetFill(), 60);
  // 60 waiting samples take 40 of the 390 to fill the first frame; the other 350 make three frames
  // and leave 50.
  partitioner.Put(*Ramp(390, 60));  // completes one, then three more, keeps 50
  ASSERT_EQ(seen.frames.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(seen.frames[i], RampValues(float(i * 100), 100));
  EXPECT_EQ(partitioner.GetFill(), 50);
}

TEST(AudioPartitionerPcm, FrameLengthZeroNeverCalls) {
  media::AudioPartitionerPcm partitioner(kFloatMono, SampleCounter(0, 48000));
  Frames seen;
  partitioner.frameCallback = seen.Callback();
  partitioner.Put(*Ramp(1000, 0));
  const float samples[4] = {1, 2, 3, 4};
  const float* channels[1] = {samples};
  // Both ways of feeding input are tried, because each has to cope with a frame length that
  // consumes nothing.
  partitioner.PutFromSource(channels, SampleCounter(4, 48000));
  EXPECT_TRUE(seen.frames.empty());
}

TEST(AudioPartitionerPcm, ConvertsInputAndTakesChannelArrays) {
  const AudioFormat stereo(AudioCodecType::PCM32Float, 48000, 2);
  media::AudioPartitionerPcm partitioner(stereo, SampleCounter(4, 48000));
  Frames seen;
  partitioner.frameCallback = seen.Callback();

  // 16-bit planar input is converted into the interleaved float frames.
  auto in = AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16FixedP, 48000, 2), 3);
  // Planar order puts the left channel first: 0.5, -0.5, 0.25, then the right: 0, 0.125, -1, after
  // dividing by 32768.
  const int16_t planar[6] = {16384, -16384, 8192, 0, 4096, -32768};
  std::memcpy(in->GetData(), planar, sizeof(planar));
  partitioner.Put(*in);
  EXPECT_TRUE(seen.frames.empty());

  const float left[3] = {0.25f, 0.5f, 0.75f};
  const float right[3] = {-0.25f, -0.5f, -0.75f};
  const float* channels[2] = {left, right};
  // Three converted samples are waiting, so the first of these completes the frame as 0.25, -0.25
  // and two remain. GetFill counts samples per channel, hence 2 and not 4.
  partitioner.PutFromSource(channels, SampleCounter(3, 48000));
  ASSERT_EQ(seen.frames.size(), 1u);
  EXPECT_EQ(seen.frames[0], (std::vector<float>{0.5f, 0.0f, -0.5f, 0.125f, 0.25f, -1.0f, 0.25f, -0.25f}));
  EXPECT_EQ(partitioner.GetFill(), 2);
  // The arrays are read from their start again: the two waiting samples come first, then 0.25 and
  // 0.5 with their right-hand partners.
  partitioner.PutFromSource(channels, SampleCounter(2, 48000));
  ASSERT_EQ(seen.frames.size(), 2u);
  EXPECT_EQ(seen.frames[1], (std::vector<float>{0.5f, -0.5f, 0.75f, -0.75f, 0.25f, -0.25f, 0.5f, -0.5f}));
}

}  // namespace
