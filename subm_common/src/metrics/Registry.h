#pragma once
// The registry of metric families. Families and metrics are never removed:
// references returned by Add live as long as the registry.
//
// Threading: Add and Collect take the registry's lock (then a family's).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "metrics/Family.h"

namespace metrics {

class Registry : public Collectable {
 public:
  enum class InsertMode : int32_t {
    Reuse = 0,   // same name, kind and constant labels: the same family; other labels: a new one
    Reject = 1,  // a second family of a name throws
    Append = 2,  // every Add makes a new family
  };

  explicit Registry(InsertMode mode = InsertMode::Reuse);
  ~Registry() override;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // FamilyT is CustomFamily<T>. Returns the family found or added. Throws
  // std::invalid_argument: "Family name already exists with different type",
  // "Family name already exists" (Reject), "Invalid metric name", "Invalid
  // label name".
  template <typename FamilyT>
  FamilyT& Add(const std::string& name, const std::string& help, const LabelSet& constantLabels = {}) {
    return static_cast<FamilyT&>(AddFamily(FamilyT::kKind, name, help, constantLabels, &MakeFamily<FamilyT>));
  }

  // One collected family per family that has metrics, in registration order.
  std::vector<MetricFamily> Collect(const LabelSet& filter) const override;
  std::vector<MetricFamily> Collect() const override;

  InsertMode GetInsertMode() const { return mode_; }

 private:
  using FamilyFactory = std::unique_ptr<Family> (*)(const std::string&, const std::string&, const LabelSet&);
  template <typename FamilyT>
  static std::unique_ptr<Family> MakeFamily(const std::string& name, const std::string& help,
                                            const LabelSet& constantLabels) {
    return std::make_unique<FamilyT>(name, help, constantLabels);
  }
  Family& AddFamily(MetricKind kind, const std::string& name, const std::string& help,
                    const LabelSet& constantLabels, FamilyFactory make);

  const InsertMode mode_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Family>> families_;
};

}  // namespace metrics
