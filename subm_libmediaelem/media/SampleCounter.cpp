/*
 * Converts counts between time bases in integer arithmetic and moves positions between audio
 * sample counters and media times. RescaleRational does the work: the microsecond, millisecond and
 * Assign methods hand it a pair of bases and a rounding mode, a sampling rate going in as {1,
 * rate}. The Assign methods store a rescaled count only after it succeeded. The seconds helpers
 * bypass it and use doubles, with TruncateToInt64 guarding the way back.
 */
#include "media/SampleCounter.h"

#include <cmath>
#include <limits>
#include <numeric>

#include "json/JsonValue.h"

namespace media {

namespace {

using u128 = unsigned __int128;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

bool HasZeroPart(Rational r) { return r.num == 0 || r.den == 0; }

// A double to int64 by truncation, refusing what the conversion cannot hold.
bool TruncateToInt64(double x, int64_t* out) {
  // NaN and the infinities are refused before the cast, which would be undefined for them; `out`
  // is written only when the value fits.
  if (!std::isfinite(x)) return false;
  const double t = std::trunc(x);
  // 2^63 is exact in double; every double below it converts.
  if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return false;
  *out = int64_t(t);
  return true;
}

}  // namespace

double Rational::ToDouble() const { return den == 0 ? 0.0 : double(num) / double(den); }

void Rational::ToJson(JSON::Value& value) const {
  value.Clear();
  value.MakeArray();
  value.Element(size_t(0)).SetUInt32(num);
  value.Element(size_t(1)).SetUInt32(den);
}

bool Rational::FromJson(const JSON::Value& value) {
  if (!value.IsArray() || value.Size() != 2) return false;
  const JSON::Value& a = value.At(size_t(0));
  const JSON::Value& b = value.At(size_t(1));
  if (!a.IsInteger() || !b.IsInteger()) return false;
  // Both numbers are read before either member is set, so a throw on the second cannot leave a
  // mixed pair.
  try {
    const uint32_t n = a.AsUInt32();
    const uint32_t d = b.AsUInt32();
    num = n;
    den = d;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool RescaleRational(int64_t value, Rational from, Rational to, int64_t& result, RescaleRoundMode mode) {
  result = 0;
  if (HasZeroPart(from) || HasZeroPart(to)) return false;
  if (value == 0) return true;
  // One unit of `from` is a / b units of `to`. From {1, 48000} to {1, 1000000} that is 1000000 /
  // 48000, reduced below to 125 / 6. A product of two 32-bit parts fits in 64 bits.
  uint64_t a = uint64_t(from.num) * to.den;
  uint64_t b = uint64_t(to.num) * from.den;
  if (a == b) {
    result = value;
    return true;
  }
  const uint64_t g = std::gcd(a, b);
  a /= g;
  b /= g;

  const bool negative = value < 0;
  // |INT64_MIN| fits in 64 unsigned bits; the product in 128.
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  u128 numerator = u128(magnitude) * a;
  // The division drops the remainder of a magnitude, so adding b - 1 first moves the result away
  // from zero; Up needs that for positive values, Down for negative ones. With 125 / 6, one sample
  // is 20.83 us: Up gives (125 + 5) / 6 = 21, and for -1 it gives -20.
  switch (mode) {
    case RescaleRoundMode::Up:
      if (!negative) numerator += b - 1;
      break;
    case RescaleRoundMode::Down:
      if (negative) numerator += b - 1;
      break;
    case RescaleRoundMode::Nearest:
      numerator += b / 2;
      break;
    case RescaleRoundMode::TowardZero:
      break;
  }
  const u128 scaled = numerator / b;
  // INT64_MIN has a magnitude one above this limit, so a result of that size fails here; only
  // equal bases, which return earlier, pass it through.
  if (scaled > u128(kInt64Max)) {
    result = kInt64Max;
    return false;
  }
  result = negative ? -int64_t(scaled) : int64_t(scaled);
  return true;
}

int64_t SampleCounter::ToMicroseconds() const {
  int64_t us = 0;
  if (rate_ == 0 || !RescaleRational(count_, {1, rate_}, {1, 1000000}, us, RescaleRoundMode::Up)) return 0;
  return us;
}

int64_t SampleCounter::ToMilliseconds() const {
  int64_t ms = 0;
  if (rate_ == 0 || !RescaleRational(count_, {1, rate_}, {1, 1000}, ms, RescaleRoundMode::Up)) return 0;
  return ms;
}

double SampleCounter::ToSeconds() const { return rate_ == 0 ? 0.0 : double(count_) / double(rate_); }

bool SampleCounter::SetSeconds(double seconds) {
  if (rate_ == 0) return false;
  // Truncation goes toward zero, unlike the rounding down of AssignRescaled: at 48000 Hz, -0.00003
  // s is -1.44 frames and becomes -1.
  return TruncateToInt64(double(rate_) * seconds, &count_);
}

bool SampleCounter::AssignRescaled(const SampleCounter& other) {
  if (rate_ == 0 || other.rate_ == 0) return false;
  if (rate_ == other.rate_) {
    count_ = other.count_;
    return true;
  }
  int64_t count = 0;
  if (!RescaleRational(other.count_, {1, other.rate_}, {1, rate_}, count, RescaleRoundMode::Down)) return false;
  count_ = count;
  return true;
}

bool SampleCounter::AssignFromTimeBase(const MediaTime& time) {
  if (rate_ == 0 || HasZeroPart(time.GetBase())) return false;
  int64_t count = 0;
  if (!RescaleRational(time.GetValue(), time.GetBase(), {1, rate_}, count, RescaleRoundMode::Down)) return false;
  count_ = count;
  return true;
}

int64_t MediaTime::ToMicroseconds() const {
  int64_t us = 0;
  if (HasZeroPart(base_) || !RescaleRational(value_, base_, {1, 1000000}, us, RescaleRoundMode::Up)) return 0;
  return us;
}

double MediaTime::ToSeconds() const {
  if (HasZeroPart(base_)) return 0.0;
  return double(value_) * double(base_.num) / double(base_.den);
}

bool MediaTime::SetSeconds(double seconds) {
  if (HasZeroPart(base_)) return false;
  return TruncateToInt64(seconds / (double(base_.num) / double(base_.den)), &value_);
}

bool MediaTime::AssignRescaled(const MediaTime& other) {
  if (HasZeroPart(base_) || HasZeroPart(other.base_)) return false;
  // The zero test above has to come first, because {0, 0} compares equal to every base and would
  // let the value be copied without a meaning.
  if (base_ == other.base_) {
    value_ = other.value_;
    return true;
  }
  int64_t value = 0;
  if (!RescaleRational(other.value_, other.base_, base_, value, RescaleRoundMode::Down)) return false;
  value_ = value;
  return true;
}

bool MediaTime::AssignFromSampleCounter(const SampleCounter& counter) {
  if (counter.GetRate() == 0) return false;
  int64_t value = 0;
  if (!RescaleRational(counter.GetCount(), {1, counter.GetRate()}, base_, value, RescaleRoundMode::Down)) return false;
  value_ = value;
  return true;
}

}  // namespace media
