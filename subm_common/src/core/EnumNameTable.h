#pragma once
// The two-way table between an enumeration and its names, built once (most
// often by a static initialiser) and only read afterwards:
//
//   const cmn::EnumNameTable<Color> kColorNames({{Color::kRed, L"Red"}, {Color::kBlue, L"Blue"}});
//   kColorNames.GetName(Color::kRed);           // L"Red"
//   kColorNames.GetValue(L"Blue");              // Color::kBlue; unknown names give Color(0)
//
// Names are exact, case-sensitive texts. The name-to-value map refers to the
// texts held by the value-to-name map, so copying rebuilds it.
//
// Thread affinity: built before threads use it, then read from any thread.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cmn {

template <class E>
class EnumNameTable {
 public:
  using NameMap = std::map<E, std::wstring>;
  using ValueMap = std::map<std::wstring_view, E, std::less<>>;

  // Takes the map as the names and fills the values from it in ascending
  // order of E: a name given to two values keeps the lower one.
  explicit EnumNameTable(NameMap names, std::wstring defaultName = std::wstring())
      : names_(std::move(names)), defaultName_(std::move(defaultName)) {
    for (const auto& [value, name] : names_) values_.emplace(std::wstring_view(name), value);
  }
  EnumNameTable(std::initializer_list<std::pair<const E, std::wstring>> names,
                std::wstring defaultName = std::wstring())
      : EnumNameTable(NameMap(names), std::move(defaultName)) {}

  // The alias form: the first name of each value is written, every name of
  // its list is read. allNames keeps them all, value by value in ascending
  // order and each value's names in list order.
  using AliasList = std::vector<std::pair<E, std::vector<std::wstring>>>;
  static EnumNameTable WithAliases(const AliasList& aliases, std::wstring defaultName = std::wstring()) {
    std::map<E, std::vector<std::wstring>> sorted;
    for (const auto& [value, list] : aliases) {
      auto& names = sorted[value];
      names.insert(names.end(), list.begin(), list.end());
    }
    EnumNameTable table(NameMap(), std::move(defaultName));
    for (const auto& [value, list] : sorted) {
      if (list.empty()) continue;
      table.names_.emplace(value, list.front());
      for (const std::wstring& name : list) table.allNames_.push_back(name);
    }
    // allNames_ is complete now, so views into it stay valid.
    for (const auto& [value, name] : table.names_) table.values_.emplace(std::wstring_view(name), value);
    size_t index = 0;
    for (const auto& [value, list] : sorted) {
      for (size_t i = 0; i < list.size(); ++i, ++index)
        if (i > 0) table.values_.emplace(std::wstring_view(table.allNames_[index]), value);
    }
    return table;
  }

  EnumNameTable(const EnumNameTable& other)
      : names_(other.names_), allNames_(other.allNames_), defaultName_(other.defaultName_) {
    Rebuild(other);
  }
  EnumNameTable& operator=(const EnumNameTable& other) {
    if (this != &other) {
      names_ = other.names_;
      allNames_ = other.allNames_;
      defaultName_ = other.defaultName_;
      values_.clear();
      Rebuild(other);
    }
    return *this;
  }
  // Map nodes and vector buffers move with their texts, so views stay valid;
  // short texts live inside the nodes, which do not move either.
  EnumNameTable(EnumNameTable&& other) noexcept = default;
  EnumNameTable& operator=(EnumNameTable&& other) noexcept = default;

  // The name of `value`, or the default name.
  const std::wstring& GetName(E value) const {
    const auto it = names_.find(value);
    return it == names_.end() ? defaultName_ : it->second;
  }
  // The value of `name`, or `fallback`.
  E GetValue(std::wstring_view name, E fallback = E(0)) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
  }
  bool TryGetValue(std::wstring_view name, E* value) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return false;
    if (value) *value = it->second;
    return true;
  }
  std::optional<E> FindValue(std::wstring_view name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  // The optional form: an absent text gives an absent value.
  std::optional<E> FindOptional(const std::optional<std::wstring>& name) const {
    if (!name) return std::nullopt;
    return FindValue(std::wstring_view(*name));
  }

  // The message set's names for the same lookups: ToName gives the name or
  // the default name, FromName the value or 0, TryFromName the value or
  // nothing.
  const std::wstring& ToName(E value) const { return GetName(value); }
  E FromName(std::wstring_view name) const { return GetValue(name); }
  std::optional<E> TryFromName(std::wstring_view name) const { return FindValue(name); }

  const NameMap& Names() const { return names_; }
  const ValueMap& Values() const { return values_; }
  const std::vector<std::wstring>& AllNames() const { return allNames_; }
  const std::wstring& DefaultName() const { return defaultName_; }

 private:
  // Fills values_ with views into this table's own texts.
  void Rebuild(const EnumNameTable& other) {
    for (const auto& [view, value] : other.values_) {
      const auto named = names_.find(value);
      if (named != names_.end() && named->second == view) {
        values_.emplace(std::wstring_view(named->second), value);
        continue;
      }
      for (const std::wstring& alias : allNames_) {
        if (alias == view) {
          values_.emplace(std::wstring_view(alias), value);
          break;
        }
      }
    }
  }

  NameMap names_;
  ValueMap values_;
  std::vector<std::wstring> allNames_;
  std::wstring defaultName_;
};

}  // namespace cmn
