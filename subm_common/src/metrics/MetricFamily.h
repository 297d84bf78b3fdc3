#pragma once
// The collected form of one metric family, and the reader of a JSON array
// of families.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "metrics/ClientMetric.h"
#include "metrics/IJsonSerializable.h"
#include "metrics/MetricLabels.h"

namespace metrics {

class MetricFamily final : public IJsonSerializable {
 public:
  MetricKind kind = MetricKind::Counter;
  std::string name;
  std::string help;
  std::vector<ClientMetric> metrics;

  // Sorts every metric's labels by name, then value, and maps the hash of
  // each label set to the first metric that has it.
  void RebuildIndex();
  // The metric with this label set, or null. Needs an index built by
  // RebuildIndex since the last change of `metrics`.
  const ClientMetric* Find(const LabelSet& labels) const;

  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;

 private:
  std::unordered_map<uint64_t, size_t> index_;  // label-set hash -> position; never serialised
};

// Reads a JSON array of families into `families` (cleared first). False on
// the first family that fails (kept last in the vector) or when `array` is
// not an array.
bool MetricFamiliesFromJson(const JSON::Value& array, std::vector<MetricFamily>& families);

}  // namespace metrics
