/*
 * Tests channel selection by bit mask combined with type and layout conversion. A pick gathers the
 * selected channels of an n-channel buffer into a compact one with k channels; a place does the
 * reverse, writing k compact channels to their positions in an n-channel buffer and leaving the
 * rest alone. Tables of layouts and masks drive both broad tests, with Selected and Pos giving the
 * expected positions. Fixed-number cases and unsupported types follow.
 */
#include <gtest/gtest.h>

#include "PcmTestUtil.h"
#include "dsp/PcmChannels.h"
#include "dsp/PcmPick.h"
#include "dsp/PcmPlace.h"

namespace dsp::test {
namespace {

using SelectFn = bool (*)(void*, int32_t, bool, const void*, uint64_t, uint32_t, uint32_t,
                          int32_t, bool);

// One source and destination layout pair with its two functions. The flags must agree with the
// functions, because the expected positions and the choice of float variant come from the flags.
struct LayoutRow {
  const char* name;
  bool src_planar;
  bool dst_planar;
  SelectFn pick;
  SelectFn place;
};

const LayoutRow kLayouts[] = {
    {"I->I", false, false, &PickChannelsInterleaved, &PlaceChannelsInterleaved},
    {"I->P", false, true, &PickChannelsInterleavedToPlanar, &PlaceChannelsInterleavedToPlanar},
    {"P->P", true, true, &PickChannelsPlanar, &PlaceChannelsPlanar},
    {"P->I", true, false, &PickChannelsPlanarToInterleaved, &PlaceChannelsPlanarToInterleaved},
};

struct MaskRow {
  uint32_t n;
  uint32_t mask;
};

// Some masks have bits at or above the channel count, which are ignored: {3, 0x0D} selects
// channels 0 and 2, and {1, 2} selects none. {32, 0x80000001} reaches the top bit, and {33, 1} has
// more channels than the mask has bits and selects nothing.
const MaskRow kMasks[] = {{4, 0x0A}, {6, 0x03}, {6, 0x1C}, {2, 0x07}, {3, 0x06}, {3, 0x05},
                          {3, 0x0D}, {32, 1}, {32, 0x80000001}, {32, 0xFFFFFFFF}, {33, 1},
                          {1, 2},    {1, 1},  {1, 3}, {3, 0}, {0, 1}, {4, 0x0F}};

// Gives a sample index, not a byte offset. Channel 1, frame 2 with 4 frames and 3 channels is 6 in
// planar and 7 in interleaved layout.
uint64_t Pos(bool planar, uint32_t c, uint64_t f, uint64_t frames, uint32_t channels) {
  return planar ? c * frames + f : f * channels + c;
}

std::vector<uint32_t> Selected(uint32_t n, uint32_t mask) {
  std::vector<uint32_t> sel;
  // Leaving early keeps the shift count under 32; shifting 1u by its full width or more is
  // undefined.
  if (n > 32) return sel;
  for (uint32_t c = 0; c < n; ++c)
    if (mask & (1u << c)) sel.push_back(c);
  return sel;
}

TEST(PcmPick, EveryLayoutTypePairAndMask) {
  for (const LayoutRow& l : kLayouts) {
    for (const TypeDesc& s : AllTypes()) {
      for (const TypeDesc& d : AllTypes()) {
        for (const MaskRow& m : kMasks) {
          for (uint64_t frames : {uint64_t(0), uint64_t(4)}) {
            SCOPED_TRACE(std::string(l.name) + " " + PairName(d.type, s.type) + " n " +
                         std::to_string(m.n) + " mask " + std::to_string(m.mask) + " frames " +
                         std::to_string(frames));
            const std::vector<uint32_t> sel = Selected(m.n, m.mask);
            const uint32_t k = uint32_t(sel.size());
            // k sizes the buffers and sets the compact stride, so a mismatch ends the test here.
            ASSERT_EQ(k, CountMaskedChannels(m.n, m.mask));
            const std::vector<uint8_t> src = MakeSamples(s.type, frames * m.n, m.n + 3);
            std::vector<uint8_t> dst(frames * k * d.bytes + 16, 0xEE);
            std::vector<uint8_t> want = dst;
            // Compact channel j takes source channel sel[j]. For mask 0x0A, n 4 and 4 frames,
            // planar on both sides, j 1 and f 2 read sample 14 and write sample 6.
            for (uint32_t j = 0; j < k; ++j)
              for (uint64_t f = 0; f < frames; ++f)
                PutConverted(want, d.type, Pos(l.dst_planar, j, f, frames, k), src, s.type,
                             Pos(l.src_planar, sel[j], f, frames, m.n));
            // Empty selections and zero frames must also return true, with the 0xEE fill left as
            // it was.
            EXPECT_TRUE(l.pick(dst.data(), d.width, d.is_float, src.data(), frames, m.n, m.mask,
                               s.width, s.is_float));
            EXPECT_EQ(dst, want);
            if (d.type == SampleType::kFloat) {
              std::vector<uint8_t> f2(dst.size(), 0xEE);
              float* fd = reinterpret_cast<float*>(f2.data());
              bool ok = false;
              if (!l.src_planar && !l.dst_planar)
                ok = PickChannelsInterleavedToFloat(fd, src.data(), frames, m.n, m.mask, s.width, s.is_float);
              else if (!l.src_planar)
                ok = PickChannelsInterleavedToPlanarFloat(fd, src.data(), frames, m.n, m.mask, s.width, s.is_float);
              else if (l.dst_planar)
                ok = PickChannelsPlanarToPlanarFloat(fd, src.data(), frames, m.n, m.mask, s.width, s.is_float);
              else
                ok = PickChannelsPlanarToFloat(fd, src.data(), frames, m.n, m.mask, s.width, s.is_float);
              EXPECT_TRUE(ok);
              EXPECT_EQ(f2, want);
            }
          }
        }
      }
    }
  }
}

TEST(PcmPlace, EveryLayoutTypePairAndMask) {
  for (const LayoutRow& l : kLayouts) {
    for (const TypeDesc& s : AllTypes()) {
      for (const TypeDesc& d : AllTypes()) {
        for (const MaskRow& m : kMasks) {
          for (uint64_t frames : {uint64_t(0), uint64_t(4)}) {
            SCOPED_TRACE(std::string(l.name) + " " + PairName(d.type, s.type) + " n " +
                         std::to_string(m.n) + " mask " + std::to_string(m.mask) + " frames " +
                         std::to_string(frames));
            const std::vector<uint32_t> sel = Selected(m.n, m.mask);
            const uint32_t k = uint32_t(sel.size());
            const std::vector<uint8_t> src = MakeSamples(s.type, frames * k, k + 5);
            // The destination starts with samples that must survive in unselected channels; the 16
            // bytes added next catch writes just past the end.
            std::vector<uint8_t> dst = MakeSamples(d.type, frames * m.n, 77);
            dst.resize(dst.size() + 16, 0xEE);
            std::vector<uint8_t> want = dst;
            for (uint32_t j = 0; j < k; ++j)
              for (uint64_t f = 0; f < frames; ++f)
                PutConverted(want, d.type, Pos(l.dst_planar, sel[j], f, frames, m.n), src, s.type,
                             Pos(l.src_planar, j, f, frames, k));
            EXPECT_TRUE(l.place(dst.data(), d.width, d.is_float, src.data(), frames, m.n, m.mask,
                                s.width, s.is_float));
            EXPECT_EQ(dst, want);
          }
        }
      }
    }
  }
}

TEST(PcmPickPlace, EdgeRows) {
  // Four-channel interleaved source, mask 0x0A: channels 1 and 3.
  const int16_t four[8] = {0, 1, 2, 3, 10, 11, 12, 13};
  int16_t two[4];
  ASSERT_TRUE(PickChannelsInterleaved(two, 16, false, four, 2, 4, 0x0A, 16, false));
  EXPECT_EQ(std::vector<int16_t>(two, two + 4), (std::vector<int16_t>{1, 3, 11, 13}));

  // 24-bit planes into 16-bit interleaved, mask 0x06: the two upper bytes.
  std::vector<uint8_t> planes;
  // Sample i is stored low byte first as 0x11, i, 0x40 + i, and a plane holds four samples.
  for (int i = 0; i < 12; ++i) {
    planes.push_back(0x11);
    planes.push_back(uint8_t(i));
    planes.push_back(uint8_t(0x40 + i));
  }
  int16_t out[8];
  ASSERT_TRUE(PickChannelsPlanarToInterleaved(out, 16, false, planes.data(), 4, 3, 0x06, 24, false));
  // Mask 0x06 selects channels 1 and 2, whose planes start at samples 4 and 8. Frame 0 of channel
  // 1 is 0x440411, and dropping the low byte leaves 0x4404.
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(out[f * 2], int16_t((0x40 + 4 + f) << 8 | (4 + f)));
    EXPECT_EQ(out[f * 2 + 1], int16_t((0x40 + 8 + f) << 8 | (8 + f)));
  }

  // Picks and places into 8-bit unsigned store the 128 offset.
  const int16_t i16[3] = {-32768, 0, 32767};
  uint8_t u8[3];
  ASSERT_TRUE(PlaceChannelsInterleaved(u8, 8, false, i16, 3, 1, 1, 16, false));
  EXPECT_EQ(std::vector<uint8_t>(u8, u8 + 3), (std::vector<uint8_t>{0, 128, 255}));
  const double m03 = -0.3;
  ASSERT_TRUE(PlaceChannelsPlanar(u8, 8, false, &m03, 1, 1, 1, 64, true));
  // -0.3 * 128 is -38.4, cut toward zero to -38, and 128 - 38 is 90.
  EXPECT_EQ(u8[0], 90);
  const int16_t minus1 = -1;
  // Integers round down instead: -1 >> 8 is still -1, stored as 127.
  ASSERT_TRUE(PickChannelsPlanar(u8, 8, false, &minus1, 1, 1, 1, 16, false));
  EXPECT_EQ(u8[0], 127);

  // Unsupported types.
  uint8_t guard[8];
  std::memset(guard, 0xEE, sizeof guard);
  EXPECT_FALSE(PickChannelsInterleaved(guard, 12, false, four, 1, 2, 3, 16, false));
  EXPECT_FALSE(PlaceChannelsPlanar(guard, 16, true, four, 1, 2, 3, 16, false));
  EXPECT_FALSE(PlaceChannelsPlanarToInterleaved(guard, 64, false, four, 1, 2, 3, 16, false));
  EXPECT_TRUE(PickChannelsPlanar(guard, 16, false, four, 1, 2, 3, 12, false));
  EXPECT_TRUE(PlaceChannelsInterleavedToPlanar(guard, 16, false, four, 1, 2, 3, 12, false));
  EXPECT_FALSE(PickChannelsInterleavedToFloat(reinterpret_cast<float*>(guard), four, 1, 2, 3, 12, false));
  EXPECT_FALSE(PickChannelsPlanarToPlanarFloat(reinterpret_cast<float*>(guard), four, 1, 2, 1, 12, false));
  // With an empty mask the call succeeds although the source type is unsupported; the two calls
  // above select channels and fail.
  EXPECT_TRUE(PickChannelsPlanarToPlanarFloat(reinterpret_cast<float*>(guard), four, 1, 2, 0, 12, false));
  for (uint8_t b : guard) EXPECT_EQ(b, 0xEE);
}

}  // namespace
}  // namespace dsp::test
