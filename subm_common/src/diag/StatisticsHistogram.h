#pragma once
// HistogramStatistics: intervals between time points counted into one bucket
// per integer value, printed once per period as count, mean, jitter (mean
// absolute deviation) and standard deviation.
//
// Threading: none; the owner calls it from one thread or under its own lock.

#include <cstdint>
#include <string>
#include <vector>

class HistogramStatistics {
 public:
  // Period 1 minute, no buckets until Init.
  explicit HistogramStatistics(const std::wstring& name);

  // Intervals are measured on a clock of `divisor` ticks per second and
  // counted in units of 1/`multiplier` second; buckets cover `low` to `high`
  // with one more bucket on each side for everything beyond. Requires
  // divisor >= 1, multiplier != 0 and low < high: anything else is a
  // programming error that ends the process.
  void Init(bool withoutJS, unsigned periodMinutes, uint64_t divisor, unsigned multiplier, int low, int high);

  // Counts the interval from the previous point; at the first point of a
  // new period prints the line of the period before and starts afresh.
  // Ignored before Init.
  void AddTimePoint(int64_t t);

  // Prints (when there is something to print and the logging level is at
  // least 3), then resets.
  void LogAndReset();

  // Writes the line to the debug log when something was counted and the
  // logging level is at least 3.
  void Print();
  // The line Print writes, or empty when nothing was counted.
  std::wstring FormatLine();

  uint64_t GetCount() const { return n_; }
  // Count of the bucket for value k (low-1 ... high+1); 0 outside.
  uint64_t GetBucket(int k) const;

 private:
  void Reset();

  std::wstring name_;
  std::vector<uint64_t> buckets_;
  uint64_t n_ = 0;
  double min_ = 2147483647.0;
  double max_ = -2147483648.0;
  int64_t maxTime_ = 0;  // 100-ns units since 1970, shown as local time
  double e_ = 0.0;
  double j_ = 0.0;
  double s_ = 0.0;
  uint64_t divisor_ = 1;
  unsigned multiplier_ = 1;
  uint64_t rounding_ = 0;
  int32_t lowBucket_ = 0;
  int32_t highBucket_ = 0;
  int64_t previousPoint_ = 0;
  bool withoutJS_ = false;
  unsigned period_ = 1;
  uint64_t periodStart_ = 0;
};
