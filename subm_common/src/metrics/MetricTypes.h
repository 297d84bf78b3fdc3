#pragma once
// The live metrics that components update: counter, gauge, info text,
// duration statistic and value statistic.
//
// Threading: counters and gauges are single atomics, updated from any
// thread. Info::Set and collection share the metric's lock. A duration or
// value statistic is updated (and Reset, and GetData with reset) by the one
// component that owns it, from one thread at a time; its updates take no
// lock and never wait. Collect and GetData(false) may run on any thread at
// the same time and see a consistent set of fields.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "metrics/ClientMetric.h"
#include "metrics/MetricLabels.h"
#include "metrics/SeqCount.h"
#include "metrics/StatData.h"

namespace metrics {

class Metric {
 public:
  explicit Metric(MetricKind kind) : kind_(kind) {}
  virtual ~Metric() = default;
  Metric(const Metric&) = delete;
  Metric& operator=(const Metric&) = delete;

  // The collected value without labels (the family adds them).
  virtual ClientMetric Collect() const = 0;
  virtual void Reset() = 0;

  MetricKind GetKind() const { return kind_; }

 private:
  const MetricKind kind_;
};

template <typename T>
class Counter;
template <typename T>
class Gauge;
template <typename T>
class Info;
template <typename T>
class DurationStat;
template <typename T>
class ValueStat;

template <>
class Counter<long long> final : public Metric {
 public:
  static constexpr MetricKind kKind = MetricKind::Counter;
  Counter() : Metric(kKind) {}

  void Increment(long long amount = 1) { value_.fetch_add(amount, std::memory_order_relaxed); }
  long long Value() const { return value_.load(std::memory_order_relaxed); }

  ClientMetric Collect() const override;
  void Reset() override { value_.exchange(0, std::memory_order_relaxed); }

 private:
  std::atomic<long long> value_{0};
};

template <>
class Gauge<long long> final : public Metric {
 public:
  static constexpr MetricKind kKind = MetricKind::Gauge;
  Gauge() : Metric(kKind) {}

  void Set(long long value) { value_.store(value, std::memory_order_relaxed); }
  long long Value() const { return value_.load(std::memory_order_relaxed); }

  ClientMetric Collect() const override;
  void Reset() override { value_.store(0, std::memory_order_relaxed); }

 private:
  std::atomic<long long> value_{0};
};

template <>
class Info<std::string> final : public Metric {
 public:
  static constexpr MetricKind kKind = MetricKind::Info;
  Info() : Metric(kKind) {}

  void Set(const std::string& text);
  std::string Value() const;

  ClientMetric Collect() const override;
  void Reset() override;

 private:
  mutable std::mutex mutex_;  // shared by Set, Reset and Collect
  std::string text_;
};

template <>
class DurationStat<long long> final : public Metric {
 public:
  static constexpr MetricKind kKind = MetricKind::DurationStat;
  DurationStat() : Metric(kKind) {}

  // Time points are in the caller's unit; 0 means "no point".
  void SetTimePoint(long long t);
  void AddTimePoint(long long t);
  void AddInterval(long long start, long long end);

  // A snapshot; with `reset` the counting starts afresh (the previous point
  // stays, so the next AddTimePoint measures from it).
  DurationStatData<long long> GetData(bool reset);

  ClientMetric Collect() const override;
  void Reset() override;

 private:
  struct Fields {
    uint64_t steps;
    long long min, max, total, first, last;
    int64_t maxTime;
  };
  void Count(long long d);  // inside a write
  void ClearLocked();       // inside a write
  Fields ReadFields() const;
  static DurationStatData<long long> MakeData(const Fields& f);

  detail::SeqCount seq_;
  std::atomic<uint64_t> steps_{0};
  std::atomic<long long> min_{-1};
  std::atomic<long long> max_{0};
  std::atomic<int64_t> maxTime_{0};
  std::atomic<long long> total_{0};
  std::atomic<long long> previous_{0};
  std::atomic<long long> first_{0};
  std::atomic<long long> last_{0};
  mutable std::mutex mutex_;  // keeps snapshots apart from each other
};

template <>
class ValueStat<double> final : public Metric {
 public:
  static constexpr MetricKind kKind = MetricKind::ValueStat;
  ValueStat() : Metric(kKind) {}

  void AddValue(double x);
  ValueStatData<double> GetData(bool reset);

  ClientMetric Collect() const override;
  // Steps, min and max become 0; the next AddValue starts afresh.
  void Reset() override;

 private:
  ValueStatData<double> ReadData() const;

  detail::SeqCount seq_;
  std::atomic<double> sum_{0.0};
  std::atomic<uint64_t> steps_{0};
  std::atomic<double> min_{0.0};
  std::atomic<double> max_{0.0};
  std::atomic<int64_t> maxTime_{0};
  int32_t precision_ = 0;  // nothing in the library changes it
  mutable std::mutex mutex_;  // keeps snapshots apart from each other
};

// Microseconds since 1970 for collected timestamps.
int64_t CollectTimestampNow();

}  // namespace metrics
