// The wrapper that lays one audio buffer over new caller memory each call:
// reused while only it holds the buffer and the format stays, new otherwise,
// and no allocation once reused (its own program: it replaces the
// allocation functions).

#include <gtest/gtest.h>

#include <vector>

#include "../../../subm_common/tests/support/CountingNew.h"
#include "media/AudioBufferWrapper.h"

namespace {

using media::AudioCodecType;
using media::AudioFormat;

TEST(AudioBufferWrapper, PointsTheSameBufferAtNewMemoryWhileNobodyKeepsIt) {
  const AudioFormat stereo(AudioCodecType::PCM16Fixed, 48000, 2);
  std::vector<uint8_t> a(4 * 480), b(4 * 480);
  media::AudioBufferWrapper wrapper;
  media::AudioBuffer* first = wrapper.Wrap(stereo, a.data(), a.size()).get();
  ASSERT_NE(first, nullptr);
  first->SetTimestamp(99);

  const media::AudioBufferPtr& again = wrapper.Wrap(stereo, b.data(), 4 * 240);
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(again->GetData(), b.data());
  EXPECT_EQ(again->GetSampleCount(), 240u);
  EXPECT_EQ(again->GetTimestamp().GetCount(), 0);
  EXPECT_EQ(again->GetSampleRate(), 48000u);
  EXPECT_EQ(*again->GetFormat(), stereo);

  // Kept by a callee: the kept buffer stays on its memory.
  const media::AudioBufferPtr kept = again;
  const media::AudioBufferPtr& fresh = wrapper.Wrap(stereo, a.data(), a.size());
  EXPECT_NE(fresh.get(), kept.get());
  EXPECT_EQ(kept->GetData(), b.data());
  EXPECT_EQ(fresh->GetData(), a.data());

  // Another format: a buffer of that format.
  const AudioFormat mono(AudioCodecType::PCM32Float, 16000, 1);
  const media::AudioBufferPtr& other = wrapper.Wrap(mono, a.data(), 4 * 100);
  EXPECT_EQ(*other->GetFormat(), mono);
  EXPECT_EQ(other->GetSampleCount(), 100u);
}

TEST(AudioBufferWrapper, RefusesWhatWrapBytesRefusesAndRecovers) {
  const AudioFormat stereo(AudioCodecType::PCM16Fixed, 48000, 2);
  std::vector<uint8_t> a(4 * 480);
  media::AudioBufferWrapper wrapper;
  ASSERT_TRUE(wrapper.Wrap(stereo, a.data(), a.size()));
  EXPECT_FALSE(wrapper.Wrap(stereo, a.data(), 6)) << "a partial frame";
  EXPECT_FALSE(wrapper.Wrap(stereo, nullptr, a.size())) << "no memory";
  EXPECT_FALSE(wrapper.Wrap(stereo, a.data(), 0)) << "no size";
  EXPECT_FALSE(wrapper.Wrap(AudioFormat(), a.data(), a.size())) << "no format";
  const media::AudioBufferPtr& back = wrapper.Wrap(stereo, a.data(), a.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetSampleCount(), 480u);
}

TEST(AudioBufferWrapper, ReusedWrapsAllocateNothing) {
  const AudioFormat mono(AudioCodecType::PCM32Float, 48000, 1);
  std::vector<float> a(960), b(960);
  media::AudioBufferWrapper wrapper;
  ASSERT_TRUE(wrapper.Wrap(mono, a.data(), a.size() * sizeof(float)));
  TestSupport::ThreadAllocationCount count;
  for (int i = 0; i < 100; ++i) {
    std::vector<float>& memory = i % 2 == 0 ? b : a;
    media::AudioBufferPtr buffer = wrapper.Wrap(mono, memory.data(), memory.size() * sizeof(float));
    ASSERT_EQ(buffer->GetData(), reinterpret_cast<uint8_t*>(memory.data()));
  }
  EXPECT_EQ(count.Count(), 0);
}

}  // namespace
