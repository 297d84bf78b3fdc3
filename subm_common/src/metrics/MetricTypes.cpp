/*
 * Updates the live metrics and turns them into collected values. A statistic's writer brackets its
 * stores with BeginWrite and EndWrite on seq_, and a reader repeats its whole read until no write
 * overlapped it. The mutex of a statistic only separates snapshots, so updates never take it.
 * Averages and ratios are computed from the copied fields after the read, and Collect then stamps
 * the result with the current time.
 */
#include "metrics/MetricTypes.h"

#include "diag/StatisticsClock.h"

namespace metrics {

using detail::Ld;
using detail::St;

// The clock counts 100 ns ticks, ten to a microsecond: 25 ticks give 2.
int64_t CollectTimestampNow() { return diag::StatSystemTime100ns() / 10; }

// --- Counter, Gauge, Info ---------------------------------------------------

ClientMetric Counter<long long>::Collect() const {
  ClientMetric m;
  // The Counter alternative must be made active first, because std::get throws when the variant
  // holds another one.
  m.value = ClientMetric::Counter{};
  std::get<ClientMetric::Counter>(m.value).value = Value();
  m.timestamp = CollectTimestampNow();
  return m;
}

ClientMetric Gauge<long long>::Collect() const {
  ClientMetric m;
  ClientMetric::Gauge part;
  // A double holds integers exactly only up to 2^53; larger gauge values are rounded.
  part.value = static_cast<double>(Value());
  m.value = part;
  m.timestamp = CollectTimestampNow();
  return m;
}

void Info<std::string>::Set(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_ = text;
}

std::string Info<std::string>::Value() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

void Info<std::string>::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  text_.clear();
}

ClientMetric Info<std::string>::Collect() const {
  ClientMetric m;
  ClientMetric::Info part;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    part.value = text_;
  }
  m.value = std::move(part);
  m.timestamp = CollectTimestampNow();
  return m;
}

// --- DurationStat -----------------------------------------------------------

void DurationStat<long long>::Count(long long d) {
  St(steps_, Ld(steps_) + 1);
  St(total_, Ld(total_) + d);
  // The maximum starts at 0, so a duration of 0 or less sets neither it nor its time. The time is
  // the system clock at recording, not the caller's time point.
  if (d > Ld(max_)) {
    St(max_, d);
    St(maxTime_, diag::StatSystemTime100ns());
  }
  const long long min = Ld(min_);
  // A negative minimum means none is recorded yet, so the first duration replaces the initial -1.
  if (min < 0 || d < min) St(min_, d);
}

void DurationStat<long long>::SetTimePoint(long long t) {
  const uint64_t token = seq_.BeginWrite();
  // Sets the point to measure from without counting a step: SetTimePoint(100), then
  // AddTimePoint(130), counts one duration of 30.
  St(previous_, t);
  if (Ld(first_) == 0) St(first_, t);
  seq_.EndWrite(token);
}

void DurationStat<long long>::AddTimePoint(long long t) {
  const uint64_t token = seq_.BeginWrite();
  const long long previous = Ld(previous_);
  // With no earlier point there is nothing to measure. Adding 100 and then 130 gives one step,
  // total 30, first 100 and last 130.
  if (previous == 0) {
    if (Ld(first_) == 0) St(first_, t);
  } else {
    Count(t - previous);
  }
  St(previous_, t);
  St(last_, t);
  seq_.EndWrite(token);
}

void DurationStat<long long>::AddInterval(long long start, long long end) {
  const uint64_t token = seq_.BeginWrite();
  if (Ld(first_) == 0) St(first_, start);
  // A start of 0 means no start point: no step is counted, and the end serves as the first point
  // if none is set.
  if (start == 0) {
    if (Ld(first_) == 0) St(first_, end);
  } else {
    Count(end - start);
  }
  St(previous_, end);
  St(last_, end);
  seq_.EndWrite(token);
}

void DurationStat<long long>::ClearLocked() {
  St(steps_, uint64_t{0});
  // Must return to -1, not 0: with 0, Count would never accept a positive minimum.
  St(min_, -1LL);
  St(max_, 0LL);
  St(maxTime_, int64_t{0});
  St(total_, 0LL);
  St(first_, 0LL);
  St(last_, 0LL);
}

void DurationStat<long long>::Reset() {
  // Opens a write of its own, so it must not be called inside another one: its EndWrite would make
  // the count even while the outer write still runs.
  const uint64_t token = seq_.BeginWrite();
  ClearLocked();
  seq_.EndWrite(token);
}

DurationStat<long long>::Fields DurationStat<long long>::ReadFields() const {
  Fields f{};
  for (;;) {
    const uint64_t token = seq_.BeginRead();
    f.steps = Ld(steps_);
    f.min = Ld(min_);
    f.max = Ld(max_);
    f.maxTime = Ld(maxTime_);
    f.total = Ld(total_);
    f.first = Ld(first_);
    f.last = Ld(last_);
    if (!seq_.ReadRetry(token)) return f;
  }
}

DurationStatData<long long> DurationStat<long long>::MakeData(const Fields& f) {
  DurationStatData<long long> d;
  d.steps = f.steps;
  d.min = f.min;
  d.max = f.max;
  d.maxTime = f.maxTime;
  // Signed division: a negative total (a clock that went back) stays negative
  // instead of turning into a huge unsigned quotient.
  d.avg = f.steps ? f.total / static_cast<long long>(f.steps) : 0;
  const long long span = f.last - f.first;
  // Share of the observed span that was spent in durations: total 20 over a span of 40 gives 0.5.
  // A zero span gives 0 instead of a division by zero.
  d.ratio = span != 0 ? static_cast<double>(f.total) / static_cast<double>(span) : 0.0;
  return d;
}

DurationStatData<long long> DurationStat<long long>::GetData(bool reset) {
  if (Ld(steps_) == 0) return DurationStatData<long long>{};
  std::lock_guard<std::mutex> lock(mutex_);
  const Fields f = ReadFields();
  // Done while the lock is held, so no other snapshot falls between the read and the clearing.
  // Reset takes no lock itself and cannot deadlock here.
  if (reset) Reset();
  return MakeData(f);
}

ClientMetric DurationStat<long long>::Collect() const {
  if (Ld(steps_) == 0) return ClientMetric{};
  Fields f;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    f = ReadFields();
  }
  ClientMetric m;
  m.value = ClientMetric::DurationStat(MakeData(f));
  m.timestamp = CollectTimestampNow();
  return m;
}

// --- ValueStat --------------------------------------------------------------

void ValueStat<double>::AddValue(double x) {
  const uint64_t token = seq_.BeginWrite();
  const uint64_t steps = Ld(steps_);
  // The first value is stored without comparing: against the initial zeros, a minimum of 5 or a
  // maximum of -5 would be lost. It also overwrites the sum, which Reset leaves as it was.
  if (steps == 0) {
    St(sum_, x);
    St(min_, x);
    St(max_, x);
    St(maxTime_, diag::StatSystemTime100ns());
  } else {
    if (x < Ld(min_)) St(min_, x);
    if (x > Ld(max_)) {
      St(max_, x);
      St(maxTime_, diag::StatSystemTime100ns());
    }
    St(sum_, Ld(sum_) + x);
  }
  St(steps_, steps + 1);
  seq_.EndWrite(token);
}

void ValueStat<double>::Reset() {
  const uint64_t token = seq_.BeginWrite();
  St(steps_, uint64_t{0});
  St(min_, 0.0);
  St(max_, 0.0);
  seq_.EndWrite(token);
}

ValueStatData<double> ValueStat<double>::ReadData() const {
  ValueStatData<double> d;
  double sum = 0.0;
  for (;;) {
    const uint64_t token = seq_.BeginRead();
    d.steps = Ld(steps_);
    sum = Ld(sum_);
    d.min = Ld(min_);
    d.max = Ld(max_);
    d.maxTime = Ld(maxTime_);
    if (!seq_.ReadRetry(token)) break;
  }
  d.precision = precision_;
  // The steps may have become 0 through a Reset after the caller's early check, hence the guard.
  d.avg = d.steps ? sum / static_cast<double>(d.steps) : 0.0;
  return d;
}

ValueStatData<double> ValueStat<double>::GetData(bool reset) {
  if (Ld(steps_) == 0) return ValueStatData<double>{};
  std::lock_guard<std::mutex> lock(mutex_);
  ValueStatData<double> d = ReadData();
  if (reset) Reset();
  return d;
}

ClientMetric ValueStat<double>::Collect() const {
  if (Ld(steps_) == 0) return ClientMetric{};
  ValueStatData<double> d;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    d = ReadData();
  }
  d.precision = 0;
  ClientMetric m;
  m.value = ClientMetric::ValueStat(d);
  m.timestamp = CollectTimestampNow();
  return m;
}

}  // namespace metrics
