/*
 * Exercises the metrics registry from naming rules up to collection. A Registry hands out families
 * by reference, a family hands out metrics by label set, and Collect turns both into plain
 * snapshot structs that the tests inspect. Most expectations sit in case tables, so a new rule
 * usually means a new row. Error texts are compared literally, so rewording an exception message
 * breaks these tests.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "metrics/MetricLabels.h"
#include "metrics/Registry.h"

namespace {

using metrics::CustomFamily;
using metrics::LabelSet;
using metrics::MetricKind;
using metrics::Registry;
using CounterFamily = CustomFamily<metrics::Counter<long long>>;
using GaugeFamily = CustomFamily<metrics::Gauge<long long>>;
using DurationFamily = CustomFamily<metrics::DurationStat<long long>>;

// Two separate expectations per name, because the rules differ: a colon is accepted in metric
// names but not in label names.
struct NameCase {
  const char* name;
  bool validMetric;
  bool validLabel;
};

TEST(MetricNames, Rules) {
  // A single leading underscore passes while a double one is refused, even with nothing after it.
  // A digit is refused as the first character only: "a_b9" passes, "1a" does not. The row starting
  // with bytes C3 A4 shows that non-ASCII letters are refused.
  const NameCase cases[] = {
      {"abc", true, true},         {"a:b", true, false},     {"_a", true, true},
      {"_", true, true},           {"a_b9", true, true},     {"__a", false, false},
      {"__", false, false},        {"1a", false, false},     {"9", false, false},
      {"", false, false},          {"a-b", false, false},    {"a b", false, false},
      {"\xC3\xA4rger", false, false}, {":x", true, false},   {"A_Z:09", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(metrics::IsValidMetricName(c.name), c.validMetric) << c.name;
    EXPECT_EQ(metrics::IsValidLabelName(c.name), c.validLabel) << c.name;
  }
}

// Returns the exception text, or an empty string when Add succeeds, so a table row can expect
// success with "". Exceptions of other types pass through and fail the test.
std::string AddError(Registry& registry, const std::string& name, const LabelSet& constant) {
  try {
    registry.Add<CounterFamily>(name, "help", constant);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(MetricNames, RegistryAddThrowsTheNamedTexts) {
  struct Case {
    std::string name;
    LabelSet constant;
    std::string error;
  };
  // The "okname" rows have a valid family name, so their result depends on the constant label
  // alone. Label names are restricted, but a label value may hold arbitrary UTF-8 text.
  const std::vector<Case> cases = {
      {"rtp:packets_total", {}, ""},
      {"_private", {}, ""},
      {"__reserved", {}, "Invalid metric name"},
      {"1st", {}, "Invalid metric name"},
      {"", {}, "Invalid metric name"},
      {"okname", {{"a:b", "x"}}, "Invalid label name"},
      {"okname", {{"0a", "x"}}, "Invalid label name"},
      {"okname", {{"_a", "any value \xE2\x82\xAC"}}, ""},
  };
  for (const auto& c : cases) {
    // A fresh registry per row keeps the repeated "okname" from meeting a family added by an
    // earlier row.
    Registry registry;
    EXPECT_EQ(AddError(registry, c.name, c.constant), c.error) << c.name;
  }
}

TEST(MetricLabels, HashOfEmptySetIsZeroAndOrderMatters) {
  EXPECT_EQ(metrics::LabelSetHash({}), 0u);
  // FNV-1a of no bytes is its offset basis. Together with the value for "a" this pins the
  // constants and the order of xor before multiply.
  EXPECT_EQ(metrics::Fnv1a64(""), 14695981039346656037ull);
  EXPECT_EQ(metrics::Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  const uint64_t ab = metrics::LabelSetHash({{"a", "b"}});
  const uint64_t ba = metrics::LabelSetHash({{"b", "a"}});
  EXPECT_NE(ab, ba);
  EXPECT_NE(ab, 0u);
  // A one-pair set hashes as that pair combined into a seed of 0, which also explains why the
  // empty set hashes to 0.
  EXPECT_EQ(ab, metrics::LabelHashCombine(0, "a", "b"));
}

TEST(Registry, SameNameKindAndLabelsGiveTheSameFamily) {
  Registry registry(Registry::InsertMode::Reuse);
  auto& a = registry.Add<CounterFamily>("packets", "help", {{"dir", "in"}});
  // The differing help text does not matter: name, kind and constant labels decide whether a
  // family is reused.
  auto& b = registry.Add<CounterFamily>("packets", "other help", {{"dir", "in"}});
  EXPECT_EQ(&a, &b);
  auto& c = registry.Add<CounterFamily>("packets", "help", {{"dir", "out"}});
  EXPECT_NE(&a, &c);
  // Both families need a metric before counting them, since Collect leaves out families that have
  // none.
  a.Add({}).Increment();
  c.Add({}).Increment();
  EXPECT_EQ(registry.Collect().size(), 2u);
}

TEST(Registry, OtherKindUnderTheSameNameThrows) {
  // The kind conflict is checked in all three modes, so even Append does not allow one name to
  // carry two kinds.
  for (auto mode : {Registry::InsertMode::Reuse, Registry::InsertMode::Reject, Registry::InsertMode::Append}) {
    Registry registry(mode);
    registry.Add<CounterFamily>("x", "", {});
    try {
      registry.Add<GaugeFamily>("x", "", {});
      ADD_FAILURE() << "no throw";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Family name already exists with different type");
    }
  }
}

TEST(Registry, RejectAndAppendModes) {
  Registry reject(Registry::InsertMode::Reject);
  reject.Add<CounterFamily>("x", "", {});
  try {
    reject.Add<CounterFamily>("x", "", {});
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Family name already exists");
  }
  // Append gives a second, separate family for the very same name, kind and labels that Reject
  // refuses.
  Registry append(Registry::InsertMode::Append);
  auto& a = append.Add<CounterFamily>("x", "", {});
  auto& b = append.Add<CounterFamily>("x", "", {});
  EXPECT_NE(&a, &b);
}

TEST(Registry, EmptyRegistryAndEmptyFamiliesCollectNothing) {
  Registry registry;
  EXPECT_TRUE(registry.Collect().empty());
  registry.Add<CounterFamily>("empty", "", {});
  EXPECT_TRUE(registry.Collect().empty());
  registry.Add<GaugeFamily>("filled", "", {}).Add({{"k", "v"}}).Set(3);
  const auto families = registry.Collect();
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].name, "filled");
}

TEST(Registry, CollectKeepsRegistrationOrderAndFilters) {
  Registry registry;
  // The names are deliberately out of alphabetical order, so sorted output would fail the first
  // row.
  registry.Add<CounterFamily>("b_first", "", {{"unit", "1"}}).Add({}).Increment();
  registry.Add<CounterFamily>("a_second", "", {{"unit", "2"}}).Add({}).Increment();
  registry.Add<CounterFamily>("c_third", "", {{"unit", "1"}, {"x", "y"}}).Add({}).Increment();
  struct Case {
    LabelSet filter;
    std::vector<std::string> names;
  };
  // A filter matches when all its pairs are among the family's constant labels; extra labels do no
  // harm. So unit=1 also finds c_third, which carries x=y as well, and an empty filter matches
  // everything.
  const std::vector<Case> cases = {
      {{}, {"b_first", "a_second", "c_third"}},
      {{{"unit", "1"}}, {"b_first", "c_third"}},
      {{{"unit", "2"}}, {"a_second"}},
      {{{"unit", "1"}, {"x", "y"}}, {"c_third"}},
      {{{"unit", "3"}}, {}},
      {{{"nolabel", "1"}}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const auto& f : registry.Collect(c.filter)) names.push_back(f.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(Family, SameLabelSetGivesTheSameMetricResetToZero) {
  Registry registry;
  auto& family = registry.Add<CounterFamily>("x", "", {});
  auto& m1 = family.Add({{"a", "1"}});
  m1.Increment(5);
  // Adding an existing label set again returns the same object and clears it: the 5 counted
  // through m1 is gone for m1 too. Code that wants to keep counting must hold on to the reference
  // instead of calling Add again.
  auto& m2 = family.Add({{"a", "1"}});
  EXPECT_EQ(&m1, &m2);
  EXPECT_EQ(m2.Value(), 0);
  auto& m3 = family.Add({{"a", "2"}});
  EXPECT_NE(&m1, &m3);
}

TEST(Family, LabelRulesOnAdd) {
  Registry registry;
  auto& family = registry.Add<CounterFamily>("x", "", {{"host", "h"}});
  struct Case {
    LabelSet labels;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"host", "other"}}, "Label name already present in constant labels"},
      {{{"a:b", "1"}}, "Invalid label name"},
      {{{"2x", "1"}}, "Invalid label name"},
      {{{"__x", "1"}}, "Invalid label name"},
      {{{"ok", "any text, even \xF0\x9F\x98\x80"}}, ""},
  };
  // The rows share one family on purpose, so that anything left by a refused add would show in the
  // metric count below.
  for (const auto& c : cases) {
    std::string error;
    try {
      family.Add(c.labels);
    } catch (const std::invalid_argument& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
  }
  // The failed adds left nothing behind.
  const auto collected = registry.Collect();
  ASSERT_EQ(collected.size(), 1u);
  // Four rows throw, leaving just the metric labelled "ok".
  EXPECT_EQ(collected[0].metrics.size(), 1u);
}

TEST(Family, LabelsCollectSortedByNameWhateverTheirOrigin) {
  Registry registry;
  registry.Add<CounterFamily>("x", "", {{"z", "1"}, {"m", "2"}}).Add({{"a", "3"}, {"n", "4"}}).Increment();
  const auto families = registry.Collect();
  ASSERT_EQ(families.size(), 1u);
  ASSERT_EQ(families[0].metrics.size(), 1u);
  std::vector<std::string> names;
  for (const auto& l : families[0].metrics[0].labels) names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "m", "n", "z"}));
  // Find needs the complete merged label set, constant labels included; a part of it such as a=3
  // gives a null pointer.
  const auto* found = families[0].Find({{"a", "3"}, {"m", "2"}, {"n", "4"}, {"z", "1"}});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::get<metrics::ClientMetric::Counter>(found->value).value, 1);
  EXPECT_EQ(families[0].Find({{"a", "3"}}), nullptr);
}

TEST(Family, UncountedDurationStatCollectsAsCounterZero) {
  Registry registry;
  registry.Add<DurationFamily>("d", "", {}).Add({{"k", "v"}});
  const auto families = registry.Collect();
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].kind, MetricKind::DurationStat);
  ASSERT_EQ(families[0].metrics.size(), 1u);
  const auto& m = families[0].metrics[0];
  // With no interval counted, the metric falls back to the default value, a counter of 0 with
  // timestamp 0, while the family still reports DurationStat. Readers must therefore check the
  // value's index rather than rely on the family kind.
  EXPECT_EQ(m.ValueIndex(), 0);
  EXPECT_EQ(std::get<metrics::ClientMetric::Counter>(m.value).value, 0);
  EXPECT_EQ(m.timestamp, 0);
  ASSERT_EQ(m.labels.size(), 1u);
  EXPECT_EQ(m.labels[0].name, "k");
}

TEST(MetricFamily, RebuildIndexKeepsTheFirstOfEqualLabelSets) {
  metrics::MetricFamily family;
  family.metrics.resize(3);
  family.metrics[0].labels = {{"b", "2"}, {"a", "1"}};
  family.metrics[1].labels = {{"a", "1"}, {"b", "2"}};
  family.metrics[2].labels = {{"a", "2"}, {"a", "1"}};
  std::get<metrics::ClientMetric::Counter>(family.metrics[0].value).value = 10;
  std::get<metrics::ClientMetric::Counter>(family.metrics[1].value).value = 11;
  // Sorts the labels inside each metric before comparing sets. Metric 0 turns from b=2, a=1 into
  // a=1, b=2 and then equals metric 1; the lookup below must give the earlier one, with value 10
  // and not 11.
  family.RebuildIndex();
  EXPECT_EQ(family.metrics[0].labels[0].name, "a");
  EXPECT_EQ(family.metrics[2].labels[0].value, "1");  // same name: sorted by value
  const auto* found = family.Find({{"a", "1"}, {"b", "2"}});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::get<metrics::ClientMetric::Counter>(found->value).value, 10);
}

}  // namespace
