/*
 * Checks how metric families turn into JSON and back. Some tests fill live families in a registry,
 * collect them into snapshots, serialize these into a JSON array and read the array back; others
 * build a snapshot or the JSON by hand to reach a single rule. The expectations also pin where the
 * round trip is not exact: time points lose their last decimal digit, some members are written but
 * not read, and others are not written. Where timestamps are compared with a clock reading, a
 * manual clock is installed first, before anything is counted or collected.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/StatisticsClock.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "metrics/MetricFamily.h"
#include "metrics/Registry.h"

namespace {

using metrics::ClientMetric;
using metrics::MetricFamily;
using metrics::MetricKind;

JSON::Value SerializeAll(const std::vector<MetricFamily>& families) {
  JSON::Value array;
  // Makes the value an array even when there are no families. An untouched value would stay
  // undefined, and the reader refuses that while it accepts an empty array.
  array.MakeArray();
  for (size_t i = 0; i < families.size(); ++i) families[i].Serialize(array.Element(i));
  return array;
}

// One family object with one metric whose members are given by `fill`.
template <typename Fill>
JSON::Value OneMetric(int32_t familyType, Fill fill) {
  // Element and Item create what is not there yet, so the undefined value becomes an array here
  // and the nested members need no set-up. Only element 0 is touched at each level, so the
  // references held below are not disturbed by a growing array.
  JSON::Value array;
  JSON::Value& family = array.Element(0);
  family.Item(L"Name").SetString(L"f");
  family.Item(L"Help").SetString(L"h");
  family.Item(L"Type").SetInt32(familyType);
  JSON::Value& metric = family.Item(L"Metrics").Element(0);
  // Labels is required even when there are none, so the empty array goes in here. VarType is left
  // to `fill`; without it the metric is refused.
  metric.Item(L"Labels").MakeArray();
  fill(metric);
  return array;
}

TEST(MetricsJson, CounterFamilyRoundTrip) {
  // The clock is declared before the scoped object that is given its address, so it is destroyed
  // after it.
  diag::ManualStatisticsClock clock(17094000000000000LL);
  diag::ScopedStatisticsClock scoped(&clock);
  metrics::Registry registry;
  // The family's own label, stream, is joined to the labels of each metric added below, so a
  // metric is looked up by both. The help and the label value hold non-ASCII UTF-8, which has to
  // survive the wide strings of the JSON side.
  auto& family = registry.Add<metrics::CustomFamily<metrics::Counter<long long>>>(
      "rtp_packets", "Packets \xE2\x82\xAC sent", {{"stream", "s\xC3\xA4"}});
  family.Add({{"dir", "out"}}).Increment(5);
  // 3000000000 is above 2147483647, the largest signed 32-bit number, so a counter cut to 32 bits
  // on the way would show.
  family.Add({{"dir", "in"}}).Increment(3000000000LL);
  const auto collected = registry.Collect();
  const JSON::Value json = SerializeAll(collected);

  std::vector<MetricFamily> read;
  ASSERT_TRUE(metrics::MetricFamiliesFromJson(json, read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "rtp_packets");
  EXPECT_EQ(read[0].help, "Packets \xE2\x82\xAC sent");
  EXPECT_EQ(read[0].kind, MetricKind::Counter);
  ASSERT_EQ(read[0].metrics.size(), 2u);
  for (const auto& [dir, value] : std::vector<std::pair<std::string, long long>>{{"out", 5}, {"in", 3000000000LL}}) {
    const ClientMetric* m = read[0].Find({{"dir", dir}, {"stream", "s\xC3\xA4"}});
    ASSERT_NE(m, nullptr) << dir;
    EXPECT_EQ(std::get<ClientMetric::Counter>(m->value).value, value);
    // A metric's timestamp is the clock reading divided by ten: 17094000000000000 becomes
    // 1709400000000000.
    EXPECT_EQ(m->timestamp, 1709400000000000LL);
    ASSERT_EQ(m->labels.size(), 2u);
    EXPECT_EQ(m->labels[0].name, "dir");
    EXPECT_EQ(m->labels[1].value, "s\xC3\xA4");
  }
}

// The exact text is compared, so a new member, another key order or another number format breaks
// this test. The members come out sorted by name, not in the order they are set, and the timestamp
// is written as it stands.
TEST(MetricsJson, MetricTextFormInKeyOrder) {
  ClientMetric m;
  // A default metric already holds the counter alternative; std::get would throw otherwise.
  std::get<ClientMetric::Counter>(m.value).value = 3000000000LL;
  m.timestamp = 5;
  m.labels = {{"a", "b"}};
  JSON::Value v;
  m.Serialize(v);
  EXPECT_EQ(v.ToText(),
            L"{\"Labels\":[{\"Name\":\"a\",\"Value\":\"b\"}],\"Timestamp\":5,\"Type\":\"Counter\","
            L"\"Value\":3000000000,\"VarType\":0}");
}

// A duration statistic with no time point has nothing to report, so its metric is written as a
// counter of 0 with timestamp 0. The family still says Type 3, so the family's type and the
// VarType of its metrics can differ, and a reader has to go by VarType to know what Value holds.
TEST(MetricsJson, UncountedDurationStatIsWrittenAsCounterZero) {
  metrics::Registry registry;
  registry.Add<metrics::CustomFamily<metrics::DurationStat<long long>>>("d", "", {}).Add({});
  const JSON::Value json = SerializeAll(registry.Collect());
  const JSON::Value& family = json.At(0);
  EXPECT_EQ(family.At(L"Type").AsInt32(), 3);
  const JSON::Value& metric = family.At(L"Metrics").At(0);
  EXPECT_EQ(metric.At(L"VarType").AsInt32(), 0);
  EXPECT_EQ(metric.At(L"Timestamp").AsInt64(), 0);
  EXPECT_EQ(metric.At(L"Type").AsWString(), L"Counter");
  EXPECT_EQ(metric.At(L"Value").AsInt64(), 0);
}

TEST(MetricsJson, DurationSnapshotByItself) {
  metrics::DurationStatData<long long> empty;
  JSON::Value v;
  empty.Serialize(v);
  // An empty statistic has -1 as its minimum, which tells "nothing measured" from a measured 0.
  // The 99 set below proves that reading overwrites the member.
  EXPECT_EQ(v.At(L"Min").AsInt64(), -1);
  metrics::DurationStatData<long long> back;
  back.min = 99;
  EXPECT_TRUE(back.Deserialize(v));
  EXPECT_EQ(back.min, -1);

  // A missing member does not fail the read and does not keep the old value: Min goes from the -1
  // read above to 0.
  JSON::Object noMin;
  noMin.Item(L"Steps").SetInt32(2);
  EXPECT_TRUE(back.Deserialize(noMin));
  EXPECT_EQ(back.min, 0);
  EXPECT_EQ(back.steps, 2u);

  metrics::DurationStatData<long long> t;
  // Time points are written in units of ten and multiplied again on reading, so the last digit is
  // lost: 17 is written as 1 and comes back as 10.
  t.maxTime = 17;
  JSON::Value tv;
  t.Serialize(tv);
  EXPECT_EQ(tv.At(L"MaxTimePoint").AsInt64(), 1);
  EXPECT_TRUE(back.Deserialize(tv));
  EXPECT_EQ(back.maxTime, 10);
}

// The two counts sit past different limits: 3000000000 does not fit a signed 32-bit number, and
// 18446744073709551615, the largest uint64_t, does not fit a signed 64-bit one either. Histogram,
// value statistic and summary each carry a count of their own, so each is taken through.
TEST(MetricsJson, CountsAbove32BitsReadBackAsWritten) {
  const uint64_t big = 3000000000ULL;
  const uint64_t huge = 18446744073709551615ULL;
  for (uint64_t n : {big, huge}) {
    ClientMetric m;
    metrics::ClientMetric::Histogram h;
    h.count = n;
    h.buckets.resize(1);
    h.buckets[0].cumulativeCount = n;
    m.value = h;
    JSON::Value v;
    m.Serialize(v);
    ClientMetric back;
    ASSERT_TRUE(back.Deserialize(v));
    const auto& hb = std::get<ClientMetric::Histogram>(back.value);
    EXPECT_EQ(hb.count, n);
    EXPECT_EQ(hb.buckets[0].cumulativeCount, n);

    metrics::ValueStatData<double> s;
    s.steps = n;
    JSON::Value sv;
    s.Serialize(sv);
    metrics::ValueStatData<double> sb;
    sb.Deserialize(sv);
    EXPECT_EQ(sb.steps, n);

    metrics::ClientMetric::Summary sum;
    sum.count = n;
    ClientMetric sm;
    sm.value = sum;
    JSON::Value smv;
    sm.Serialize(smv);
    ClientMetric smb;
    ASSERT_TRUE(smb.Deserialize(smv));
    EXPECT_EQ(std::get<ClientMetric::Summary>(smb.value).count, n);
  }
  // A negative count is out of range and reads as 0.
  JSON::Object neg;
  // A plain cast of -4 to uint64_t would give 18446744073709551612.
  neg.Item(L"Steps").SetInt32(-4);
  metrics::DurationStatData<long long> d;
  d.Deserialize(neg);
  EXPECT_EQ(d.steps, 0u);
}

// One input for the reader. `make` builds the JSON when the case runs, `ok` is the expected
// result, and `check` looks at the families only when `ok` is true, so failing cases pass a check
// that does nothing.
struct ReadCase {
  const char* name;
  std::function<JSON::Value()> make;
  bool ok;
  std::function<void(const std::vector<MetricFamily>&)> check;
};

// VarType chooses the kind of value: 0 counter, 1 gauge, 2 summary, 3 duration, 4 value statistic,
// 5 histogram, 6 info, 7 untyped. For 2 to 5 a missing Value fails the read, while a counter or an
// info without one is read with its empty value. The family's Type is looser: 42 is kept as it is,
// but a negative or missing one is refused.
TEST(MetricsJson, ReadingTable) {
  auto none = [](const std::vector<MetricFamily>&) {};
  const std::vector<ReadCase> cases = {
      {"family without Type",
       [] {
         JSON::Value a = OneMetric(0, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(0); });
         JSON::Value copy;
         copy.Item(L"Name").SetString(L"f");
         // Metrics is present, so the refusal is not for want of it. Help is absent too, but a
         // family without Help is read in FailedFamilyStaysLastWithWhatWasRead.
         copy.Item(L"Metrics").MakeArray();
         JSON::Value arr;
         arr.Element(0) = copy;
         return arr;
       },
       false, none},
      {"family Type -1", [] { return OneMetric(-1, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(0); }); },
       false, none},
      {"family Type 42 kept",
       [] { return OneMetric(42, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(0); }); }, true,
       [](const std::vector<MetricFamily>& f) { EXPECT_EQ(static_cast<int>(f[0].kind), 42); }},
      {"family Type outside 32 bits",
       [] {
         JSON::Value a = OneMetric(0, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(0); });
         // The low 32 bits of 1 << 40 are all zero, so a reader that cut the number down would
         // take it for a counter family.
         a.Element(0).Item(L"Type").SetInt64(1LL << 40);
         return a;
       },
       false, none},
      {"family without Metrics",
       [] {
         JSON::Value arr;
         arr.Element(0).Item(L"Type").SetInt32(0);
         return arr;
       },
       false, none},
      {"metric without Labels",
       [] {
         JSON::Value a = OneMetric(0, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(0); });
         JSON::Value& metric = a.Element(0).Item(L"Metrics").Element(0);
         // OneMetric always writes Labels, so the metric is replaced by one that has VarType
         // alone.
         JSON::Value copy;
         copy.Item(L"VarType").SetInt32(0);
         metric = copy;
         return a;
       },
       false, none},
      {"summary without Value", [] { return OneMetric(2, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(2); }); },
       false, none},
      {"duration without Value", [] { return OneMetric(3, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(3); }); },
       false, none},
      {"value stat without Value",
       [] { return OneMetric(4, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(4); }); }, false, none},
      {"histogram without Value",
       [] { return OneMetric(5, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(5); }); }, false, none},
      {"histogram without Buckets",
       [] {
         return OneMetric(5, [](JSON::Value& m) {
           m.Item(L"VarType").SetInt32(5);
           // Setting Count creates the Value object, so this case gets past the missing Value of
           // the case before it and fails on Buckets.
           m.Item(L"Value").Item(L"Count").SetInt32(1);
         });
       },
       false, none},
      {"info without Value reads empty",
       [] { return OneMetric(6, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(6); }); }, true,
       [](const std::vector<MetricFamily>& f) {
         EXPECT_EQ(f[0].metrics[0].ValueIndex(), 6);
         EXPECT_EQ(std::get<ClientMetric::Info>(f[0].metrics[0].value).value, "");
       }},
      {"label with empty name",
       [] {
         return OneMetric(0, [](JSON::Value& m) {
           m.Item(L"VarType").SetInt32(0);
           // Only the label's Value is set, so its name is missing and counts as empty.
           m.Item(L"Labels").Element(0).Item(L"Value").SetString(L"v");
         });
       },
       false, none},
      {"VarType 8", [] { return OneMetric(0, [](JSON::Value& m) { m.Item(L"VarType").SetInt32(8); }); }, false,
       none},
      {"VarType missing", [] { return OneMetric(0, [](JSON::Value&) {}); }, false, none},
      {"gauge from an integer",
       [] {
         return OneMetric(1, [](JSON::Value& m) {
           m.Item(L"VarType").SetInt32(1);
           // An integer is accepted where a gauge expects a double, since a whole number may be
           // written without a fraction.
           m.Item(L"Value").SetInt32(7);
         });
       },
       true,
       [](const std::vector<MetricFamily>& f) {
         EXPECT_EQ(std::get<ClientMetric::Gauge>(f[0].metrics[0].value).value, 7.0);
       }},
      {"counter from a double reads 0",
       [] {
         return OneMetric(0, [](JSON::Value& m) {
           m.Item(L"VarType").SetInt32(0);
           // The other direction is not converted: 7.5 is not cut to 7 but read as 0. A timestamp
           // of the wrong type also reads as 0, and neither fails the metric.
           m.Item(L"Value").SetDouble(7.5);
           m.Item(L"Timestamp").SetString(L"x");
         });
       },
       true,
       [](const std::vector<MetricFamily>& f) {
         EXPECT_EQ(std::get<ClientMetric::Counter>(f[0].metrics[0].value).value, 0);
         EXPECT_EQ(f[0].metrics[0].timestamp, 0);
       }},
      {"untyped", [] {
         return OneMetric(7, [](JSON::Value& m) {
           m.Item(L"VarType").SetInt32(7);
           m.Item(L"Value").SetDouble(-0.5);
         });
       },
       true,
       [](const std::vector<MetricFamily>& f) {
         EXPECT_EQ(std::get<ClientMetric::Untyped>(f[0].metrics[0].value).value, -0.5);
       }},
      {"empty array", [] {
         JSON::Value a;
         a.MakeArray();
         return a;
       },
       true, [](const std::vector<MetricFamily>& f) { EXPECT_TRUE(f.empty()); }},
      {"object instead of array", [] { return JSON::Value(JSON::Object()); }, false, none},
      {"undefined value", [] { return JSON::Value(); }, false, none},
  };
  for (const auto& c : cases) {
    std::vector<MetricFamily> families;
    // The three leftover families make the empty array case meaningful: it passes only if the
    // reader empties its target.
    families.resize(3);  // cleared by the reader
    const JSON::Value json = c.make();
    EXPECT_EQ(metrics::MetricFamiliesFromJson(json, families), c.ok) << c.name;
    if (c.ok) c.check(families);
  }
}

// A failed read does not roll back. The first family is complete, and the second stays with both
// metrics, the refused one included, so after a false result the target can hold half-read
// entries.
TEST(MetricsJson, FailedFamilyStaysLastWithWhatWasRead) {
  JSON::Value arr;
  for (int i = 0; i < 2; ++i) {
    JSON::Value& f = arr.Element(i);
    f.Item(L"Name").SetString(i == 0 ? L"good" : L"bad");
    f.Item(L"Type").SetInt32(0);
    JSON::Value& m0 = f.Item(L"Metrics").Element(0);
    m0.Item(L"Labels").MakeArray();
    m0.Item(L"VarType").SetInt32(0);
    JSON::Value& m1 = f.Item(L"Metrics").Element(1);
    m1.Item(L"Labels").MakeArray();
    // VarType 9 is out of range and sits in the very last metric, so everything before it has been
    // read when the failure comes.
    m1.Item(L"VarType").SetInt32(i == 0 ? 0 : 9);
  }
  std::vector<MetricFamily> families;
  EXPECT_FALSE(metrics::MetricFamiliesFromJson(arr, families));
  ASSERT_EQ(families.size(), 2u);
  EXPECT_EQ(families[0].name, "good");
  EXPECT_EQ(families[1].name, "bad");
  EXPECT_EQ(families[1].metrics.size(), 2u);
}

// The summary is written in full, Period included, but only count, sum and quantiles are taken
// back. The other members are given non-zero values here so that their return to 0 shows.
TEST(MetricsJson, SummaryReadsOnlyCountSumAndQuantiles) {
  ClientMetric m;
  ClientMetric::Summary s;
  s.period = 60;
  s.avg = 2.5;
  s.max = 9;
  s.min = 1;
  s.count = 4;
  s.sum = 10.25;
  s.quantiles.resize(2);
  s.quantiles[0].quantile = 0.5;
  s.quantiles[0].value = 2;
  s.quantiles[1].quantile = 0.99;
  s.quantiles[1].value = 8.5;
  m.value = s;
  JSON::Value v;
  m.Serialize(v);
  EXPECT_EQ(v.At(L"Type").AsWString(), L"Summary");
  EXPECT_EQ(v.At(L"Value").At(L"Period").AsInt64(), 60);
  ClientMetric back;
  ASSERT_TRUE(back.Deserialize(v));
  const auto& b = std::get<ClientMetric::Summary>(back.value);
  EXPECT_EQ(b.period, 0u);
  EXPECT_EQ(b.avg, 0.0);
  EXPECT_EQ(b.max, 0.0);
  EXPECT_EQ(b.min, 0.0);
  EXPECT_EQ(b.count, 4u);
  EXPECT_EQ(b.sum, 10.25);
  ASSERT_EQ(b.quantiles.size(), 2u);
  EXPECT_EQ(b.quantiles[1].quantile, 0.99);
  EXPECT_EQ(b.quantiles[1].value, 8.5);
}

TEST(MetricsJson, StatisticPartsRoundTrip) {
  ClientMetric d;
  ClientMetric::DurationStat ds;
  ds.steps = 3;
  ds.min = 5;
  ds.max = 50;
  ds.avg = 20;
  ds.ratio = 0.25;
  // The final 7 is there to be lost: the time point comes back as 17094000000000000. The metric's
  // own timestamp, 123, is not scaled and returns unchanged.
  ds.maxTime = 17094000000000007LL;
  d.value = ds;
  d.timestamp = 123;
  JSON::Value dv;
  d.Serialize(dv);
  EXPECT_EQ(dv.At(L"Type").AsWString(), L"DurationStat");
  ClientMetric db;
  ASSERT_TRUE(db.Deserialize(dv));
  const auto& dsb = std::get<ClientMetric::DurationStat>(db.value);
  EXPECT_EQ(dsb.steps, 3u);
  EXPECT_EQ(dsb.min, 5);
  EXPECT_EQ(dsb.max, 50);
  EXPECT_EQ(dsb.avg, 20);
  EXPECT_EQ(dsb.ratio, 0.25);
  EXPECT_EQ(dsb.maxTime, 17094000000000000LL);
  EXPECT_EQ(db.timestamp, 123);

  ClientMetric v;
  ClientMetric::ValueStat vs;
  vs.steps = 3;
  vs.min = -1;
  vs.max = 4;
  vs.avg = 5.5 / 3;
  // 170 is a multiple of ten, so unlike the duration's time point it comes back exact.
  vs.maxTime = 170;
  // The precision is not written at all, so it reads back as 0 whatever was set.
  vs.precision = 3;
  v.value = vs;
  JSON::Value vv;
  v.Serialize(vv);
  EXPECT_EQ(vv.At(L"Value").FindItem(L"Precision"), nullptr);
  ClientMetric vb;
  ASSERT_TRUE(vb.Deserialize(vv));
  const auto& vsb = std::get<ClientMetric::ValueStat>(vb.value);
  EXPECT_EQ(vsb.steps, 3u);
  EXPECT_EQ(vsb.min, -1.0);
  EXPECT_EQ(vsb.max, 4.0);
  EXPECT_DOUBLE_EQ(vsb.avg, 5.5 / 3);
  EXPECT_EQ(vsb.maxTime, 170);
  EXPECT_EQ(vsb.precision, 0);
}

TEST(MetricsJson, SerializeOverwritesWhatTheTargetHeld) {
  ClientMetric m;
  m.labels = {{"a", "1"}};
  JSON::Value v;
  // The target starts with Labels of the wrong type and a Value holding a foreign member.
  // Serialize has to replace both; merging into the old Value would leave Stale behind.
  v.Item(L"Labels").SetInt32(5);
  v.Item(L"Value").Item(L"Stale").SetInt32(1);
  ClientMetric::Histogram h;
  m.value = h;
  m.Serialize(v);
  EXPECT_EQ(v.At(L"Labels").Size(), 1u);
  EXPECT_EQ(v.At(L"Value").FindItem(L"Stale"), nullptr);
}

// Every live kind collected, written as text, parsed and read back.
TEST(MetricsJson, TextRoundTripOfEveryLiveKind) {
  diag::ManualStatisticsClock clock(17094000000000000LL);
  diag::ScopedStatisticsClock scoped(&clock);
  metrics::Registry registry;
  registry.Add<metrics::CustomFamily<metrics::Counter<long long>>>("c", "counts", {}).Add({{"k", "1"}}).Increment(
      5000000000LL);
  registry.Add<metrics::CustomFamily<metrics::Gauge<long long>>>("g", "", {}).Add({}).Set(-12);
  // The quotes need escaping in the text form and the euro sign needs its encoding kept, so this
  // value tests writer and parser together.
  registry.Add<metrics::CustomFamily<metrics::Info<std::string>>>("i", "", {}).Add({}).Set("text \"quoted\" \xE2\x82\xAC");
  auto& d = registry.Add<metrics::CustomFamily<metrics::DurationStat<long long>>>("d", "", {}).Add({});
  // The first time point only starts the measuring. The three points give two durations, 250 - 100
  // = 150 and 300 - 250 = 50, hence 2 steps, minimum 50, maximum 150 and average 100 below.
  d.AddTimePoint(100);
  d.AddTimePoint(250);
  d.AddTimePoint(300);
  auto& v = registry.Add<metrics::CustomFamily<metrics::ValueStat<double>>>("v", "", {}).Add({});
  v.AddValue(2.5);
  v.AddValue(-1);
  const auto collected = registry.Collect();
  ASSERT_EQ(collected.size(), 5u);

  JSON::Value parsed;
  // Going through text drops the number types the writer had set; the reader gets only what the
  // parser makes of the digits.
  ASSERT_TRUE(JSON::Parse(SerializeAll(collected).ToText(), parsed));
  std::vector<MetricFamily> read;
  ASSERT_TRUE(metrics::MetricFamiliesFromJson(parsed, read));
  ASSERT_EQ(read.size(), 5u);
  // Families are compared by position, so they must be read in the order collected. The checks
  // after the loop also count on that being the order in which they were added: c, g, i, d, v.
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, collected[i].name);
    EXPECT_EQ(read[i].help, collected[i].help);
    EXPECT_EQ(read[i].kind, collected[i].kind);
    ASSERT_EQ(read[i].metrics.size(), 1u);
    EXPECT_EQ(read[i].metrics[0].ValueIndex(), collected[i].metrics[0].ValueIndex());
    EXPECT_EQ(read[i].metrics[0].timestamp, 1709400000000000LL);
  }
  EXPECT_EQ(std::get<ClientMetric::Counter>(read[0].metrics[0].value).value, 5000000000LL);
  EXPECT_EQ(read[0].metrics[0].labels, collected[0].metrics[0].labels);
  EXPECT_EQ(std::get<ClientMetric::Gauge>(read[1].metrics[0].value).value, -12.0);
  EXPECT_EQ(std::get<ClientMetric::Info>(read[2].metrics[0].value).value, "text \"quoted\" \xE2\x82\xAC");
  const auto& ds = std::get<ClientMetric::DurationStat>(read[3].metrics[0].value);
  EXPECT_EQ(ds.steps, 2u);
  EXPECT_EQ(ds.min, 50);
  EXPECT_EQ(ds.max, 150);
  EXPECT_EQ(ds.avg, 100);
  EXPECT_EQ(ds.ratio, 1.0);
  // The reading ends in 0, so the division by ten on writing costs nothing here.
  EXPECT_EQ(ds.maxTime, 17094000000000000LL);
  const auto& vs = std::get<ClientMetric::ValueStat>(read[4].metrics[0].value);
  EXPECT_EQ(vs.steps, 2u);
  EXPECT_EQ(vs.min, -1.0);
  EXPECT_EQ(vs.max, 2.5);
  // (2.5 - 1) / 2 is 0.75, which a double holds exactly, so plain equality is enough.
  EXPECT_EQ(vs.avg, 0.75);
}

}  // namespace
