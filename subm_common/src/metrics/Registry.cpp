/*
 * Keeps the families in registration order under one lock, applies the insert mode when a name is
 * already taken, and collects the families that match a filter.
 */
#include "metrics/Registry.h"

#include <stdexcept>

namespace metrics {

Registry::Registry(InsertMode mode) : mode_(mode) {}

Registry::~Registry() = default;

Family& Registry::AddFamily(MetricKind kind, const std::string& name, const std::string& help,
                            const LabelSet& constantLabels, FamilyFactory make) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& family : families_) {
    if (family->GetName() != name) continue;
    // Checked in each mode, even Append: one name cannot stand for two kinds.
    if (family->GetKind() != kind) throw std::invalid_argument("Family name already exists with different type");
    if (mode_ == InsertMode::Reuse) {
      // With other labels the search goes on, since a later family of this name may match.
      if (family->GetConstantLabels() == constantLabels) return *family;
    } else if (mode_ == InsertMode::Reject) {
      throw std::invalid_argument("Family name already exists");
    }
  }
  std::unique_ptr<Family> family = make(name, help, constantLabels);  // may throw; nothing added then
  families_.push_back(std::move(family));
  return *families_.back();
}

std::vector<MetricFamily> Registry::Collect(const LabelSet& filter) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<MetricFamily> result;
  for (const auto& family : families_) {
    // Families ruled out by their constant labels are skipped before the work of collecting them.
    if (!family->MatchesConstantLabels(filter)) continue;
    for (auto& collected : family->Collect()) result.push_back(std::move(collected));
  }
  return result;
}

std::vector<MetricFamily> Registry::Collect() const { return Collect(LabelSet{}); }

}  // namespace metrics
