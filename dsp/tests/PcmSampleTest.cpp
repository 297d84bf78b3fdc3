/*
 * Tests the basic sample conversions between the six supported types, without any layout change.
 * Boundary values for each type pair go through ConvertPcm and the per-destination converters and
 * are compared with Reference; a table pins the exact stored bytes of chosen cases. Long runs are
 * then compared with single-sample calls, which must agree bit for bit. The type lookup, the
 * kernel table, unsupported types and empty blocks are checked separately.
 */
#include "dsp/PcmSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PcmTestUtil.h"

namespace dsp::test {
namespace {

using ConvertToFn = bool (*)(void*, const void*, uint64_t, uint32_t, int32_t, bool);

// Gives the converter with a fixed destination type. A type without a case yields null, and the
// test below calls the result directly, so the types it loops over need a case here.
ConvertToFn ConverterOf(SampleType t) {
  switch (t) {
    case SampleType::kUInt8: return &ConvertToUInt8;
    case SampleType::kInt16: return &ConvertToInt16;
    case SampleType::kInt24: return &ConvertToInt24;
    case SampleType::kInt32: return &ConvertToInt32;
    case SampleType::kFloat: return &ConvertToFloat;
    case SampleType::kDouble: return &ConvertToDouble;
    default: return nullptr;
  }
}

TEST(PcmSampleType, SixValidCombinations) {
  // Width and the float flag decide the type together: 32 is valid with both flag values, 64 with
  // true alone. Rejected pairs map to kInvalid, whose sample size is 0.
  struct Row { int32_t width; bool is_float; SampleType type; uint32_t bytes; };
  const Row rows[] = {
      {8, false, SampleType::kUInt8, 1},   {16, false, SampleType::kInt16, 2},
      {24, false, SampleType::kInt24, 3},  {32, false, SampleType::kInt32, 4},
      {32, true, SampleType::kFloat, 4},   {64, true, SampleType::kDouble, 8},
      {12, false, SampleType::kInvalid, 0}, {16, true, SampleType::kInvalid, 0},
      {8, true, SampleType::kInvalid, 0},  {64, false, SampleType::kInvalid, 0},
      {24, true, SampleType::kInvalid, 0}, {0, false, SampleType::kInvalid, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SampleTypeOf(r.width, r.is_float), r.type) << r.width << " " << r.is_float;
    EXPECT_EQ(BytesPerSample(SampleTypeOf(r.width, r.is_float)), r.bytes);
  }
  // Unsigned 8-bit audio has its midpoint at 128, so filling it with zero bytes would give the
  // negative extreme, not silence.
  EXPECT_EQ(SilenceByte(SampleType::kUInt8), 0x80);
  EXPECT_EQ(SilenceByte(SampleType::kInt16), 0x00);
}

// Every ordered pair of the six types, at the boundary values of the source
// type, through ConvertPcm and through the per-destination converter, against
// an independent reference of the value rule.
TEST(PcmConvert, EveryPairAtBoundaryValues) {
  for (const TypeDesc& s : AllTypes()) {
    const std::vector<Value> values = EdgeValues(s.type);
    const std::vector<uint8_t> src = Block(s.type, values);
    for (const TypeDesc& d : AllTypes()) {
      SCOPED_TRACE(std::string(s.name) + " -> " + d.name);
      std::vector<uint8_t> dst(values.size() * d.bytes, 0xEE);
      // This call passes the block as size by 1 and the converter below as 1 by size; the total is
      // the same, so the bytes must match.
      ASSERT_TRUE(ConvertPcm(dst.data(), d.width, d.is_float, src.data(), s.width, s.is_float,
                             values.size(), 1));
      std::vector<uint8_t> dst2(values.size() * d.bytes, 0xEE);
      ASSERT_TRUE(ConverterOf(d.type)(dst2.data(), src.data(), 1, uint32_t(values.size()),
                                      s.width, s.is_float));
      EXPECT_EQ(dst, dst2);
      for (size_t i = 0; i < values.size(); ++i) {
        // The reference reads the source as stored (a float source holds the
        // value rounded to single precision).
        const Value stored = Get(src.data(), s.type, i);
        const Value want = Reference(d.type, s.type, stored);
        const Value got = Get(dst.data(), d.type, i);
        EXPECT_TRUE(SameValue(got, want)) << "value " << Show(stored) << " got " << Show(got)
                                          << " want " << Show(want);
      }
      // Equal types must keep the exact bytes, which is stricter than comparing decoded values.
      if (s.type == d.type) {
        EXPECT_EQ(dst, src);
      }
    }
  }
}

// One conversion with its expected stored bytes. The input is a signed value even for 8-bit, where
// 0 is stored as byte 128, while a literal list in want holds raw bytes.
struct EdgeRow {
  SampleType src;
  Value in;
  SampleType dst;
  std::vector<uint8_t> want;  // memory form
};

std::vector<uint8_t> Form(SampleType t, Value v) { return Block(t, {v}); }

TEST(PcmConvert, EdgeRows) {
  using T = SampleType;
  // Float input is scaled by 2^(bits - 1), clipped, then cut toward zero: 0.00004 * 32768 is about
  // 1.31 and gives 1, -0.00001 gives 0, and 1.0 reaches 32768 and clips to 32767. Narrowing 16-bit
  // to 8-bit shifts right by 8 and so rounds down: -1 gives byte 127, 255 gives byte 128. 24-bit
  // samples are stored low byte first, so 8388607 is FF FF 7F. NaN becomes 0, or byte 128 for
  // 8-bit.
  const EdgeRow rows[] = {
      {T::kUInt8, I(0), T::kFloat, Form(T::kFloat, F(0.0))},        // byte 128
      {T::kUInt8, I(-128), T::kFloat, Form(T::kFloat, F(-1.0))},    // byte 0
      {T::kUInt8, I(127), T::kFloat, Form(T::kFloat, F(0.9921875))},  // byte 255
      {T::kUInt8, I(0), T::kDouble, Form(T::kDouble, F(0.0))},
      {T::kUInt8, I(-128), T::kDouble, Form(T::kDouble, F(-1.0))},
      {T::kUInt8, I(127), T::kDouble, Form(T::kDouble, F(0.9921875))},
      {T::kFloat, F(1.0), T::kUInt8, {255}},
      {T::kFloat, F(1.0), T::kInt16, Form(T::kInt16, I(32767))},
      {T::kFloat, F(1.0), T::kInt24, {0xFF, 0xFF, 0x7F}},
      {T::kFloat, F(1.0), T::kInt32, Form(T::kInt32, I(2147483647))},
      {T::kFloat, F(-1.0), T::kUInt8, {0}},
      {T::kFloat, F(-1.0), T::kInt16, Form(T::kInt16, I(-32768))},
      {T::kFloat, F(-1.0), T::kInt24, {0x00, 0x00, 0x80}},
      {T::kFloat, F(-1.0), T::kInt32, Form(T::kInt32, I(-2147483648LL))},
      {T::kFloat, F(-0.00001), T::kInt16, Form(T::kInt16, I(0))},
      {T::kFloat, F(0.00004), T::kInt16, Form(T::kInt16, I(1))},
      {T::kFloat, F(3.0), T::kInt16, Form(T::kInt16, I(32767))},
      {T::kFloat, F(-3.0), T::kInt16, Form(T::kInt16, I(-32768))},
      {T::kInt16, I(-1), T::kUInt8, {127}},
      {T::kInt16, I(255), T::kUInt8, {128}},
      {T::kUInt8, I(127), T::kInt16, Form(T::kInt16, I(32512))},
      {T::kInt24, I(-8388608), T::kFloat, Form(T::kFloat, F(-1.0))},
      {T::kInt24, I(8388607), T::kInt32, Form(T::kInt32, I(8388607LL * 256))},
      {T::kInt32, I(2147483647), T::kFloat, Form(T::kFloat, F(1.0))},
      {T::kDouble, F(1.5), T::kFloat, Form(T::kFloat, F(1.5))},
      // Out of range and NaN clip before the cast.
      {T::kDouble, F(1.0e9), T::kUInt8, {255}},
      {T::kDouble, F(-1.0e9), T::kUInt8, {0}},
      {T::kDouble, F(1.0e30), T::kInt16, Form(T::kInt16, I(32767))},
      {T::kDouble, F(-1.0e30), T::kInt16, Form(T::kInt16, I(-32768))},
      {T::kDouble, F(std::numeric_limits<double>::infinity()), T::kInt32,
       Form(T::kInt32, I(2147483647))},
      {T::kDouble, F(std::numeric_limits<double>::quiet_NaN()), T::kInt32, Form(T::kInt32, I(0))},
      {T::kFloat, F(std::numeric_limits<double>::quiet_NaN()), T::kUInt8, {128}},
      {T::kFloat, F(std::numeric_limits<double>::quiet_NaN()), T::kInt24, {0, 0, 0}},
      {T::kDouble, F(-0.3 / 128), T::kUInt8, {128}},  // toward zero
  };
  for (const EdgeRow& r : rows) {
    const TypeDesc& s = Desc(r.src);
    const TypeDesc& d = Desc(r.dst);
    SCOPED_TRACE(std::string(s.name) + " " + Show(r.in) + " -> " + d.name);
    const std::vector<uint8_t> src = Form(r.src, r.in);
    std::vector<uint8_t> dst(d.bytes, 0xEE);
    ASSERT_TRUE(ConvertPcm(dst.data(), d.width, d.is_float, src.data(), s.width, s.is_float, 1, 1));
    EXPECT_EQ(dst, r.want);
  }
  // 24-bit bytes read as signed values.
  const uint8_t neg[] = {0x00, 0x00, 0x80};
  const uint8_t pos[] = {0xFF, 0xFF, 0x7F};
  int32_t out[2];
  // Widening from 24 to 32 bits multiplies by 256, so shifting right by 8 must return the
  // sign-extended value.
  ASSERT_TRUE(ConvertToInt32(&out[0], neg, 1, 1, 24, false));
  ASSERT_TRUE(ConvertToInt32(&out[1], pos, 1, 1, 24, false));
  EXPECT_EQ(out[0] >> 8, -8388608);
  EXPECT_EQ(out[1] >> 8, 8388607);
  // 1.0 from a 32-bit integer converts back to the positive bound.
  const float one = 1.0f;
  // 2147483647 rounds to 1.0 in single precision; scaling 1.0 back gives 2147483648, one past the
  // int32_t range, so it must clip.
  int32_t back = 0;
  ASSERT_TRUE(ConvertFromFloat(&back, 32, false, &one, 1, 1));
  EXPECT_EQ(back, 2147483647);
}

TEST(PcmConvert, UnsupportedTypesAndEmptyBlocks) {
  const int16_t src[2] = {1000, -1000};
  uint8_t dst[16];
  std::memset(dst, 0xEE, sizeof dst);
  EXPECT_FALSE(ConvertPcm(dst, 12, false, src, 16, false, 2, 1));
  EXPECT_FALSE(ConvertPcm(dst, 16, true, src, 16, false, 2, 1));
  EXPECT_FALSE(ConvertFromFloat(dst, 12, false, reinterpret_cast<const float*>(src), 1, 1));
  // An unsupported source makes ConvertPcm return true without writing, whereas the
  // per-destination converters return false.
  EXPECT_TRUE(ConvertPcm(dst, 16, false, src, 12, false, 2, 1));
  EXPECT_FALSE(ConvertToInt16(dst, src, 2, 1, 12, false));
  EXPECT_FALSE(ConvertToFloat(dst, src, 2, 1, 16, true));
  // A zero in either dimension is a successful empty block.
  EXPECT_TRUE(ConvertPcm(dst, 32, true, src, 16, false, 0, 2));
  EXPECT_TRUE(ConvertPcm(dst, 32, true, src, 16, false, 2, 0));
  for (uint8_t b : dst) EXPECT_EQ(b, 0xEE);
}

// Checks that a run of `length` samples converts exactly as the same samples
// one at a time (the runs take the vectorised paths, single samples do not).
void ExpectRunMatchesSamples(const TypeDesc& s, const TypeDesc& d,
                             const std::vector<uint8_t>& src, size_t length) {
  std::vector<uint8_t> whole(length * d.bytes);
  ASSERT_TRUE(ConvertPcm(whole.data(), d.width, d.is_float, src.data(), s.width, s.is_float,
                         length, 1));
  for (size_t i = 0; i < length; ++i) {
    std::vector<uint8_t> one(d.bytes);
    ConvertPcm(one.data(), d.width, d.is_float, src.data() + i * s.bytes, s.width, s.is_float, 1,
               1);
    // Comparing raw bytes catches a differing sign of zero and lets identical NaN bits pass,
    // unlike a float comparison.
    ASSERT_EQ(0, std::memcmp(one.data(), whole.data() + i * d.bytes, d.bytes))
        << s.name << " -> " << d.name << " at " << i << " of " << length;
  }
}

TEST(PcmConvert, LongRunsMatchSampleBySample) {
  // Lengths that cover the wide vector loops, the narrower ones and the tails.
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1.0e9, -1.0e9, -0.0,
                             1.0, -1.0, 32767.5 / 32768, -32768.5 / 32768};
  for (const TypeDesc& s : AllTypes()) {
    for (size_t length : {1031, 24, 9}) {
      std::vector<Value> values;
      for (size_t i = 0; i < length; ++i) {
        if (s.is_float) {
          // One position in five takes a special value, cycling through the ten. In the 1031 run a
          // given special returns after 50 samples, which shifts its place within a group of
          // eight. The other positions swing up to 1.3, so they need clipping too.
          values.push_back(F(i % 5 == 3 ? specials[(i / 5) % 10] : std::sin(i * 0.37) * 1.3));
        } else {
          // The shift is done in 64 bits because 1 << 31 does not fit an int. Scaling by range - 1
          // keeps results in range: -127 to 127 for 8-bit.
          const int64_t range = int64_t(1) << (BitsOf(s.type) - 1);
          values.push_back(I(int64_t(std::llround(std::sin(i * 0.37) * double(range - 1)))));
        }
      }
      const std::vector<uint8_t> src = Block(s.type, values);
      for (const TypeDesc& d : AllTypes()) ExpectRunMatchesSamples(s, d, src, length);
    }
  }
}

TEST(PcmConvert, RunKernelTable) {
  // Destination type comes first, source second; kInvalid on either side yields null.
  EXPECT_EQ(GetPcmRunKernel(SampleType::kInvalid, SampleType::kInt16), nullptr);
  EXPECT_EQ(GetPcmRunKernel(SampleType::kInt16, SampleType::kInvalid), nullptr);
  const int16_t src[3] = {-32768, 0, 16384};
  float dst[3];
  // The kernel takes a plain sample count. Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
  GetPcmRunKernel(SampleType::kFloat, SampleType::kInt16)(dst, src, 3);
  EXPECT_EQ(dst[0], -1.0f);
  EXPECT_EQ(dst[1], 0.0f);
  EXPECT_EQ(dst[2], 0.5f);
}

}  // namespace
}  // namespace dsp::test
