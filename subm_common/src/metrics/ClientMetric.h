#pragma once
// The collected form of one metric: its labels, one value part and the time
// of collection. Copies by value.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "metrics/IJsonSerializable.h"
#include "metrics/StatData.h"

namespace metrics {

// The pieces of a collected metric, reached as ClientMetric::Label,
// ClientMetric::Counter and so on. They stand outside the class so that the
// variant below sees them complete. Like the metric and the family they are
// values, final: the interface's destructor is not virtual.
namespace client_parts {

struct Label final : public IJsonSerializable {
  Label() = default;
  Label(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
  std::string name;
  std::string value;
  bool operator==(const Label& o) const { return name == o.name && value == o.value; }
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;  // false for an empty name
};

// Value parts. Each writes "Type" and "Value" into the metric object and
// reads "Value" back from it.
struct Counter final : public IJsonSerializable {
  int64_t value = 0;
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};
struct Gauge final : public IJsonSerializable {
  double value = 0.0;
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};
struct Quantile final : public IJsonSerializable {
  double quantile = 0.0;
  double value = 0.0;
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};
struct Summary final : public IJsonSerializable {
  uint64_t count = 0;
  double sum = 0.0;
  double avg = 0.0;
  double max = 0.0;
  double min = 0.0;
  uint64_t period = 0;
  std::vector<Quantile> quantiles;
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};
struct DurationStat final : public DurationStatData<long long> {
  DurationStat() = default;
  explicit DurationStat(const DurationStatData<long long>& d) : DurationStatData<long long>(d) {}
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};
struct ValueStat final : public ValueStatData<double> {
  ValueStat() = default;
  explicit ValueStat(const ValueStatData<double>& d) : ValueStatData<double>(d) {}
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};
struct Bucket final : public IJsonSerializable {
  uint64_t cumulativeCount = 0;
  double upperBound = 0.0;
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};
struct Histogram final : public IJsonSerializable {
  uint64_t count = 0;
  double sum = 0.0;
  std::vector<Bucket> buckets;
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};
struct Info final : public IJsonSerializable {
  std::string value;
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};
struct Untyped final : public IJsonSerializable {
  double value = 0.0;
  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};


}  // namespace client_parts

class ClientMetric final : public IJsonSerializable {
 public:
  using Label = client_parts::Label;
  using Counter = client_parts::Counter;
  using Gauge = client_parts::Gauge;
  using Quantile = client_parts::Quantile;
  using Summary = client_parts::Summary;
  using DurationStat = client_parts::DurationStat;
  using ValueStat = client_parts::ValueStat;
  using Bucket = client_parts::Bucket;
  using Histogram = client_parts::Histogram;
  using Info = client_parts::Info;
  using Untyped = client_parts::Untyped;

  // The index of the alternative is the part's kind (MetricKind).
  using Part = std::variant<Counter, Gauge, Summary, DurationStat, ValueStat, Histogram, Info, Untyped>;

  std::vector<Label> labels;
  Part value;
  int64_t timestamp = 0;  // microseconds since 1970 at collection; 0 = not collected

  // 0..7, or -1 when no part is held (a failed assignment left it empty).
  int ValueIndex() const { return value.valueless_by_exception() ? -1 : static_cast<int>(value.index()); }

  void Serialize(JSON::Value& target) const override;
  bool Deserialize(const JSON::Value& source) override;
};

}  // namespace metrics
