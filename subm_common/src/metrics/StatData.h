#pragma once
// Snapshots of duration and value statistics: what GetData returns, what a
// collected DurationStat/ValueStat part holds, and a line of text for logs.

#include <cstdint>
#include <ostream>

#include "metrics/IJsonSerializable.h"

namespace metrics {

template <typename T>
struct DurationStatData;
template <typename T>
struct ValueStatData;

template <>
struct DurationStatData<long long> : public IJsonSerializable {
  uint64_t steps = 0;
  long long min = -1;  // -1: nothing counted
  long long max = 0;
  long long avg = 0;
  double ratio = 0.0;   // total / (last point - first point)
  int64_t maxTime = 0;  // wall clock of the max, 100-ns units since 1970

  // Writes "Steps", "Min", "Max", "Avg", "Ratio", "MaxTimePoint" into target.
  void Serialize(JSON::Value& target) const override;
  // Reads the same members; missing or mistyped ones read as 0. Never fails.
  bool Deserialize(const JSON::Value& source) override;

  // "Steps = 3 max=50 at 14:03:07 avg=20 min=5 ratio=0.250000", or
  // "steps = 0". Leaves the stream in fixed notation with precision 6.
  std::wostream& Print(std::wostream& os) const;
};

template <>
struct ValueStatData<double> : public IJsonSerializable {
  uint64_t steps = 0;
  double avg = 0.0;
  double min = 0.0;
  double max = 0.0;
  int64_t maxTime = 0;  // wall clock of the max, 100-ns units since 1970
  int32_t precision = 0;

  // Writes "Steps", "Min", "Max", "Avg", "MaxTimePoint" into target.
  void Serialize(JSON::Value& target) const override;
  // Reads the same members; missing or mistyped ones read as 0. Never fails.
  bool Deserialize(const JSON::Value& source) override;

  // " steps=3 max=4 at 14:03:07 avg=2 min=-1" (fixed, `precision`
  // decimals), or ": steps=0". The stream keeps the fixed notation.
  std::wostream& Print(std::wostream& os) const;
};

}  // namespace metrics
