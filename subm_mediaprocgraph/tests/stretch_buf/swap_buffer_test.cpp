/*
 * Tests a sample buffer with two halves: writes fill one half, and TakeFilled hands that half out
 * while later writes go to the other. Configure sets the channel count and a limit in frames,
 * where 0 means no limit. The cases cover writing by copy and by callback, a full half, a buffer
 * that was never configured, and emptying.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "stretch_buf/SwapAudioBuffer.h"

namespace {

using Media::SwapAudioBuffer;

// The length is in samples, not frames: Ramp(0, 6) is three stereo frames. Different start values
// show which write a stored sample came from.
std::vector<float> Ramp(float first, size_t n) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// With 4 stereo frames per half, the first write leaves room for one. The second offers three,
// stores 100 and 101 and returns false, so false does not mean that nothing was stored.
TEST(SwapAudioBuffer, WriteBeyondTheLimitStoresWhatFitsAndTakeGivesExactlyThat) {
  SwapAudioBuffer swap;
  swap.Configure(2, 4);  // 8 samples per half
  const auto a = Ramp(0, 6);
  EXPECT_TRUE(swap.Write(a.data(), 3));
  const auto b = Ramp(100, 6);
  EXPECT_FALSE(swap.Write(b.data(), 3));  // one frame fits
  EXPECT_FALSE(swap.Write(b.data(), 1));  // nothing fits
  size_t frames = 0;
  const float* filled = swap.TakeFilled(&frames);
  ASSERT_EQ(frames, 4u);
  EXPECT_EQ(std::vector<float>(filled, filled + 8), (std::vector<float>{0, 1, 2, 3, 4, 5, 100, 101}));

  // The next writes go to the other half; the taken data stays valid.
  const auto c = Ramp(200, 4);
  EXPECT_TRUE(swap.Write(c.data(), 2));
  EXPECT_EQ(filled[0], 0);
  size_t second = 0;
  const float* other = swap.TakeFilled(&second);
  EXPECT_NE(other, filled);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(std::vector<float>(other, other + 4), c);
}

// The callback writes straight into the buffer's memory. For 5 mono frames it is expected to run
// once, with the whole region at offset 0, interleaved and without a channel index.
TEST(SwapAudioBuffer, WriteFromHandsTheGrantedRegionToTheCallback) {
  SwapAudioBuffer swap;
  swap.Configure(1, 0);  // no limit
  int calls = 0;
  EXPECT_TRUE(swap.WriteFrom(
      [&](float* dst, const media::SampleCounter& count, const media::SampleCounter& offset,
          dsp::AudioChannelPlacement placement, std::optional<size_t> channel) {
        ++calls;
        EXPECT_EQ(count.GetCount(), 5);
        EXPECT_EQ(offset.GetCount(), 0);
        EXPECT_EQ(placement, dsp::AudioChannelPlacement::Interleaved);
        EXPECT_FALSE(channel.has_value());
        for (int i = 0; i < 5; ++i) dst[i] = float(i);
      },
      5, 48000));
  EXPECT_EQ(calls, 1);
  size_t frames = 0;
  const float* data = swap.TakeFilled(&frames);
  EXPECT_EQ(frames, 5u);
  EXPECT_EQ(data[4], 4);
}

// The frame counts are preset to 3 and 9, so the zeros must come from the calls themselves.
// Without Configure, both pointer results are null.
TEST(SwapAudioBuffer, WithoutChannelsEverythingIsRefused) {
  SwapAudioBuffer swap;
  size_t frames = 3;
  bool ok = true;
  EXPECT_EQ(swap.Reserve(&frames, &ok), nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(frames, 0u);
  const float x[3] = {};
  EXPECT_FALSE(swap.Write(x, 3));
  frames = 9;
  EXPECT_EQ(swap.TakeFilled(&frames), nullptr);
  EXPECT_EQ(frames, 0u);
}

// Each write fills the limit of two stereo frames before the buffer is emptied, once by Clear and
// once by calling Configure again with the same values.
TEST(SwapAudioBuffer, ClearAndConfigureEmptyBothHalves) {
  SwapAudioBuffer swap;
  swap.Configure(2, 2);
  const float x[4] = {1, 2, 3, 4};
  swap.Write(x, 2);
  swap.Clear();
  size_t frames = 9;
  swap.TakeFilled(&frames);
  EXPECT_EQ(frames, 0u);
  swap.Write(x, 2);
  swap.Configure(2, 2);
  swap.TakeFilled(&frames);
  EXPECT_EQ(frames, 0u);
}

}  // namespace
