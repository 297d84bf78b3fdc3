/*
 * Turns successive time points into rounded intervals, counts them in buckets and writes a summary
 * line when the period changes. AddTimePoint drives everything: it counts the interval, then
 * checks the period and, if a new one has begun, prints and resets before it stores the point.
 * Mean, jitter and deviation are worked out from the buckets only when the line is formatted. Init
 * must come first, because without buckets points are ignored.
 */
#include "diag/StatisticsHistogram.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "core/DateTime.h"
#include "core/IDebugLog.h"
#include "diag/StatisticsClock.h"
#include "diag/StatisticsLog.h"
#include "diag/StatisticsPeriod.h"

HistogramStatistics::HistogramStatistics(const std::wstring& name) : name_(name) {}

void HistogramStatistics::Init(bool withoutJS, unsigned periodMinutes, uint64_t divisor, unsigned multiplier,
                               int low, int high) {
  if (divisor < 1 || multiplier == 0 || low >= high) {
    // The arguments come from code, never from outside: a wrong one is a bug.
    std::abort();
  }
  multiplier_ = multiplier;
  divisor_ = divisor;
  rounding_ = divisor / 2;
  lowBucket_ = low - 1;
  highBucket_ = high + 1;
  withoutJS_ = withoutJS;
  period_ = periodMinutes < 2 ? 1 : periodMinutes;
  // For low 0 and high 10 the buckets run from -1 to 11, which makes 13; the sum is done in 64
  // bits so that a wide range cannot overflow.
  buckets_.assign(static_cast<size_t>(static_cast<int64_t>(high) - low + 3), 0);
  Reset();
}

void HistogramStatistics::Reset() {
  for (uint64_t& b : buckets_) b = 0;
  n_ = 0;
  e_ = j_ = s_ = 0.0;
  min_ = 2147483647.0;
  max_ = -2147483648.0;
  maxTime_ = diag::StatSystemTime100ns();
  previousPoint_ = 0;
}

uint64_t HistogramStatistics::GetBucket(int k) const {
  if (buckets_.empty() || k < lowBucket_ || k > highBucket_) return 0;
  return buckets_[static_cast<size_t>(k - lowBucket_)];
}

void HistogramStatistics::AddTimePoint(int64_t t) {
  if (buckets_.empty()) return;
  if (previousPoint_ != 0) {
    const int64_t raw = t - previousPoint_;
    // 128-bit so that a long gap cannot overflow before the division, and
    // saturated to 32 bits so that it lands in the top (or bottom) bucket
    // rather than wrapping into a random one.
    __int128 units = raw;
    if (divisor_ != multiplier_) {
      // Adding half the divisor rounds to the nearest unit: 16600 ticks at divisor 1000000 and
      // multiplier 1000 give 17.
      units = (units * multiplier_ + static_cast<__int128>(rounding_)) / static_cast<__int128>(divisor_);
    }
    const int32_t d = units > INT32_MAX ? INT32_MAX : (units < INT32_MIN ? INT32_MIN : static_cast<int32_t>(units));
    const double dv = d;
    if (dv > max_) {
      max_ = dv;
      maxTime_ = diag::StatSystemTime100ns();
    }
    if (dv < min_) min_ = dv;
    // Only the bucket is clamped, not the extremes. With high 10, an interval of 50 shows as
    // Max=50 but enters the mean as 11.
    const int32_t k = d < lowBucket_ + 1 ? lowBucket_ : (d > highBucket_ - 1 ? highBucket_ : d);
    ++buckets_[static_cast<size_t>(static_cast<int64_t>(k) - lowBucket_)];
    ++n_;
  }
  // The interval that crosses into a new period is already counted, so it belongs to the line of
  // the old one. The very first point only notes its period and prints nothing.
  const uint64_t m = PeriodTrigger::CurrentPeriodStart(period_);
  if (m != periodStart_) {
    const bool hadPeriod = periodStart_ != 0;
    periodStart_ = m;
    if (hadPeriod) LogAndReset();
  }
  // Stored after the reset, which clears previousPoint_; otherwise the first interval of each new
  // period would be lost.
  previousPoint_ = t;
}

void HistogramStatistics::LogAndReset() {
  Print();
  Reset();
}

std::wstring HistogramStatistics::FormatLine() {
  if (n_ == 0) return std::wstring();
  const double n = static_cast<double>(n_);
  double sum = 0.0;
  // The values 10, 10 and 16 give E=12, J=2.67 and S=2.83; the deviations need the finished mean,
  // hence the second pass.
  for (size_t i = 0; i < buckets_.size(); ++i) sum += (lowBucket_ + static_cast<double>(i)) * buckets_[i];
  e_ = sum / n;
  double sq = 0.0;
  double abs = 0.0;
  for (size_t i = 0; i < buckets_.size(); ++i) {
    const double dk = lowBucket_ + static_cast<double>(i) - e_;
    sq += dk * dk * buckets_[i];
    abs += std::fabs(dk) * buckets_[i];
  }
  s_ = std::sqrt(sq / n);
  j_ = abs / n;
  std::wostringstream os;
  os << L"STATISTICS: " << name_ << L":" << L" N=" << n_ << L", E=" << e_;
  if (!withoutJS_) os << L", J=" << j_ << L", S=" << s_;
  os << L", Min=" << min_ << L", Max=" << max_ << L"(" << cmn::MakeLocalTimeMs(maxTime_, L"%T") << L")"
     << L", Unit=1/" << multiplier_;
  return os.str();
}

void HistogramStatistics::Print() {
  if (n_ == 0) return;
  std::shared_ptr<IDebugLog> log = diag::GetStatisticsLog();
  if (!log || log->GetLoggingLevel() < 3) return;
  log->Write(FormatLine());
}
