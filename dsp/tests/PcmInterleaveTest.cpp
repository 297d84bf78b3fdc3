/*
 * Tests conversions that also move samples between interleaved and planar layout. The broad test
 * builds the expected bytes sample by sample with PutConverted and compares whole buffers, for the
 * general calls and again for the float-specific ones when a side is 32-bit float. The smaller
 * tests pin exact results for scaling, clipping, rounding and 24-bit packing, and the return
 * values for unsupported types.
 */
#include "dsp/PcmInterleave.h"

#include <gtest/gtest.h>

#include "PcmTestUtil.h"

namespace dsp::test {
namespace {

// Every ordered type pair, both directions, several channel and frame counts:
// each sample lands at its layout position with the same-layout value.
TEST(PcmInterleave, EveryPairAndShapeMatchesPerSampleRule) {
  const uint32_t channel_counts[] = {1, 2, 3, 4, 8, 12};
  const uint64_t frame_counts[] = {0, 1, 5, 67, 1100};
  for (const TypeDesc& s : AllTypes()) {
    for (const TypeDesc& d : AllTypes()) {
      for (uint32_t ch : channel_counts) {
        for (uint64_t fr : frame_counts) {
          // 1100 frames span several chunks of the type-changing paths.
          if (fr > 1000 && ch != 2 && ch != 3 && ch != 8) continue;
          SCOPED_TRACE(PairName(d.type, s.type) + " ch " + std::to_string(ch) + " fr " +
                       std::to_string(fr));
          const std::vector<uint8_t> src = MakeSamples(s.type, fr * ch, ch + uint32_t(fr));
          // The four spare bytes stay 0xEE and whole vectors are compared, so a write just past
          // the last sample fails. They also keep the buffers non-empty when fr is 0.
          std::vector<uint8_t> planar(fr * ch * d.bytes + 4, 0xEE);
          std::vector<uint8_t> inter(fr * ch * d.bytes + 4, 0xEE);
          std::vector<uint8_t> want_planar = planar, want_inter = inter;
          // Both results read the same source block, once as interleaved and once as planar. With
          // fr 5, ch 2, f 3 and c 1, deinterleaving moves sample 7 to 8 and interleaving moves 8
          // to 7.
          for (uint64_t f = 0; f < fr; ++f) {
            for (uint32_t c = 0; c < ch; ++c) {
              // Deinterleave: source sample f*ch+c to destination c*fr+f.
              PutConverted(want_planar, d.type, c * fr + f, src, s.type, f * ch + c);
              // Interleave: source sample c*fr+f to destination f*ch+c.
              PutConverted(want_inter, d.type, f * ch + c, src, s.type, c * fr + f);
            }
          }
          ASSERT_TRUE(ConvertPcmDeinterleave(planar.data(), d.width, d.is_float, src.data(), fr,
                                             ch, s.width, s.is_float));
          ASSERT_TRUE(ConvertPcmInterleave(inter.data(), d.width, d.is_float, src.data(), fr, ch,
                                           s.width, s.is_float));
          EXPECT_EQ(planar, want_planar);
          EXPECT_EQ(inter, want_inter);
          // The float entry points must give the same bytes as the general calls, spare bytes
          // included.
          if (d.type == SampleType::kFloat) {
            std::vector<uint8_t> p2(planar.size(), 0xEE), i2(inter.size(), 0xEE);
            ASSERT_TRUE(DeinterleaveToFloat(reinterpret_cast<float*>(p2.data()), src.data(), fr,
                                            ch, s.width, s.is_float));
            ASSERT_TRUE(InterleaveToFloat(reinterpret_cast<float*>(i2.data()), src.data(), fr,
                                          ch, s.width, s.is_float));
            EXPECT_EQ(p2, want_planar);
            EXPECT_EQ(i2, want_inter);
          }
          if (s.type == SampleType::kFloat) {
            std::vector<uint8_t> p2(planar.size(), 0xEE), i2(inter.size(), 0xEE);
            const float* fsrc = reinterpret_cast<const float*>(src.data());
            ASSERT_TRUE(DeinterleaveFromFloat(p2.data(), d.width, d.is_float, fsrc, fr, ch));
            ASSERT_TRUE(InterleaveFromFloat(i2.data(), d.width, d.is_float, fsrc, fr, ch));
            EXPECT_EQ(p2, want_planar);
            EXPECT_EQ(i2, want_inter);
          }
        }
      }
    }
  }
}

TEST(PcmInterleave, StereoRoundTrip) {
  const std::vector<int16_t> inter = {100, -200, 300, -400, 32767, -32768};
  float planar[6];
  ASSERT_TRUE(DeinterleaveToFloat(planar, inter.data(), 3, 2, 16, false));
  // Left samples come first, then right. A 16-bit integer over 32768 is exact in a float, so
  // equality holds and the way back restores the input.
  const float want[6] = {100 / 32768.f, 300 / 32768.f, 32767 / 32768.f,
                         -200 / 32768.f, -400 / 32768.f, -1.f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(planar[i], want[i]) << i;
  std::vector<int16_t> back(6);
  ASSERT_TRUE(InterleaveFromFloat(back.data(), 16, false, planar, 3, 2));
  EXPECT_EQ(back, inter);
}

TEST(PcmInterleave, Packed24MovesWholeGroups) {
  std::vector<uint8_t> src(2 * 3 * 3);
  // Bytes run from 1 to 18 and a frame is nine bytes, so channel 0 owns 1 to 3 in frame 0 and 10
  // to 12 in frame 1.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i + 1);
  std::vector<uint8_t> dst(src.size());
  ASSERT_TRUE(ConvertPcmDeinterleave(dst.data(), 24, false, src.data(), 2, 3, 24, false));
  EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 3, dst.begin() + 6),
            (std::vector<uint8_t>{10, 11, 12}));
}

TEST(PcmInterleave, EdgeValues) {
  // 64-bit float to 16-bit through the strided loop.
  const double src[10] = {1.0e9, -1.0e9, 1.0, -1.0, 0.00009, -0.00009, 1.5, -1.5, 0.0, 0.0};
  int16_t dst[10];
  ASSERT_TRUE(ConvertPcmDeinterleave(dst, 16, false, src, 5, 2, 64, true));
  // Even source entries form the first plane, odd ones the second. 0.00009 * 32768 is about 2.95
  // and is cut toward zero to 2; 1.0 and above clip to 32767.
  const int16_t want[10] = {32767, 32767, 2, 32767, 0, -32768, -32768, -2, -32768, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(dst[i], want[i]) << i;
  // 8-bit 128 interleaved to 64-bit float is 0.0; 16-bit -1 to 8-bit is 127.
  const uint8_t u8[2] = {128, 128};
  double out[2];
  ASSERT_TRUE(ConvertPcmInterleave(out, 64, true, u8, 1, 2, 8, false));
  EXPECT_EQ(out[0], 0.0);
  // Integer narrowing rounds down: -1 shifted right by 8 stays -1, and adding 128 gives 127.
  // Cutting toward zero would give 128.
  const int16_t minus1[2] = {-1, -1};
  uint8_t b[2];
  ASSERT_TRUE(ConvertPcmDeinterleave(b, 8, false, minus1, 1, 2, 16, false));
  EXPECT_EQ(b[0], 127);
  // No clipping between float types.
  const double big[2] = {1.5, -1.5};
  float fb[2];
  ASSERT_TRUE(ConvertPcmDeinterleave(fb, 32, true, big, 1, 2, 64, true));
  EXPECT_EQ(fb[0], 1.5f);
}

TEST(PcmInterleave, UnsupportedTypes) {
  const int16_t src[4] = {1, 2, 3, 4};
  uint8_t dst[16];
  std::memset(dst, 0xEE, sizeof dst);
  EXPECT_FALSE(ConvertPcmDeinterleave(dst, 12, false, src, 2, 2, 16, false));
  EXPECT_FALSE(ConvertPcmInterleave(dst, 12, false, src, 2, 2, 16, false));
  // An unsupported source differs from an unsupported destination here: the general calls return
  // true yet write nothing, while the ToFloat calls below return false.
  EXPECT_TRUE(ConvertPcmDeinterleave(dst, 16, false, src, 2, 2, 12, false));
  EXPECT_TRUE(ConvertPcmInterleave(dst, 16, false, src, 2, 2, 12, false));
  EXPECT_FALSE(DeinterleaveToFloat(reinterpret_cast<float*>(dst), src, 2, 2, 12, false));
  EXPECT_FALSE(InterleaveToFloat(reinterpret_cast<float*>(dst), src, 2, 2, 16, true));
  EXPECT_FALSE(DeinterleaveFromFloat(dst, 64, false, reinterpret_cast<const float*>(src), 1, 2));
  EXPECT_FALSE(InterleaveFromFloat(dst, 8, true, reinterpret_cast<const float*>(src), 1, 2));
  for (uint8_t b : dst) EXPECT_EQ(b, 0xEE);
  // A lookup with kInvalid yields null, so a caller that may hold that type must test the result
  // before calling it.
  EXPECT_EQ(GetDeinterleaveKernel(SampleType::kInvalid, SampleType::kInt16), nullptr);
  EXPECT_NE(GetInterleaveKernel(SampleType::kInt16, SampleType::kDouble), nullptr);
}

}  // namespace
}  // namespace dsp::test
