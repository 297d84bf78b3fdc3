/*
 * Indexes a family's metrics by label-set hash and answers lookups from that index.
 */
#include "metrics/MetricFamily.h"

#include <algorithm>

namespace metrics {

void MetricFamily::RebuildIndex() {
  index_.clear();
  for (size_t i = 0; i < metrics.size(); ++i) {
    auto& labels = metrics[i].labels;
    // The hash depends on order, so the labels must follow the name order in which a LabelSet
    // iterates.
    std::sort(labels.begin(), labels.end(), [](const ClientMetric::Label& a, const ClientMetric::Label& b) {
      return a.name != b.name ? a.name < b.name : a.value < b.value;
    });
    uint64_t h = 0;
    for (const auto& label : labels) h = LabelHashCombine(h, label.name, label.value);
    index_.emplace(h, i);  // the first position wins
  }
}

const ClientMetric* MetricFamily::Find(const LabelSet& labels) const {
  auto found = index_.find(LabelSetHash(labels));
  // The bound check covers metrics removed since the last rebuild.
  if (found == index_.end() || found->second >= metrics.size()) return nullptr;
  return &metrics[found->second];
}

}  // namespace metrics
