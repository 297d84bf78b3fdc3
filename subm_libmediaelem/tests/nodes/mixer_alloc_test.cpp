// The channel mixer node mixes without allocating once running: its
// working buffers and its output buffer are the same size call after call
// (its own program: it replaces the allocation functions).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../subm_common/tests/support/CountingNew.h"
#include "NodeTestSource.h"
#include "media/nodes/AudioStreamChannelMixer.h"

namespace {

using media::AudioCodecType;

TEST(MixerNode, RepeatedMixingAllocatesNothing) {
  constexpr uint32_t kFrames = 480;
  const struct Row {
    uint32_t in, out;
    AudioCodecType type;
  } rows[] = {
      {6, 2, AudioCodecType::PCM32Float}, {6, 2, AudioCodecType::PCM16Fixed}, {2, 1, AudioCodecType::PCM32Float},
      {2, 1, AudioCodecType::PCM16Fixed}, {1, 2, AudioCodecType::PCM32Float}, {2, 2, AudioCodecType::PCM16Fixed},
      {2, 4, AudioCodecType::PCM32Float}, {8, 2, AudioCodecType::PCM32Float},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.in) + " to " + std::to_string(r.out) +
                 (r.type == AudioCodecType::PCM16Fixed ? " (16-bit)" : " (float)"));
    const auto stream = node_test::Stream(L"a");
    auto source = std::make_shared<node_test::RepeatSource>(std::vector<float>(r.in * kFrames, 0.25f), r.in,
                                                            48000, stream);
    auto mixer = media::CreateAudioStreamChannelMixer(1);
    mixer->SetStream(stream, media::MediaType::Audio);
    ASSERT_EQ(mixer->SetAudioType(r.type, stream), r.type);
    ASSERT_TRUE(mixer->SetChannels(r.in, r.out, 48000));
    mixer->SetSource(source);
    ASSERT_FALSE(mixer->GetMediaData().IsEmpty());  // makes the working buffers
    long allocations = 0;
    uint64_t frames = 0;
    {
      TestSupport::ThreadAllocationCount count;
      for (int i = 0; i < 100; ++i) frames += mixer->GetMediaData().audio->GetSampleCount();
      allocations = count.Count();
    }
    EXPECT_EQ(frames, 100u * kFrames);
    EXPECT_EQ(allocations, 0);
  }
}

}  // namespace
