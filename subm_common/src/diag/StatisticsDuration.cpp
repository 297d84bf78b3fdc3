/*
 * Gathers durations and plain values one call at a time and turns them into snapshots that can be
 * printed or logged. Durations arrive as single time points or as start and end pairs and meet in
 * Count, which updates the count, total, minimum and maximum; values go through AddValue.
 * TakeSnapshot copies the figures, applies the scale and, on request, starts the record afresh, so
 * that formatting works on the copy alone.
 */
#include "diag/StatisticsDuration.h"

#include <iomanip>
#include <sstream>

#include "core/DateTime.h"
#include "core/IDebugLog.h"
#include "diag/StatisticsClock.h"
#include "diag/StatisticsLog.h"

namespace {

uint64_t Now100ns() {
  // A time before 1970 would become a huge number in the unsigned type, so it is reported as 0.
  const int64_t t = diag::StatSystemTime100ns();
  return t > 0 ? static_cast<uint64_t>(t) : 0;
}

// Restores the stream's notation and precision when the line is written.
class StreamFormatKeeper {
 public:
  explicit StreamFormatKeeper(std::wostream& os) : os_(os), flags_(os.flags()), precision_(os.precision()) {}
  ~StreamFormatKeeper() {
    os_.flags(flags_);
    os_.precision(precision_);
  }

 private:
  std::wostream& os_;
  std::ios_base::fmtflags flags_;
  std::streamsize precision_;
};

}  // namespace

// --- DurationStatistics -------------------------------------------------------

DurationStatistics::DurationStatistics(const std::wstring& name)
    : name_(std::make_shared<const std::wstring>(name)), maxTime_(Now100ns()) {}

void DurationStatistics::Init(int divisor, double scale) {
  Reset();
  lastPoint_ = 0;
  divisor_ = divisor;
  scale_ = scale;
}

void DurationStatistics::Reset() {
  steps_ = 0;
  // -1 tells Count that there is no minimum yet, so the next duration becomes the minimum whatever
  // its size.
  min_ = -1;
  max_ = 0;
  maxTime_ = Now100ns();
  total_ = 0;
  firstPoint_ = 0;
  endPoint_ = 0;
}

void DurationStatistics::Count(int64_t d) {
  ++steps_;
  total_ += d;
  // max_ starts at 0, so a run of zero durations leaves the stamp at the time the record was
  // started.
  if (d > max_) {
    max_ = d;
    maxTime_ = Now100ns();
  }
  if (min_ < 0 || d < min_) min_ = d;
}

void DurationStatistics::SetTimePoint(int64_t t) {
  lastPoint_ = t;
  if (firstPoint_ == 0) firstPoint_ = t;
}

void DurationStatistics::AddTimePoint(int64_t t) {
  // After Init, the points 100, 150 and 170 count 50 and 20; the first one has nothing before it
  // and only opens the span.
  if (lastPoint_ != 0) {
    Count(t - lastPoint_);
  } else if (firstPoint_ == 0) {
    firstPoint_ = t;
  }
  lastPoint_ = t;
  endPoint_ = t;
}

void DurationStatistics::AddInterval(int64_t start, int64_t end) {
  if (firstPoint_ == 0) firstPoint_ = start;
  // A missing start counts nothing, but the end still becomes the previous point, so a following
  // AddTimePoint measures from it.
  if (start == 0) {
    if (firstPoint_ == 0) firstPoint_ = end;
  } else {
    // On a fresh record the intervals 100 to 130 and 180 to 200 give a total of 50 over a span of
    // 100, hence a ratio of 0.5.
    Count(end - start);
  }
  lastPoint_ = end;
  endPoint_ = end;
}

DurationStatistics::Snapshot DurationStatistics::TakeSnapshot(bool reset) {
  Snapshot s;
  s.name = name_;
  // Without steps the snapshot keeps its defaults, and the average below never divides by zero.
  if (steps_ != 0) {
    s.steps = steps_;
    s.min = min_;
    s.max = max_;
    s.total = total_;
    s.maxTime = maxTime_;
    s.avg = total_ / static_cast<int64_t>(steps_);
    s.span = endPoint_ - firstPoint_;
    // The ratio is taken from the raw figures, before scale and divisor cut off their fractions.
    s.ratio = s.span != 0 ? static_cast<double>(total_) / static_cast<double>(s.span) : 0.0;
    // Scaling comes before the division and both truncate: 105 with scale 0.5 and divisor 10
    // becomes 52, then 5.
    if (scale_ != 1.0) {
      for (int64_t* v : {&s.max, &s.min, &s.avg, &s.total, &s.span}) {
        *v = static_cast<int64_t>(static_cast<double>(*v) * scale_);
      }
    }
    if (divisor_ > 1) {
      for (int64_t* v : {&s.max, &s.min, &s.avg, &s.total, &s.span}) *v /= divisor_;
    }
  }
  if (reset) Reset();
  return s;
}

void DurationStatistics::LogAndReset() { TakeSnapshot(true).Log(); }

void DurationStatistics::PrintAndReset(std::wostream& os) { TakeSnapshot(true).WriteTo(os); }

void DurationStatistics::Snapshot::WriteTo(std::wostream& os) const {
  if (!name) return;
  StreamFormatKeeper keep(os);
  os << *name << L": steps=";
  if (steps == 0) {
    os << 0;
    return;
  }
  os << static_cast<int32_t>(steps) << L" max=" << max << L" at "
     << cmn::MakeLocalTime(static_cast<int64_t>(maxTime), L"%T") << L" avg=" << avg << L" min=" << min
     << L" ratio=" << std::fixed << std::setprecision(6) << ratio;
}

std::wstring DurationStatistics::Snapshot::ToString() const {
  std::wostringstream os;
  WriteTo(os);
  return os.str();
}

void DurationStatistics::Snapshot::Log() const {
  if (!name) return;
  // LogAndReset has already cleared the record at this point, so without a log the figures are
  // dropped.
  if (std::shared_ptr<IDebugLog> log = diag::GetStatisticsLog()) log->Write(ToString());
}

std::wostream& operator<<(std::wostream& os, const DurationStatistics::Snapshot& snapshot) {
  snapshot.WriteTo(os);
  return os;
}

// --- ValueStatistics ----------------------------------------------------------

ValueStatistics::ValueStatistics(std::wstring_view name, double scale, int precision)
    : scale_(scale), name_(std::make_shared<const std::wstring>(name)), precision_(precision) {}

void ValueStatistics::AddValue(uint64_t v) {
  // The first value after a reset overwrites the old sum, minimum and maximum, which is why Reset
  // only has to zero steps_.
  if (steps_ == 0) {
    sum_ = v;
    min_ = v;
    max_ = v;
    maxTime_ = Now100ns();
  } else {
    if (v > max_) {
      max_ = v;
      maxTime_ = Now100ns();
    }
    if (v < min_) min_ = v;
    sum_ += v;
  }
  ++steps_;
}

ValueStatistics::Snapshot ValueStatistics::TakeSnapshot(bool reset) {
  Snapshot s;
  s.name = name_;
  s.steps = steps_;
  s.min = min_;
  s.max = max_;
  s.maxTime = maxTime_;
  s.precision = precision_;
  // The average keeps its fraction while minimum and maximum lose theirs: 3 and 4 with scale 0.5
  // give an average of 1.75, a minimum of 1 and a maximum of 2.
  s.avg = steps_ ? static_cast<double>(sum_) * scale_ / static_cast<double>(steps_) : 0.0;
  if (scale_ != 1.0) {
    s.min = static_cast<uint64_t>(static_cast<double>(min_) * scale_);
    s.max = static_cast<uint64_t>(static_cast<double>(max_) * scale_);
  }
  if (reset) steps_ = 0;
  return s;
}

void ValueStatistics::Snapshot::WriteTo(std::wostream& os) const {
  StreamFormatKeeper keep(os);
  if (name) os << *name;
  os << L": steps=";
  if (steps == 0) {
    os << 0;
    return;
  }
  os << steps << L" max=" << max << L" at " << cmn::MakeLocalTime(static_cast<int64_t>(maxTime), L"%T")
     << L" avg=" << std::fixed << std::setprecision(precision) << avg << L" min=" << min;
}

std::wstring ValueStatistics::Snapshot::ToString() const {
  std::wostringstream os;
  WriteTo(os);
  return os.str();
}

std::wostream& operator<<(std::wostream& os, const ValueStatistics::Snapshot& snapshot) {
  snapshot.WriteTo(os);
  return os;
}
