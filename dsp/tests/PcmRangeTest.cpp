/*
 * Tests conversion of a frame range between two buffers that may differ in sample type, layout,
 * channel count and length. The broad test works out the clamped frame count and the expected
 * buffer sample by sample, then checks the returned count and the full destination. Surplus source
 * channels are dropped, and destination channels without a source get silence. Fixed cases pin
 * numbers, and a final table shows that invalid or empty calls return 0 and write nothing.
 */
#include "dsp/PcmRange.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "PcmTestUtil.h"

namespace dsp::test {
namespace {

uint64_t Pos(uint32_t layout, uint32_t c, uint64_t f, uint64_t frames, uint32_t channels) {
  return layout == kPcmLayoutInterleaved ? f * channels + c : c * frames + f;
}

// fd and fs are the whole lengths of the two buffers in frames, od and os the first frame used in
// each. The unsigned subtractions in the test need od <= fd and os <= fs.
struct RangeCase {
  uint64_t fd, od, fs, os, count;
};

// Every type pair, every layout pair, several channel counts and ranges,
// against a per-sample expectation; no byte outside the range may change.
TEST(PcmRange, EveryTypeLayoutAndChannelCount) {
  // Destination count first, source count second: {1, 2} drops a channel and {2, 1} fills one with
  // silence.
  const std::pair<uint32_t, uint32_t> channel_pairs[] = {{1, 1}, {2, 2}, {1, 2}, {2, 1},
                                                         {3, 2}, {2, 3}, {4, 1}};
  const RangeCase ranges[] = {
      {4, 0, 4, 0, 4}, {10, 4, 6, 3, 100}, {8, 2, 5, 1, 100}, {5, 0, 5, 0, 3}, {6, 0, 3, 0, 3},
      {3, 0, 7, 2, 9}};
  for (const TypeDesc& s : AllTypes()) {
    for (const TypeDesc& d : AllTypes()) {
      for (uint32_t dl : {0u, 1u}) {
        for (uint32_t sl : {0u, 1u}) {
          for (auto [cd, cs] : channel_pairs) {
            for (const RangeCase& r : ranges) {
              SCOPED_TRACE(PairName(d.type, s.type) + " layouts " + std::to_string(dl) +
                           std::to_string(sl) + " ch " + std::to_string(cd) + "/" +
                           std::to_string(cs) + " fd " + std::to_string(r.fd) + " od " +
                           std::to_string(r.od) + " fs " + std::to_string(r.fs) + " os " +
                           std::to_string(r.os));
              const std::vector<uint8_t> src = MakeSamples(s.type, r.fs * cs, cs * 7 + sl);
              std::vector<uint8_t> dst = MakeSamples(d.type, r.fd * cd, 99);
              std::vector<uint8_t> want = dst;
              // The requested count is cut to what remains on each side: {10, 4, 6, 3, 100} gives
              // min(100, 6, 3), so 3 frames.
              const uint64_t n = std::min({r.count, r.fd - r.od, r.fs - r.os});
              for (uint64_t k = 0; k < n; ++k) {
                for (uint32_t c = 0; c < cd; ++c) {
                  // The plane stride is the full buffer length, not n, so planar channel 1 of a
                  // 10-frame buffer with od 4 starts at sample 14.
                  const uint64_t di = Pos(dl, c, r.od + k, r.fd, cd);
                  if (c < cs)
                    PutConverted(want, d.type, di, src, s.type, Pos(sl, c, r.os + k, r.fs, cs));
                  else
                    PutSilence(want, d.type, di);
                }
              }
              const uint64_t got =
                  ConvertPcmRange(dst.data(), d.width, d.is_float, r.od, r.fd, cd, dl,
                                  src.data(), s.width, s.is_float, r.os, r.fs, cs, sl, r.count);
              EXPECT_EQ(got, n);
              EXPECT_EQ(dst, want);
            }
          }
        }
      }
    }
  }
}

TEST(PcmRange, EdgeRows) {
  // Stereo 16-bit into mono float: the left samples only.
  const int16_t stereo[8] = {100, 1, -200, 2, 300, 3, -32768, 4};
  float mono[4];
  // Arguments give the destination's type, first frame, length, channels and layout, then the same
  // for the source, and the count last.
  EXPECT_EQ(ConvertPcmRange(mono, 32, true, 0, 4, 1, 1, stereo, 16, false, 0, 4, 2, 1, 4), 4u);
  EXPECT_EQ(mono[0], 100 * 0.000030517578125f);
  EXPECT_EQ(mono[3], -1.0f);

  // Mono u8 0, 128, 255 into stereo 16-bit, interleaved and planar.
  const uint8_t u8[3] = {0, 128, 255};
  // Byte 255 becomes (255 - 128) * 256 = 32512, and byte 0 becomes -32768. The second channel has
  // no source and is written as 0.
  int16_t inter[6], planar[6];
  EXPECT_EQ(ConvertPcmRange(inter, 16, false, 0, 3, 2, 1, u8, 8, false, 0, 3, 1, 1, 3), 3u);
  EXPECT_EQ(std::vector<int16_t>(inter, inter + 6),
            (std::vector<int16_t>{-32768, 0, 0, 0, 32512, 0}));
  EXPECT_EQ(ConvertPcmRange(planar, 16, false, 0, 3, 2, 0, u8, 8, false, 0, 3, 1, 1, 3), 3u);
  EXPECT_EQ(std::vector<int16_t>(planar, planar + 6),
            (std::vector<int16_t>{-32768, 0, 32512, 0, 0, 0}));

  // Missing channels of an 8-bit destination are silence, 0x80.
  uint8_t u8_stereo[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ConvertPcmRange(u8_stereo, 8, false, 0, 3, 2, 1, u8, 8, false, 0, 3, 1, 1, 3), 3u);
  EXPECT_EQ(std::vector<uint8_t>(u8_stereo, u8_stereo + 6),
            (std::vector<uint8_t>{0, 0x80, 128, 0x80, 255, 0x80}));

  // Planar 10 frames, Od 4, from a planar 6-frame source at Os 3, count 100.
  std::vector<int16_t> pd(20, 7), ps(12);
  for (int i = 0; i < 12; ++i) ps[i] = int16_t(i + 1);
  // Source planes are 1 to 6 and 7 to 12. Starting at frame 3 leaves 4, 5, 6 and 10, 11, 12, which
  // land at samples 4 to 6 and 14 to 16.
  EXPECT_EQ(ConvertPcmRange(pd.data(), 16, false, 4, 10, 2, 0, ps.data(), 16, false, 3, 6, 2, 0,
                            100),
            3u);
  EXPECT_EQ(pd, (std::vector<int16_t>{7, 7, 7, 7, 4, 5, 6, 7, 7, 7,
                                      7, 7, 7, 7, 10, 11, 12, 7, 7, 7}));

  // A count larger than both remainders.
  std::vector<int16_t> d8(8, 0), s5(5, 1);
  EXPECT_EQ(ConvertPcmRange(d8.data(), 16, false, 2, 8, 1, 1, s5.data(), 16, false, 1, 5, 1, 1,
                            1000),
            4u);

  // 1e9 and -1e9 through a per-sample loop.
  const double big[4] = {1.0e9, 0, -1.0e9, 0};
  int16_t out[2];
  EXPECT_EQ(ConvertPcmRange(out, 16, false, 0, 2, 1, 1, big, 64, true, 0, 2, 2, 1, 2), 2u);
  // Channel 0 of the stereo source holds both large values, which must clip to the 16-bit bounds
  // instead of wrapping.
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);

  // Packed 24-bit is copied byte for byte.
  std::vector<uint8_t> s24 = MakeSamples(SampleType::kInt24, 12, 3), d24(12 * 3, 0);
  EXPECT_EQ(ConvertPcmRange(d24.data(), 24, false, 0, 6, 2, 0, s24.data(), 24, false, 0, 6, 2, 0,
                            6),
            6u);
  EXPECT_EQ(d24, s24);
}

TEST(PcmRange, InvalidCallsWriteNothing) {
  struct Row {
    const char* what;
    int32_t dw; bool df; uint64_t od, fd; uint32_t cd, dl;
    int32_t sw; bool sf; uint64_t os, fs; uint32_t cs, sl; uint64_t n;
  };
  // Apart from the label, each row alters one argument of a valid 4-frame mono call, so a failure
  // points at the check for that argument.
  const Row rows[] = {
      {"count 0", 16, false, 0, 4, 1, 1, 16, false, 0, 4, 1, 1, 0},
      {"od == fd", 16, false, 4, 4, 1, 1, 16, false, 0, 4, 1, 1, 4},
      {"os == fs", 16, false, 0, 4, 1, 1, 16, false, 4, 4, 1, 1, 4},
      {"cd 0", 16, false, 0, 4, 0, 1, 16, false, 0, 4, 1, 1, 4},
      {"cs 0", 16, false, 0, 4, 1, 1, 16, false, 0, 4, 0, 1, 4},
      {"dst layout 2", 16, false, 0, 4, 1, 2, 16, false, 0, 4, 1, 1, 4},
      {"src layout 2", 16, false, 0, 4, 1, 1, 16, false, 0, 4, 1, 2, 4},
      {"src width 12", 16, false, 0, 4, 1, 1, 12, false, 0, 4, 1, 1, 4},
      {"dst width 12", 12, false, 0, 4, 1, 1, 16, false, 0, 4, 1, 1, 4},
      {"dst 16 float", 16, true, 0, 4, 1, 1, 16, false, 0, 4, 1, 1, 4},
      {"frames 0", 16, false, 0, 0, 1, 1, 16, false, 0, 4, 1, 1, 4},
  };
  const int16_t src[4] = {1, 2, 3, 4};
  for (const Row& r : rows) {
    uint8_t dst[64];
    std::memset(dst, 0xEE, sizeof dst);
    // Invalid and empty calls share the result 0, so the return value alone does not tell them
    // apart.
    EXPECT_EQ(ConvertPcmRange(dst, r.dw, r.df, r.od, r.fd, r.cd, r.dl, src, r.sw, r.sf, r.os, r.fs,
                              r.cs, r.sl, r.n),
              0u)
        << r.what;
    for (uint8_t b : dst) ASSERT_EQ(b, 0xEE) << r.what;
  }
}

}  // namespace
}  // namespace dsp::test
