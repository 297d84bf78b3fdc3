#pragma once
// Positions and lengths in time. An audio position or length is a count of
// sample frames with the sampling frequency that gives it meaning
// (SampleCounter); video and media-file positions are counts of a rational
// time base (MediaTime over Rational). RescaleRational converts counts
// between any two time bases with a chosen rounding, exactly: the product is
// formed in 128 bits, so a result is either exact (as rounded) or the call
// fails; nothing is silently wrong. Only the explicit seconds helpers use
// floating point.
//
// Rounding in use: conversions to microseconds and milliseconds round up
// (toward plus infinity); conversions from another rate or base into the
// object's own round down (toward minus infinity).
//
// Plain values: no lock, no failure beyond the results stated.

#include <cstdint>

namespace JSON {
class Value;
}

namespace media {

enum class RescaleRoundMode : int {
  TowardZero = 0,
  Up = 1,    // toward plus infinity
  Down = 2,  // toward minus infinity
  Nearest = 3,  // halves away from zero
};

// num/den seconds per unit; a sampling frequency f is {1, f}.
struct Rational {
  uint32_t num = 0;
  uint32_t den = 0;

  // Equal as ratios: {1, 2} equals {2, 4}.
  bool operator==(const Rational& other) const {
    return uint64_t(num) * other.den == uint64_t(other.num) * den;
  }
  bool operator!=(const Rational& other) const { return !(*this == other); }
  Rational Reciprocal() const { return {den, num}; }
  // num / den; 0 when den is 0.
  double ToDouble() const;
  // [num, den]; whatever `value` held before is cleared.
  void ToJson(JSON::Value& value) const;
  // Only an array of exactly two unsigned 32-bit integers is taken; anything
  // else answers false and changes nothing.
  bool FromJson(const JSON::Value& value);
};

// Sets `result` to value x from / to, rounded by `mode`. Fails (false) when a
// part of either base is 0 (result 0) or the magnitude of the result exceeds
// INT64_MAX (result INT64_MAX, whatever the sign).
bool RescaleRational(int64_t value, Rational from, Rational to, int64_t& result, RescaleRoundMode mode);

class MediaTime;

class SampleCounter {
 public:
  SampleCounter() = default;
  SampleCounter(int64_t count, uint32_t rate) : count_(count), rate_(rate) {}

  void Assign(int64_t count, uint32_t rate) {
    count_ = count;
    rate_ = rate;
  }
  void AssignCount(const int64_t& count, uint32_t rate) { Assign(count, rate); }
  void Clear() { Assign(0, 0); }

  int64_t GetCount() const { return count_; }
  uint32_t GetRate() const { return rate_; }
  void SetCount(int64_t count) { count_ = count; }
  void SetRate(uint32_t rate) { rate_ = rate; }

  SampleCounter operator+(int64_t frames) const { return SampleCounter(count_ + frames, rate_); }
  bool operator==(const SampleCounter&) const = default;

  // Rounded up; 0 when the rate is 0 or the value does not fit.
  int64_t ToMicroseconds() const;
  int64_t ToMilliseconds() const;
  // count / rate; 0 when the rate is 0.
  double ToSeconds() const;
  // count = rate x seconds, truncated; false (count unchanged) when the rate
  // is 0 or the result is not a finite int64.
  bool SetSeconds(double seconds);
  // Keeps this rate; the count becomes the other's, rescaled and rounded down.
  // False (count unchanged) when either rate is 0 or the rescale fails.
  bool AssignRescaled(const SampleCounter& other);
  // The count becomes the time rescaled into {1, rate}, rounded down; false
  // when the rate or a part of the base is 0 or the rescale fails.
  bool AssignFromTimeBase(const MediaTime& time);

 private:
  int64_t count_ = 0;
  uint32_t rate_ = 0;
};

class MediaTime {
 public:
  MediaTime() = default;
  MediaTime(int64_t value, Rational base) : value_(value), base_(base) {}

  void Clear() {
    value_ = 0;
    base_ = Rational();
  }
  int64_t GetValue() const { return value_; }
  Rational GetBase() const { return base_; }
  void SetValue(int64_t value) { value_ = value; }
  void SetBase(Rational base) { base_ = base; }

  // Rounded up; 0 when a part of the base is 0 or the rescale fails.
  int64_t ToMicroseconds() const;
  // value x num / den; 0 when a part of the base is 0.
  double ToSeconds() const;
  // value = seconds / (num / den), truncated; false when a part of the base
  // is 0 or the result is not a finite int64.
  bool SetSeconds(double seconds);
  // Keeps this base; the value becomes the other's, rescaled and rounded
  // down. False when a part of either base is 0 or the rescale fails.
  bool AssignRescaled(const MediaTime& other);
  // The value becomes the counter's count rescaled into this base, rounded
  // down; false when the rescale fails (a counter with rate 0 fails).
  bool AssignFromSampleCounter(const SampleCounter& counter);

 private:
  int64_t value_ = 0;
  Rational base_;
};

}  // namespace media
