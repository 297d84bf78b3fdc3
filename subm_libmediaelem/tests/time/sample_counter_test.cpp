// Rescaling between time bases with the four rounding modes and the overflow
// rule, the sample counter, media time and rational helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "media/SampleCounter.h"

namespace {

using media::MediaTime;
using media::Rational;
using media::RescaleRational;
using media::RescaleRoundMode;
using media::SampleCounter;

// The two limits are not mirror images: kMin has no positive counterpart in int64_t, so the rows
// below negate kMax freely but pass kMin only as it stands.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Each row rescales `value` from units of `from` to units of `to`, that is value x from / to.
// Three quarters in halves is 1.5, so the modes part there: 1 toward zero and down, 2 up and
// nearest. With -3 they give -1, -2, -1 and -2, which shows that nearest takes a tie away from
// zero. The failing rows also fix the result: 0 when a base has a zero part, kMax when the value
// does not fit, even for a negative value.
TEST(RescaleRational, RoundingModesAndLimits) {
  const struct Row {
    const char* name;
    int64_t value;
    Rational from, to;
    RescaleRoundMode mode;
    bool ok;
    int64_t result;
  } rows[] = {
      {"5 halves to quarters, nearest", 5, {1, 2}, {1, 4}, RescaleRoundMode::Nearest, true, 10},
      {"3 quarters to halves, toward zero", 3, {1, 4}, {1, 2}, RescaleRoundMode::TowardZero, true, 1},
      {"3 quarters to halves, down", 3, {1, 4}, {1, 2}, RescaleRoundMode::Down, true, 1},
      {"3 quarters to halves, up", 3, {1, 4}, {1, 2}, RescaleRoundMode::Up, true, 2},
      {"3 quarters to halves, nearest", 3, {1, 4}, {1, 2}, RescaleRoundMode::Nearest, true, 2},
      {"-3 quarters to halves, toward zero", -3, {1, 4}, {1, 2}, RescaleRoundMode::TowardZero, true, -1},
      {"-3 quarters to halves, down", -3, {1, 4}, {1, 2}, RescaleRoundMode::Down, true, -2},
      {"-3 quarters to halves, up", -3, {1, 4}, {1, 2}, RescaleRoundMode::Up, true, -1},
      {"-3 quarters to halves, nearest", -3, {1, 4}, {1, 2}, RescaleRoundMode::Nearest, true, -2},
      {"1 frame at 48 kHz in us, up", 1, {1, 48000}, {1, 1000000}, RescaleRoundMode::Up, true, 21},
      {"-1 frame at 48 kHz in us, up", -1, {1, 48000}, {1, 1000000}, RescaleRoundMode::Up, true, -20},
      {"-1 frame at 48 kHz in us, down", -1, {1, 48000}, {1, 1000000}, RescaleRoundMode::Down, true, -21},
      {"48000 frames in us", 48000, {1, 48000}, {1, 1000000}, RescaleRoundMode::Up, true, 1000000},
      {"441 at 44.1 kHz to 48 kHz", 441, {1, 44100}, {1, 48000}, RescaleRoundMode::Down, true, 480},
      {"1 at 48 kHz to 8 kHz", 1, {1, 48000}, {1, 8000}, RescaleRoundMode::Down, true, 0},
      {"equal ratios copy", 123, {1, 2}, {2, 4}, RescaleRoundMode::Up, true, 123},
      {"value 0", 0, {1, 3}, {1, 7}, RescaleRoundMode::Up, true, 0},
      {"zero part", 5, {0, 3}, {1, 7}, RescaleRoundMode::Up, false, 0},
      {"zero den", 5, {1, 3}, {1, 0}, RescaleRoundMode::Up, false, 0},
      {"max stays when shrinking", kMax, {1, 1000000}, {1, 1000}, RescaleRoundMode::TowardZero, true, kMax / 1000},
      {"min stays when shrinking", kMin, {1, 1000000}, {1, 1000}, RescaleRoundMode::TowardZero, true, kMin / 1000},
      {"max grows beyond", kMax, {1, 1000}, {1, 1000000}, RescaleRoundMode::TowardZero, false, kMax},
      {"negative grows beyond", -kMax, {1, 1000}, {1, 1000000}, RescaleRoundMode::TowardZero, false, kMax},
      {"min with equal bases", kMin, {1, 1000}, {1, 1000}, RescaleRoundMode::Up, true, kMin},
      {"just fits", kMax / 3, {1, 1}, {1, 3}, RescaleRoundMode::Up, true, kMax / 3 * 3},
      {"two thirds of max, up", kMax, {2, 3}, {1, 1}, RescaleRoundMode::Up, true, 6148914691236517205},
      // Large terms on both sides: the product needs more than 64 bits.
      {"wide terms exact", 4000000000LL, {4000000007u, 4000000009u}, {4000000003u, 4000000001u},
       RescaleRoundMode::TowardZero, true, 3999999996},
      {"wide terms, up", 4000000000LL, {4000000007u, 4000000009u}, {4000000003u, 4000000001u},
       RescaleRoundMode::Up, true, 3999999997},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A start value that no row expects, so a call that returned without writing the result would
    // fail the comparison, in the refused rows too.
    int64_t result = -77;
    EXPECT_EQ(RescaleRational(r.value, r.from, r.to, result, r.mode), r.ok);
    EXPECT_EQ(result, r.result);
  }
}

// Against exact rational arithmetic on values whose products fit in a
// double-free integer check: result x b compared with value x a.
TEST(RescaleRational, ResultsBracketTheExactQuotient) {
  // The last base has units of 4294967295 seconds, so pairs with it reach both very large results
  // and results that round to 0 or 1 away from it. The values come in both signs because three of
  // the four modes are told apart only by sign or by a remainder.
  const Rational bases[] = {{1, 48000}, {1, 44100}, {1001, 30000}, {1, 1000000}, {3, 7}, {4294967295u, 1}};
  const int64_t values[] = {1, -1, 7, -7, 999983, -999983, int64_t(1) << 40, -(int64_t(1) << 40)};
  for (const Rational& from : bases) {
    for (const Rational& to : bases) {
      for (int64_t v : values) {
        // The cast relies on the modes being numbered 0 to 3. The switch has no default, so a mode
        // with another number would pass through here unchecked.
        for (int m = 0; m < 4; ++m) {
          int64_t r = 0;
          // Some combinations do not fit in 64 bits and are left out: 2^40 from {4294967295, 1} to
          // {1, 1000000} is about 2^92. What a refused call writes is covered by the table test
          // above.
          if (!RescaleRational(v, from, to, r, RescaleRoundMode(m))) continue;
          // exact = v * from.num * to.den / (to.num * from.den)
          const __int128 num = __int128(v) * from.num * to.den;
          // Positive for every pair, as no base holds a zero. The inequalities below depend on
          // that, since a negative divisor would turn them round.
          const __int128 den = __int128(to.num) * from.den;
          const __int128 low = __int128(r) * den;  // r*den compared to num
          switch (RescaleRoundMode(m)) {
            // -1 frame at 48 kHz in microseconds has num -1000000 and den 48000. The result -21
            // gives low = -1008000, and -1008000 <= -1000000 < -960000 holds.
            case RescaleRoundMode::Down:
              EXPECT_TRUE(low <= num && num < low + den) << v;
              break;
            // For the same value the result is -20, so low is -960000 and the bracket lies below
            // it: -1008000 < -1000000 <= -960000.
            case RescaleRoundMode::Up:
              EXPECT_TRUE(low - den < num && num <= low) << v;
              break;
            case RescaleRoundMode::TowardZero:
              EXPECT_TRUE(v >= 0 ? (low <= num && num < low + den) : (low - den < num && num <= low)) << v;
              break;
            // The error may be at most half a unit. Both sides of a tie pass here; only the table
            // test fixes which one is taken.
            case RescaleRoundMode::Nearest:
              EXPECT_TRUE(2 * (num - low) <= den && 2 * (low - num) <= den) << v;
              break;
          }
        }
      }
    }
  }
}

// Conversions to time units round up: one frame at 48 kHz is 20.83 us and gives 21, and 0.02 ms
// gives 1. A zero rate or an overflow gives 0, so a caller cannot tell these from a true zero.
TEST(SampleCounter, Conversions) {
  SampleCounter c(1, 48000);
  EXPECT_EQ(c.ToMicroseconds(), 21);
  EXPECT_EQ(c.ToMilliseconds(), 1);
  EXPECT_EQ(SampleCounter(48000, 48000).ToMicroseconds(), 1000000);
  EXPECT_EQ(SampleCounter(-1, 48000).ToMicroseconds(), -20);
  EXPECT_EQ(SampleCounter(480, 48000).ToMilliseconds(), 10);
  EXPECT_EQ(SampleCounter(5, 0).ToMicroseconds(), 0);
  EXPECT_EQ(SampleCounter(kMax, 1).ToMicroseconds(), 0);  // does not fit
  EXPECT_EQ(SampleCounter(5, 0).ToSeconds(), 0.0);
  EXPECT_DOUBLE_EQ(SampleCounter(24000, 48000).ToSeconds(), 0.5);
  EXPECT_EQ((c + 9).GetCount(), 10);
  EXPECT_EQ((c + 9).GetRate(), 48000u);

  SampleCounter s(3, 16000);
  EXPECT_TRUE(s.SetSeconds(0.25));
  EXPECT_EQ(s.GetCount(), 4000);
  // -0.00009 s x 16000 is -1.44 samples. The count becomes -1, where rounding down would give -2.
  EXPECT_TRUE(s.SetSeconds(-0.00009));
  EXPECT_EQ(s.GetCount(), -1);
  EXPECT_FALSE(s.SetSeconds(NAN));
  EXPECT_FALSE(s.SetSeconds(1e300));
  EXPECT_EQ(s.GetCount(), -1);
  SampleCounter unset(7, 0);
  EXPECT_FALSE(unset.SetSeconds(1.0));
  EXPECT_EQ(unset.GetCount(), 7);
  unset.Clear();
  EXPECT_EQ(unset, SampleCounter());
}

// The target keeps its own rate and takes only the rescaled count, rounded down, unlike the
// conversions to microseconds: one frame at 48 kHz is a sixth of a frame at 8 kHz and gives 0,
// minus one gives -1.
TEST(SampleCounter, AssignRescaled) {
  SampleCounter target(0, 48000);
  EXPECT_TRUE(target.AssignRescaled(SampleCounter(441, 44100)));
  EXPECT_EQ(target.GetCount(), 480);
  EXPECT_EQ(target.GetRate(), 48000u);
  SampleCounter narrow(5, 8000);
  EXPECT_TRUE(narrow.AssignRescaled(SampleCounter(1, 48000)));
  EXPECT_EQ(narrow.GetCount(), 0);
  EXPECT_TRUE(narrow.AssignRescaled(SampleCounter(-1, 48000)));
  EXPECT_EQ(narrow.GetCount(), -1);  // rounded down
  EXPECT_TRUE(narrow.AssignRescaled(SampleCounter(kMin, 8000)));
  EXPECT_EQ(narrow.GetCount(), kMin);
  // A refused assignment leaves the count alone, whereas RescaleRational itself overwrites its
  // result on failure.
  SampleCounter keep(11, 8000);
  EXPECT_FALSE(keep.AssignRescaled(SampleCounter(1, 0)));
  EXPECT_FALSE(keep.AssignRescaled(SampleCounter(kMax, 1)));
  EXPECT_EQ(keep.GetCount(), 11);
  SampleCounter noRate(11, 0);
  EXPECT_FALSE(noRate.AssignRescaled(SampleCounter(1, 8000)));
}

TEST(MediaTime, ConversionsBothWays) {
  MediaTime t(3, {1001, 30000});
  EXPECT_EQ(t.ToMicroseconds(), 100100);
  EXPECT_DOUBLE_EQ(t.ToSeconds(), 3 * 1001.0 / 30000.0);
  EXPECT_TRUE(t.SetSeconds(1.0));
  // SetSeconds works in the base already set: 1 s is 30000 / 1001 = 29.97 units.
  EXPECT_EQ(t.GetValue(), 29);  // 29.97 truncated
  EXPECT_FALSE(t.SetSeconds(INFINITY));

  MediaTime ms(0, {1, 1000});
  EXPECT_TRUE(ms.AssignRescaled(MediaTime(30, {1001, 30000})));
  EXPECT_EQ(ms.GetValue(), 1001);
  // {2, 2000} equals {1, 1000} without being reduced, so the value passes unchanged.
  EXPECT_TRUE(ms.AssignRescaled(MediaTime(7, {2, 2000})));
  EXPECT_EQ(ms.GetValue(), 7);
  EXPECT_FALSE(ms.AssignRescaled(MediaTime(7, {0, 2000})));
  EXPECT_TRUE(ms.AssignFromSampleCounter(SampleCounter(48001, 48000)));
  EXPECT_EQ(ms.GetValue(), 1000);
  EXPECT_FALSE(ms.AssignFromSampleCounter(SampleCounter(48001, 0)));

  SampleCounter c(0, 48000);
  EXPECT_TRUE(c.AssignFromTimeBase(MediaTime(1, {1001, 30000})));
  EXPECT_EQ(c.GetCount(), 1601);  // 1601.6 rounded down
  EXPECT_FALSE(c.AssignFromTimeBase(MediaTime(1, {1001, 0})));
  EXPECT_FALSE(SampleCounter(0, 0).AssignFromTimeBase(MediaTime(1, {1, 2})));

  MediaTime empty;
  EXPECT_EQ(empty.ToMicroseconds(), 0);
  EXPECT_EQ(empty.ToSeconds(), 0.0);
  EXPECT_FALSE(empty.SetSeconds(1.0));
  // Clear drops the base as well as the value, and with a zero denominator SetSeconds refuses
  // until a base is given again.
  t.Clear();
  EXPECT_EQ(t.GetValue(), 0);
  EXPECT_EQ(t.GetBase().den, 0u);
}

TEST(Rational, EqualityReciprocalAndJson) {
  EXPECT_TRUE((Rational{1, 2} == Rational{2, 4}));
  EXPECT_TRUE((Rational{1, 2} != Rational{2, 3}));
  // The cross products are n x n and (n + 1)(n - 1) with n = 4294967294, so they differ by one.
  // Comparing the quotients as doubles would call these two equal.
  EXPECT_TRUE((Rational{4294967295u, 4294967294u} != Rational{4294967294u, 4294967293u}));
  EXPECT_EQ(Rational({3, 7}).Reciprocal().num, 7u);
  EXPECT_DOUBLE_EQ(Rational({1, 4}).ToDouble(), 0.25);
  EXPECT_EQ(Rational({1, 0}).ToDouble(), 0.0);

  // Starting from a string shows that ToJson replaces whatever the value held, type included.
  JSON::Value value;
  value.SetString(L"was a text");
  Rational({30000, 1001}).ToJson(value);
  EXPECT_EQ(value.ToText(), L"[30000,1001]");

  // Only an array of exactly two whole numbers that fit in 32 unsigned bits is taken; 4294967296
  // is one too large.
  const struct Row {
    const wchar_t* json;
    bool ok;
  } rows[] = {
      {L"[30000, 1001]", true}, {L"[1, 2, 3]", false}, {L"[1.5, 2]", false},   {L"[1]", false},
      {L"[-1, 2]", false},      {L"[4294967296, 1]", false}, {L"{\"a\":1}", false}, {L"[\"1\", 2]", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::wstring(r.json));
    JSON::Value parsed;
    // Every row is well-formed JSON, so a refusal below comes from FromJson and not from the
    // parser.
    ASSERT_TRUE(JSON::Parse(r.json, parsed));
    Rational q{5, 6};
    EXPECT_EQ(q.FromJson(parsed), r.ok);
    // The expected numbers belong to the one accepted row; another accepted row would need its
    // own. After a refusal both parts must still be 5 and 6, even where one element was usable, as
    // in [1.5, 2].
    if (r.ok) {
      EXPECT_EQ(q.num, 30000u);
      EXPECT_EQ(q.den, 1001u);
    } else {
      EXPECT_EQ(q.num, 5u);
      EXPECT_EQ(q.den, 6u);
    }
  }
}

}  // namespace
