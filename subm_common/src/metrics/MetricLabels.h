#pragma once
// Metric kinds, label sets, the naming rules of metric and label names, and
// the label-set hash by which a family finds its metrics.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace metrics {

// One number serves as a family's type, a live metric's kind and the index
// of a collected metric's value part. Values outside the list (read from
// JSON) are kept as they are.
enum class MetricKind : int32_t {
  Counter = 0,
  Gauge = 1,
  Summary = 2,
  DurationStat = 3,
  ValueStat = 4,
  Histogram = 5,
  Info = 6,
  Untyped = 7,
};

// Label name -> label value, both UTF-8, ordered by byte-wise comparison of
// the names (std::char_traits<char> compares as unsigned char).
using LabelSet = std::map<std::string, std::string>;

// Not empty, not starting with a digit, not starting with "__".
bool HasValidNameStart(std::string_view name);
// A valid start and only [a-zA-Z0-9_:].
bool IsValidMetricName(std::string_view name);
// A valid start and only [a-zA-Z0-9_].
bool IsValidLabelName(std::string_view name);

// 64-bit FNV-1a of the bytes.
uint64_t Fnv1a64(std::string_view bytes);

// Folds one (name, value) pair into a running label-set hash.
inline uint64_t LabelHashCombine(uint64_t h, std::string_view name, std::string_view value) {
  h ^= Fnv1a64(name) + 0x9E3779B9ull + (h << 6) + (h >> 2);
  h ^= Fnv1a64(value) + 0x9E3779B9ull + (h << 6) + (h >> 2);
  return h;
}

// Hash of a label set in its order; the empty set hashes to 0.
uint64_t LabelSetHash(const LabelSet& labels);

}  // namespace metrics
