/*
 * Checks the operations that work on part of a block's channels or frames: counting mask bits,
 * writing silence, mixing into selected channels and averaging down to mono. A mask covers
 * channels 0 to 31 by bit, and bits beyond the channel count are ignored. The clearing tests and
 * the mix over all types apply the same rule by hand to a copy and compare, so what is not
 * selected is checked to stay unchanged.
 */
#include "dsp/PcmChannels.h"

#include <gtest/gtest.h>

#include "PcmTestUtil.h"

namespace dsp::test {
namespace {

TEST(PcmChannels, CountMaskedChannels) {
  struct Row { uint32_t n, mask, count, highest; };
  // Mask 0x0B with 4 channels selects 0, 1 and 3: count 3, highest bit 8. With 3 channels, 0x18
  // has only bits past the end and selects none. 33 channels give 0 even with all bits set.
  const Row rows[] = {
      {4, 0x0B, 3, 8},           {32, 0xFFFFFFFF, 32, 0x80000000}, {33, 0xFFFFFFFF, 0, 0},
      {3, 0x18, 0, 0},           {0, 0xFF, 0, 0},                  {1, 1, 1, 1},
      {2, 0x07, 2, 2},           {32, 0x80000001, 2, 0x80000000},  {31, 0x80000000, 0, 0},
  };
  for (const Row& r : rows) {
    // A starting value that no row expects shows that the highest bit is written even when the
    // count is 0.
    uint32_t highest = 1234;
    EXPECT_EQ(CountMaskedChannels(r.n, r.mask, &highest), r.count) << r.n << " " << r.mask;
    EXPECT_EQ(highest, r.highest) << r.n << " " << r.mask;
    EXPECT_EQ(CountMaskedChannels(r.n, r.mask), r.count);
  }
  EXPECT_TRUE(IsFullChannelMask(32, 0xFFFFFFFF));
  EXPECT_FALSE(IsFullChannelMask(32, 0x7FFFFFFF));
  // Bits above channel 2 do not matter, while more than 32 channels are not full even with all
  // bits set.
  EXPECT_TRUE(IsFullChannelMask(3, 0xFF));
  EXPECT_FALSE(IsFullChannelMask(33, 0xFFFFFFFF));
}

// Clearing by mask, in both layouts and every type, against an independent
// expectation: the selected channels below 32 become silence (0x80 for u8).
TEST(PcmChannels, ClearChannelsByMask) {
  struct Row { uint32_t channels; uint32_t mask; };
  const Row rows[] = {{1, 1}, {2, 2}, {3, 0x05}, {4, 0xF}, {32, 1}, {32, 0xFFFFFFFF},
                      {40, 0xFFFFFFFF}, {40, 0x80000002}, {3, 0x18}, {5, 0}};
  const uint64_t frames = 3;
  for (const TypeDesc& t : AllTypes()) {
    for (const Row& r : rows) {
      for (bool planar : {false, true}) {
        SCOPED_TRACE(std::string(t.name) + " ch " + std::to_string(r.channels) + " mask " +
                     std::to_string(r.mask) + (planar ? " planar" : " interleaved"));
        std::vector<uint8_t> data = MakeSamples(t.type, frames * r.channels, r.channels);
        std::vector<uint8_t> want = data;
        // Channels from 32 on have no mask bit and keep their data. The bound also protects the
        // shift, since shifting a 32-bit value by 32 is undefined.
        for (uint32_t c = 0; c < r.channels && c < 32; ++c) {
          if (!(r.mask & (1u << c))) continue;
          for (uint64_t f = 0; f < frames; ++f)
            PutSilence(want, t.type, planar ? c * frames + f : f * r.channels + c);
        }
        const bool ok = planar ? ClearChannelsPlanar(data.data(), t.width, t.is_float, frames,
                                                     r.channels, r.mask)
                               : ClearChannelsInterleaved(data.data(), t.width, t.is_float,
                                                          frames, r.channels, r.mask);
        EXPECT_TRUE(ok);
        EXPECT_EQ(data, want);
      }
    }
  }
  uint8_t u8[4] = {1, 2, 3, 4};
  EXPECT_TRUE(ClearChannelsInterleaved(u8, 8, false, 2, 2, 1));
  EXPECT_EQ(u8[0], 0x80);
  EXPECT_EQ(u8[1], 2);
  EXPECT_FALSE(ClearChannelsInterleaved(u8, 12, false, 2, 2, 1));
  EXPECT_FALSE(ClearChannelsPlanar(u8, 16, true, 2, 2, 1));
  EXPECT_TRUE(ClearChannelsPlanar(u8, 8, false, 0, 2, 1));
  EXPECT_EQ(u8[3], 4);
}

TEST(PcmChannels, ClearFrames) {
  struct Row { uint64_t first, count, total; };
  // The range is cut at the end of the block: first 2, count 10 of 5 frames clears frames 2 to 4.
  // A first frame at or past the end clears nothing.
  const Row rows[] = {{2, 10, 5}, {5, 1, 5}, {0, 5, 5}, {1, 2, 5}, {0, 0, 5}, {7, 1, 5}};
  const uint32_t channels = 2;
  for (const TypeDesc& t : AllTypes()) {
    for (const Row& r : rows) {
      for (bool planar : {false, true}) {
        SCOPED_TRACE(std::string(t.name) + " first " + std::to_string(r.first) + " count " +
                     std::to_string(r.count) + (planar ? " planar" : " interleaved"));
        std::vector<uint8_t> data = MakeSamples(t.type, r.total * channels, 7);
        std::vector<uint8_t> want = data;
        for (uint64_t f = r.first; f < r.first + r.count && f < r.total; ++f)
          for (uint32_t c = 0; c < channels; ++c)
            PutSilence(want, t.type, planar ? c * r.total + f : f * channels + c);
        if (planar)
          ClearFramesPlanar(data.data(), t.width, t.is_float, r.first, r.count, r.total, channels);
        else
          ClearFramesInterleaved(data.data(), t.width, t.is_float, r.first, r.count, r.total,
                                 channels);
        EXPECT_EQ(data, want);
      }
    }
  }
  uint8_t bytes[4] = {1, 2, 3, 4};
  ClearFramesInterleaved(bytes, 12, false, 0, 2, 2, 2);
  EXPECT_EQ(bytes[0], 1);
}

TEST(PcmChannels, MixIntoSelectedChannels) {
  // Four destination channels, mask 0x05, a two-channel source.
  float dst[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int16_t src[4] = {16384, -16384, 8192, 0};
  // The two source channels go to the set bits in order, 0 and 2. The last two arguments are the
  // destination gain 0 and the source gain 1, so dst[0] becomes 1 * 0 + 16384 / 32768 = 0.5, and
  // channels 1 and 3 keep their values.
  ASSERT_TRUE(MixIntoChannelsInterleaved(dst, 32, true, src, 16, false, 2, 4, 0x05, 0.0, 1.0));
  const float want[8] = {0.5f, 2, -0.5f, 4, 0.25f, 6, 0.0f, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], want[i]) << i;

  // Gains 1 and 1 add without clipping; full mask.
  double d2[2] = {0.75, -0.75};
  const double s2[2] = {0.75, -0.75};
  ASSERT_TRUE(MixIntoChannelsInterleaved(d2, 64, true, s2, 64, true, 1, 2, 0x3, 1.0, 1.0));
  EXPECT_EQ(d2[0], 1.5);
  EXPECT_EQ(d2[1], -1.5);

  // 8-bit source: (u - 128) / 128.
  float d3[1] = {0.25f};
  const uint8_t s3[1] = {0};
  // The sum is 0.25 * 2 + (0 - 128) / 128 * 0.5 = 0.
  ASSERT_TRUE(MixIntoChannelsInterleaved(d3, 32, true, s3, 8, false, 1, 1, 1, 2.0, 0.5));
  EXPECT_EQ(d3[0], 0.0f);

  // A 16-bit destination is refused; an unsupported source writes nothing.
  int16_t i16[2] = {5, 6};
  EXPECT_FALSE(MixIntoChannelsInterleaved(i16, 16, false, src, 16, false, 1, 2, 3, 1, 1));
  EXPECT_EQ(i16[0], 5);
  float d4[2] = {9, 9};
  EXPECT_TRUE(MixIntoChannelsInterleaved(d4, 32, true, src, 12, false, 1, 2, 3, 0, 1));
  // Bit 2 is beyond the 2 channels, and 33 channels are too many for the mask, so neither call
  // selects a channel.
  EXPECT_TRUE(MixIntoChannelsInterleaved(d4, 32, true, src, 16, false, 1, 2, 0x4, 0, 1));
  EXPECT_TRUE(MixIntoChannelsInterleaved(d4, 32, true, src, 16, false, 1, 33, 1, 0, 1));
  EXPECT_EQ(d4[0], 9);
  EXPECT_EQ(d4[1], 9);
}

TEST(PcmChannels, MixMatchesRuleForEverySourceType) {
  for (const TypeDesc& s : AllTypes()) {
    for (const TypeDesc& d : AllTypes()) {
      if (!d.is_float) continue;
      SCOPED_TRACE(PairName(d.type, s.type));
      const uint64_t frames = 9;
      const uint32_t n = 3;
      const uint32_t mask = 0x6;  // channels 1 and 2
      // The source holds just the two selected channels side by side, so channel j of it pairs
      // with destination channel 1 + j.
      const std::vector<uint8_t> src = MakeSamples(s.type, frames * 2, 3);
      std::vector<uint8_t> dst = MakeSamples(d.type, frames * n, 4);
      std::vector<uint8_t> want = dst;
      for (uint64_t f = 0; f < frames; ++f) {
        for (uint32_t j = 0; j < 2; ++j) {
          const uint64_t di = f * n + 1 + j;
          Value sv = Get(src.data(), s.type, f * 2 + j);
          // Integers are scaled by half their range, 2^15 for 16-bit; the 64-bit shift keeps 2^31
          // positive for 32-bit.
          double v = sv.is_float ? sv.f : double(sv.i) / double(int64_t(1) << (BitsOf(s.type) - 1));
          // A double source is narrowed before the gain, not after, which can change the last bit.
          if (d.type == SampleType::kFloat && s.type == SampleType::kDouble) v = float(v);
          const double old = Get(dst.data(), d.type, di).f;
          const std::vector<uint8_t> b = Block(d.type, {F(v * 0.5 + old * 0.25)});
          std::memcpy(want.data() + di * d.bytes, b.data(), d.bytes);
        }
      }
      ASSERT_TRUE(MixIntoChannelsInterleaved(dst.data(), d.width, d.is_float, src.data(), s.width,
                                             s.is_float, frames, n, mask, 0.25, 0.5));
      for (size_t i = 0; i < frames * n; ++i)
        EXPECT_TRUE(SameValue(Get(dst.data(), d.type, i), Get(want.data(), d.type, i))) << i;
    }
  }
}

TEST(PcmChannels, DownmixToMono) {
  const int16_t two[2] = {32767, -32768};
  float out = 0;
  // The mean is (32767 - 32768) / 2 = -0.5, and divided by 32768 that is -1 / 65536, exact in
  // float.
  ASSERT_TRUE(DownmixToMonoFloat(&out, 32, true, two, 16, false, 1, 2));
  EXPECT_EQ(out, -0.0000152587890625f);
  double dout = 0;
  ASSERT_TRUE(DownmixToMonoFloat(&dout, 64, true, two, 16, false, 1, 2));
  EXPECT_EQ(dout, -0.0000152587890625);

  // One channel equals the plain conversion, for every source type.
  for (const TypeDesc& s : AllTypes()) {
    const std::vector<uint8_t> src = MakeSamples(s.type, 11, 5);
    std::vector<float> a(11), b(11);
    ASSERT_TRUE(DownmixToMonoFloat(a.data(), 32, true, src.data(), s.width, s.is_float, 11, 1));
    ASSERT_TRUE(ConvertPcm(b.data(), 32, true, src.data(), s.width, s.is_float, 11, 1));
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), 11 * sizeof(float))) << s.name;
  }

  // Three u8 channels: sum of signed values times 2^-7 / 3.
  const uint8_t u8[3] = {255, 0, 128};
  // The signed values are 127, -128 and 0, with the sum -1.
  ASSERT_TRUE(DownmixToMonoFloat(&out, 32, true, u8, 8, false, 1, 3));
  EXPECT_EQ(out, -1.0f * (0.0078125f / 3.0f));

  // A destination that is not float is refused; an unsupported source or zero channels returns
  // true and leaves keep at 7.
  float keep = 7;
  EXPECT_FALSE(DownmixToMonoFloat(&keep, 16, false, two, 16, false, 1, 2));
  EXPECT_TRUE(DownmixToMonoFloat(&keep, 32, true, two, 12, false, 1, 2));
  EXPECT_TRUE(DownmixToMonoFloat(&keep, 32, true, two, 16, false, 1, 0));
  EXPECT_EQ(keep, 7);
}

}  // namespace
}  // namespace dsp::test
