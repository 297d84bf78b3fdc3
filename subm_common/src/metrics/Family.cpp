/*
 * Keeps the metrics of one name in two maps that share the label set's hash as key: one owns the
 * metrics, the other remembers their labels. Adding finds or creates an entry; collecting joins
 * both maps into a single snapshot. One mutex guards both maps.
 */
#include "metrics/Family.h"

#include <stdexcept>

namespace metrics {

Family::Family(MetricKind kind, std::string name, std::string help, LabelSet constantLabels)
    : kind_(kind), name_(std::move(name)), help_(std::move(help)), constantLabels_(std::move(constantLabels)) {
  // Checks the members, because the parameters have already been moved from.
  if (!IsValidMetricName(name_)) throw std::invalid_argument("Invalid metric name");
  for (const auto& label : constantLabels_) {
    if (!IsValidLabelName(label.first)) throw std::invalid_argument("Invalid label name");
  }
}

Family::~Family() = default;

Metric& Family::AddMetric(const LabelSet& labels, MetricFactory make) {
  const uint64_t hash = LabelSetHash(labels);
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = metrics_.find(hash);
  if (found != metrics_.end()) {
    // An existing label set skips the name checks, which it passed when first added.
    found->second->Reset();
    return *found->second;
  }
  for (const auto& label : labels) {
    if (!IsValidLabelName(label.first)) throw std::invalid_argument("Invalid label name");
    // With the constant label host=a, adding host=b throws, since a collected metric would carry
    // host twice.
    if (constantLabels_.count(label.first)) {
      throw std::invalid_argument("Label name already present in constant labels");
    }
  }
  std::unique_ptr<Metric> metric = make();
  Metric& ref = *metric;
  // Labels go in before the metric, so Collect can rely on at() for each metric it meets.
  labelSets_.emplace(hash, labels);
  metrics_.emplace(hash, std::move(metric));
  return ref;
}

bool Family::MatchesConstantLabels(const LabelSet& filter) const {
  for (const auto& [name, value] : filter) {
    auto found = constantLabels_.find(name);
    if (found == constantLabels_.end() || found->second != value) return false;
  }
  return true;
}

std::vector<MetricFamily> Family::Collect(const LabelSet& filter) const {
  // Only constant labels count here; a filter naming a metric's own label yields nothing.
  if (!MatchesConstantLabels(filter)) return {};
  return Collect();
}

std::vector<MetricFamily> Family::Collect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (metrics_.empty()) return {};
  std::vector<MetricFamily> result(1);
  MetricFamily& family = result.front();
  family.kind = kind_;
  family.name = name_;
  family.help = help_;
  family.metrics.reserve(metrics_.size());
  for (const auto& [hash, metric] : metrics_) {
    ClientMetric collected = metric->Collect();
    const LabelSet& own = labelSets_.at(hash);
    collected.labels.reserve(collected.labels.size() + constantLabels_.size() + own.size());
    for (const auto& [name, value] : constantLabels_) collected.labels.emplace_back(name, value);
    for (const auto& [name, value] : own) collected.labels.emplace_back(name, value);
    family.metrics.push_back(std::move(collected));
  }
  // Must follow the loop, once the metrics are all in place.
  family.RebuildIndex();
  return result;
}

}  // namespace metrics
