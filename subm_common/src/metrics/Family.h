#pragma once
// A metric family: the metrics of one class under one name, one metric per
// distinct label set, found by the hash of the label set.
//
// Threading: Add and Collect take the family's lock; the metrics returned by
// Add are updated without it (see MetricTypes.h). Lock order: registry,
// family, metric.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "metrics/MetricFamily.h"
#include "metrics/MetricLabels.h"
#include "metrics/MetricTypes.h"

namespace metrics {

class Collectable {
 public:
  virtual ~Collectable() = default;
  // The collected families whose constant labels contain `filter`.
  virtual std::vector<MetricFamily> Collect(const LabelSet& filter) const = 0;
  virtual std::vector<MetricFamily> Collect() const = 0;
};

class Family : public Collectable {
 public:
  // Throws std::invalid_argument "Invalid metric name" or "Invalid label name"
  // (for a constant label name).
  Family(MetricKind kind, std::string name, std::string help, LabelSet constantLabels);
  ~Family() override;

  std::vector<MetricFamily> Collect(const LabelSet& filter) const override;
  std::vector<MetricFamily> Collect() const override;

  // Every pair of `filter` is among the constant labels; an empty filter matches.
  bool MatchesConstantLabels(const LabelSet& filter) const;

  MetricKind GetKind() const { return kind_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetHelp() const { return help_; }
  const LabelSet& GetConstantLabels() const { return constantLabels_; }

 protected:
  using MetricFactory = std::unique_ptr<Metric> (*)();
  // The metric for `labels`, reset when it exists, made by `make` otherwise.
  // Throws std::invalid_argument "Invalid label name" or "Label name already
  // present in constant labels".
  Metric& AddMetric(const LabelSet& labels, MetricFactory make);

 private:
  const MetricKind kind_;
  const std::string name_;
  const std::string help_;
  const LabelSet constantLabels_;
  std::unordered_map<uint64_t, std::unique_ptr<Metric>> metrics_;
  std::unordered_map<uint64_t, LabelSet> labelSets_;
  mutable std::mutex mutex_;
};

// A family whose metrics are all of class T (Counter<long long>,
// Gauge<long long>, Info<std::string>, DurationStat<long long>,
// ValueStat<double>).
template <typename T>
class CustomFamily final : public Family {
 public:
  using MetricType = T;
  static constexpr MetricKind kKind = T::kKind;

  CustomFamily(std::string name, std::string help, LabelSet constantLabels)
      : Family(kKind, std::move(name), std::move(help), std::move(constantLabels)) {}

  // The metric for this label set, created when missing; a metric added
  // again starts from zero. The reference lives as long as the family.
  T& Add(const LabelSet& labels) { return static_cast<T&>(AddMetric(labels, &Make)); }

 private:
  static std::unique_ptr<Metric> Make() { return std::make_unique<T>(); }
};

}  // namespace metrics
