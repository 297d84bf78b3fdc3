/*
 * Checks the copies between separate channel arrays and one block, interleaved or planar,
 * converting the sample type on the way. The first test runs every shape over all type pairs and
 * builds its expectation sample by sample with PutConverted, starting from a copy of the prefilled
 * destination, so a write outside the requested frames shows up as a difference. The second works
 * through small arrays with literal results: offsets, null entries, a plane shorter than the
 * request, clipping and refused types.
 */
#include "dsp/PcmChannelArrays.h"

#include <gtest/gtest.h>

#include "PcmTestUtil.h"

namespace dsp::test {
namespace {

// Every type pair and the four shapes, with offsets on both sides, a null
// entry, and planar planes longer than the frames converted.
TEST(PcmChannelArrays, EveryShapeAndTypePair) {
  const uint32_t channel_counts[] = {1, 2, 3};
  const uint64_t frames = 5;
  // Different offsets on each side make a mix-up of the two visible. Arrays count frames from
  // arr_off, blocks from blk_off.
  const uint64_t arr_off = 2, blk_off = 3, plane = 11;  // planes hold 11 frames
  for (const TypeDesc& s : AllTypes()) {
    for (const TypeDesc& d : AllTypes()) {
      for (uint32_t ch : channel_counts) {
        for (bool with_null : {false, true}) {
          SCOPED_TRACE(PairName(d.type, s.type) + " ch " + std::to_string(ch) +
                       (with_null ? " null" : ""));
          // 99 matches no channel. With one channel and a null entry the only array is null, so
          // nothing at all may be written.
          const uint32_t null_ch = with_null ? ch - 1 : 99;
          // Channel arrays as source.
          std::vector<std::vector<uint8_t>> runs;
          std::vector<const void*> ptrs;
          for (uint32_t c = 0; c < ch; ++c) {
            runs.push_back(MakeSamples(s.type, arr_off + frames, c + 1));
            ptrs.push_back(c == null_ch ? nullptr : runs.back().data());
          }
          for (uint32_t c = 0; c < ch; ++c) ptrs[c] = c == null_ch ? nullptr : runs[c].data();
          // Into an interleaved block at frame offset blk_off.
          std::vector<uint8_t> inter = MakeSamples(d.type, (blk_off + frames) * ch, 50);
          // Null channels and the frames before blk_off keep their filler here, so the call must
          // leave them alone as well.
          std::vector<uint8_t> want = inter;
          // Interleaved, a sample sits at frame * ch + c: with 3 channels, frame 0 of channel 1
          // goes to index (3 + 0) * 3 + 1 = 10.
          for (uint32_t c = 0; c < ch; ++c)
            if (c != null_ch)
              for (uint64_t f = 0; f < frames; ++f)
                PutConverted(want, d.type, (blk_off + f) * ch + c, runs[c], s.type, arr_off + f);
          ASSERT_TRUE(ChannelArraysToInterleaved(inter.data(), d.width, d.is_float, blk_off,
                                                 ptrs.data(), s.width, s.is_float, arr_off,
                                                 frames, ch));
          EXPECT_EQ(inter, want);
          // Into a planar block of plane length `plane` at frame offset blk_off.
          std::vector<uint8_t> planar = MakeSamples(d.type, plane * ch, 51);
          want = planar;
          // Planar, each channel starts plane samples after the last: frame 0 of channel 1 goes to
          // index 11 + 3 = 14. Frames 8 to 10 of each plane lie past the copy and must stay.
          for (uint32_t c = 0; c < ch; ++c)
            if (c != null_ch)
              for (uint64_t f = 0; f < frames; ++f)
                PutConverted(want, d.type, c * plane + blk_off + f, runs[c], s.type, arr_off + f);
          ASSERT_TRUE(ChannelArraysToPlanar(planar.data(), d.width, d.is_float, blk_off,
                                            ptrs.data(), s.width, s.is_float, arr_off, frames, ch,
                                            plane));
          EXPECT_EQ(planar, want);

          // Blocks as source, channel arrays as destination.
          const std::vector<uint8_t> src_inter = MakeSamples(s.type, (blk_off + frames) * ch, 60);
          const std::vector<uint8_t> src_planar = MakeSamples(s.type, plane * ch, 61);
          for (bool from_planar : {false, true}) {
            std::vector<std::vector<uint8_t>> outs, wants;
            std::vector<void*> optrs;
            for (uint32_t c = 0; c < ch; ++c) {
              // Two spare frames follow the copied ones, so an overrun changes data that wants
              // still holds.
              outs.push_back(MakeSamples(d.type, arr_off + frames + 2, 70 + c));
              wants.push_back(outs.back());
            }
            for (uint32_t c = 0; c < ch; ++c) {
              optrs.push_back(c == null_ch ? nullptr : outs[c].data());
              if (c == null_ch) continue;
              for (uint64_t f = 0; f < frames; ++f) {
                // The block is now the source, so blk_off applies to reads and arr_off to writes;
                // both index formulas are otherwise the same as above.
                if (from_planar)
                  PutConverted(wants[c], d.type, arr_off + f, src_planar, s.type,
                               c * plane + blk_off + f);
                else
                  PutConverted(wants[c], d.type, arr_off + f, src_inter, s.type,
                               (blk_off + f) * ch + c);
              }
            }
            if (from_planar) {
              ASSERT_TRUE(PlanarToChannelArrays(optrs.data(), d.width, d.is_float, arr_off,
                                                src_planar.data(), s.width, s.is_float, blk_off,
                                                frames, ch, plane));
            } else {
              ASSERT_TRUE(InterleavedToChannelArrays(optrs.data(), d.width, d.is_float, arr_off,
                                                     src_inter.data(), s.width, s.is_float,
                                                     blk_off, frames, ch));
            }
            EXPECT_EQ(outs, wants) << (from_planar ? "planar" : "interleaved");
            // The float variants must give the same bytes as the general calls. Their buffers use
            // the same seeds as outs, which lets wants serve again.
            if (d.type == SampleType::kFloat) {
              std::vector<std::vector<uint8_t>> fouts;
              std::vector<float*> fptrs;
              for (uint32_t c = 0; c < ch; ++c)
                fouts.push_back(MakeSamples(d.type, arr_off + frames + 2, 70 + c));
              for (uint32_t c = 0; c < ch; ++c)
                fptrs.push_back(c == null_ch ? nullptr
                                             : reinterpret_cast<float*>(fouts[c].data()));
              if (from_planar) {
                ASSERT_TRUE(PlanarToFloatChannels(fptrs.data(), arr_off, src_planar.data(),
                                                  s.width, s.is_float, blk_off, frames, ch,
                                                  plane));
              } else {
                ASSERT_TRUE(InterleavedToFloatChannels(fptrs.data(), arr_off, src_inter.data(),
                                                       s.width, s.is_float, blk_off, frames, ch));
              }
              EXPECT_EQ(fouts, wants);
            }
          }
        }
      }
    }
  }
}

TEST(PcmChannelArrays, EdgeRows) {
  // Two 16-bit arrays into an interleaved block at frame offset 1.
  const int16_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  const void* arrays[2] = {a, b};
  int16_t block[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // Frame offset 1 skips one whole frame, two samples here, so the first pair stays at -1.
  ASSERT_TRUE(ChannelArraysToInterleaved(block, 16, false, 1, arrays, 16, false, 0, 3, 2));
  EXPECT_EQ(std::vector<int16_t>(block, block + 8),
            (std::vector<int16_t>{-1, -1, 1, 4, 2, 5, 3, 6}));
  const void* with_null[2] = {a, nullptr};
  int16_t block2[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The null second entry leaves its column at -1; the channels still lie two apart.
  ASSERT_TRUE(ChannelArraysToInterleaved(block2, 16, false, 1, with_null, 16, false, 0, 3, 2));
  EXPECT_EQ(std::vector<int16_t>(block2, block2 + 8),
            (std::vector<int16_t>{-1, -1, 1, -1, 2, -1, 3, -1}));

  // One channel, source offset 5.
  const int16_t one[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const void* one_arr[1] = {one};
  int16_t out3[3];
  ASSERT_TRUE(ChannelArraysToInterleaved(out3, 16, false, 0, one_arr, 16, false, 5, 3, 1));
  EXPECT_EQ(std::vector<int16_t>(out3, out3 + 3), (std::vector<int16_t>{5, 6, 7}));

  // A planar block of 2 channels and 4 frames read from offset 0 and 1: each
  // plane is read from its own start.
  const int16_t planar[8] = {0, 1, 2, 3, 10, 11, 12, 13};
  int16_t c0[4] = {}, c1[4] = {};
  void* outs[2] = {c0, c1};
  ASSERT_TRUE(PlanarToChannelArrays(outs, 16, false, 0, planar, 16, false, 0, 4, 2, 4));
  EXPECT_EQ(std::vector<int16_t>(c1, c1 + 4), (std::vector<int16_t>{10, 11, 12, 13}));
  int16_t d0[3] = {}, d1[3] = {};
  void* outs2[2] = {d0, d1};
  // Offset 1 counts within each plane: channel 1 starts at 4 + 1 = 5, which holds 11.
  ASSERT_TRUE(PlanarToChannelArrays(outs2, 16, false, 0, planar, 16, false, 1, 3, 2, 4));
  EXPECT_EQ(std::vector<int16_t>(d0, d0 + 3), (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<int16_t>(d1, d1 + 3), (std::vector<int16_t>{11, 12, 13}));
  // Frames beyond the plane are not read: offset 2 with 5 frames gives 2.
  int16_t e0[5] = {-7, -7, -7, -7, -7}, e1[5] = {-7, -7, -7, -7, -7};
  void* outs3[2] = {e0, e1};
  // Only 4 - 2 = 2 frames are left in a plane. Without the cap, channel 0 would run on into the
  // samples of channel 1, and channel 1 past the end of the block.
  ASSERT_TRUE(PlanarToChannelArrays(outs3, 16, false, 0, planar, 16, false, 2, 5, 2, 4));
  EXPECT_EQ(std::vector<int16_t>(e1, e1 + 5), (std::vector<int16_t>{12, 13, -7, -7, -7}));

  // Float block into 16-bit arrays clips before the cast.
  const float fl[4] = {0.5f, 3.0f, 1.0e9f, -1.0e9f};
  int16_t s16[4];
  void* s16_arr[1] = {s16};
  // 0.5 * 32768 is 16384. The others exceed the 16-bit range, and casting such a float to an
  // integer is undefined in C++, so the clip has to come first.
  ASSERT_TRUE(InterleavedToChannelArrays(s16_arr, 16, false, 0, fl, 32, true, 0, 4, 1));
  EXPECT_EQ(std::vector<int16_t>(s16, s16 + 4), (std::vector<int16_t>{16384, 32767, 32767, -32768}));

  // u8 byte 0 into a float block gives -1.0.
  const uint8_t zero = 0;
  const void* u8_arr[1] = {&zero};
  float f = 0;
  ASSERT_TRUE(ChannelArraysToPlanar(&f, 32, true, 0, u8_arr, 8, false, 0, 1, 1, 1));
  EXPECT_EQ(f, -1.0f);

  // Unsupported types, zero counts.
  int16_t keep[2] = {9, 9};
  // The result reports the destination type only: an unsupported source returns true and writes
  // nothing, just as zero frames or zero channels do.
  EXPECT_FALSE(ChannelArraysToInterleaved(keep, 12, false, 0, arrays, 16, false, 0, 1, 2));
  EXPECT_TRUE(ChannelArraysToInterleaved(keep, 16, false, 0, arrays, 12, false, 0, 1, 2));
  EXPECT_TRUE(ChannelArraysToInterleaved(keep, 16, false, 0, arrays, 16, false, 0, 0, 2));
  EXPECT_TRUE(ChannelArraysToPlanar(keep, 16, false, 0, arrays, 16, false, 0, 1, 0, 1));
  EXPECT_EQ(keep[0], 9);
  EXPECT_EQ(keep[1], 9);
  float* fa[1] = {&f};
  // With the destination fixed as float, false here means an unsupported source type.
  EXPECT_FALSE(PlanarToFloatChannels(fa, 0, planar, 12, false, 0, 1, 1, 1));
  EXPECT_FALSE(InterleavedToFloatChannels(fa, 0, planar, 16, true, 0, 1, 1));
  void* bad[1] = {keep};
  EXPECT_FALSE(PlanarToChannelArrays(bad, 16, true, 0, planar, 16, false, 0, 1, 1, 1));
  EXPECT_FALSE(InterleavedToChannelArrays(bad, 8, true, 0, planar, 16, false, 0, 1, 1));
}

}  // namespace
}  // namespace dsp::test
