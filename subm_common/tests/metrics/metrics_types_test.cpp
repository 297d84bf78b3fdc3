/*
 * Checks the single metric types: how they accumulate, what a snapshot or Collect returns, and how
 * statistics print. Time comes from a manually advanced clock, so timestamps and maximum times can
 * be compared exactly. The last test leaves the fixture and lets one thread update metrics while
 * another takes snapshots, looking for fields that do not belong together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <thread>
#include <vector>

#include "diag/StatisticsClock.h"
#include "metrics/MetricTypes.h"
#include "metrics/Registry.h"

namespace {

using metrics::ClientMetric;

// 2024-03-05 14:03:07 UTC in 100-ns units since 1970.
constexpr int64_t kT0 = 1709647387LL * 10000000;

// Installs the manual clock for the duration of each test. The clock is declared before the scoped
// object that receives its address, so it is built first and destroyed last.
class MetricTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The print test expects 14:03:07, which must not depend on the machine's time zone. The
    // setting stays in the process after the test ends.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  diag::ManualStatisticsClock clock_{kT0};
  diag::ScopedStatisticsClock scoped_{&clock_};
};

TEST_F(MetricTypes, CounterGaugeAndInfoCollectWithTheirTimestamp) {
  metrics::Counter<long long> counter;
  counter.Increment();
  counter.Increment(41);
  metrics::Gauge<long long> gauge;
  gauge.Set(-7);
  metrics::Info<std::string> info;
  info.Set("version 1.2");

  const ClientMetric c = counter.Collect();
  EXPECT_EQ(c.ValueIndex(), 0);
  EXPECT_EQ(std::get<ClientMetric::Counter>(c.value).value, 42);
  // The clock counts 100-ns units and a collected timestamp is in microseconds, hence the division
  // by 10.
  EXPECT_EQ(c.timestamp, kT0 / 10);
  const ClientMetric g = gauge.Collect();
  EXPECT_EQ(g.ValueIndex(), 1);
  EXPECT_EQ(std::get<ClientMetric::Gauge>(g.value).value, -7.0);
  const ClientMetric i = info.Collect();
  EXPECT_EQ(i.ValueIndex(), 6);
  EXPECT_EQ(std::get<ClientMetric::Info>(i.value).value, "version 1.2");

  counter.Reset();
  gauge.Reset();
  info.Reset();
  EXPECT_EQ(counter.Value(), 0);
  EXPECT_EQ(gauge.Value(), 0);
  EXPECT_EQ(info.Value(), "");
}

TEST_F(MetricTypes, CounterHoldsMoreThan32Bits) {
  metrics::Counter<long long> counter;
  // A single step of 3,000,000,000 already exceeds a signed 32-bit value, and the sum of two
  // exceeds an unsigned one.
  counter.Increment(3000000000LL);
  counter.Increment(3000000000LL);
  EXPECT_EQ(counter.Value(), 6000000000LL);
}

// The set and add steps use just the first number, as a time point; an interval uses both, as
// start and end; get-and-reset ignores them.
struct DurationStep {
  enum Op { kSet, kAdd, kInterval, kGetReset } op;
  long long a;
  long long b;
};

struct DurationCase {
  const char* name;
  std::vector<DurationStep> steps;
  uint64_t expSteps;
  long long expMin, expMax, expAvg;
  double expRatio;
};

TEST_F(MetricTypes, DurationStatFoldsPointsAndIntervals) {
  using S = DurationStep;
  // The ratio is the summed intervals divided by the span from first to last point: 100-130 and
  // 200-210 give 40 / 110. A start of 0 counts no interval, but its end still becomes the point to
  // measure from, so 0-100 followed by 300 gives one step of 200. A reset keeps the last point, so
  // 400 after 250 counts 150, yet the divisor is then the full 400.
  const std::vector<DurationCase> cases = {
      {"two points", {{S::kAdd, 100, 0}, {S::kAdd, 250, 0}}, 1, 150, 150, 150, 1.0},
      {"after reset measures from the last point",
       {{S::kAdd, 100, 0}, {S::kAdd, 250, 0}, {S::kGetReset, 0, 0}, {S::kAdd, 400, 0}},
       1, 150, 150, 150, 150.0 / 400.0},
      {"three points", {{S::kAdd, 10, 0}, {S::kAdd, 20, 0}, {S::kAdd, 50, 0}}, 2, 10, 30, 20, 1.0},
      {"interval with start 0 counts nothing", {{S::kInterval, 0, 500}}, 0, -1, 0, 0, 0.0},
      {"intervals", {{S::kInterval, 100, 130}, {S::kInterval, 200, 210}}, 2, 10, 30, 20, 40.0 / 110.0},
      {"set point then add", {{S::kSet, 1000, 0}, {S::kAdd, 1600, 0}}, 1, 600, 600, 600, 1.0},
      {"interval starts the span", {{S::kInterval, 0, 100}, {S::kAdd, 300, 0}}, 1, 200, 200, 200, 1.0},
      // A clock that went back gives a negative interval; the average stays
      // negative instead of becoming a huge unsigned quotient.
      {"negative interval", {{S::kAdd, 300, 0}, {S::kAdd, 100, 0}}, 1, -200, 0, -200, 1.0},
  };
  for (const auto& c : cases) {
    metrics::DurationStat<long long> stat;
    for (const auto& s : c.steps) {
      switch (s.op) {
        case S::kSet: stat.SetTimePoint(s.a); break;
        case S::kAdd: stat.AddTimePoint(s.a); break;
        case S::kInterval: stat.AddInterval(s.a, s.b); break;
        case S::kGetReset: stat.GetData(true); break;
      }
    }
    const auto d = stat.GetData(false);
    EXPECT_EQ(d.steps, c.expSteps) << c.name;
    // With no steps the minimum is -1, while the maximum starts at 0, which is why a lone interval
    // of -200 leaves the maximum at 0.
    EXPECT_EQ(d.min, c.expMin) << c.name;
    EXPECT_EQ(d.max, c.expMax) << c.name;
    EXPECT_EQ(d.avg, c.expAvg) << c.name;
    EXPECT_DOUBLE_EQ(d.ratio, c.expRatio) << c.name;
  }
}

TEST_F(MetricTypes, DurationStatMaxTimeFollowsTheMax) {
  metrics::DurationStat<long long> stat;
  stat.AddTimePoint(100);
  stat.AddTimePoint(200);  // 100: new max at kT0
  clock_.AdvanceMs(1000);
  stat.AddTimePoint(300);  // 100 again: equal, max time stays
  // The time of the maximum comes from the clock at the moment of the add, not from the time
  // points passed in.
  EXPECT_EQ(stat.GetData(false).maxTime, kT0);
  clock_.AdvanceMs(1000);
  stat.AddTimePoint(500);  // 200: new max
  // 2000 ms are 20,000,000 units of 100 ns.
  EXPECT_EQ(stat.GetData(false).maxTime, kT0 + 2000 * 10000);
  const ClientMetric m = stat.Collect();
  ASSERT_EQ(m.ValueIndex(), 3);
  EXPECT_EQ(std::get<ClientMetric::DurationStat>(m.value).max, 200);
  EXPECT_EQ(m.timestamp, (kT0 + 2000 * 10000) / 10);
  // Collect resets nothing; GetData(true) does.
  EXPECT_EQ(stat.GetData(true).steps, 3u);
  const auto empty = stat.GetData(false);
  EXPECT_EQ(empty.steps, 0u);
  EXPECT_EQ(empty.min, -1);
  EXPECT_EQ(empty.maxTime, 0);
}

TEST_F(MetricTypes, ValueStatFoldsValues) {
  metrics::ValueStat<double> stat;
  stat.AddValue(2.5);
  stat.AddValue(-1);
  stat.AddValue(4);
  auto d = stat.GetData(false);
  EXPECT_EQ(d.steps, 3u);
  EXPECT_EQ(d.min, -1.0);
  EXPECT_EQ(d.max, 4.0);
  EXPECT_DOUBLE_EQ(d.avg, 5.5 / 3);
  EXPECT_EQ(d.precision, 0);
  EXPECT_EQ(stat.Collect().ValueIndex(), 4);
  // The resetting read still returns the values gathered so far and clears them afterwards.
  d = stat.GetData(true);
  EXPECT_EQ(d.steps, 3u);
  EXPECT_EQ(stat.GetData(false).steps, 0u);
  EXPECT_EQ(stat.Collect().ValueIndex(), 0);  // nothing counted: default metric
  stat.AddValue(7);
  d = stat.GetData(false);
  EXPECT_EQ(d.steps, 1u);
  EXPECT_EQ(d.avg, 7.0);
  // After the reset the minimum starts from the first new value; the earlier -1 must not survive.
  EXPECT_EQ(d.min, 7.0);
}

TEST_F(MetricTypes, PrintForms) {
  metrics::DurationStatData<long long> d;
  d.steps = 3;
  d.max = 50;
  d.maxTime = kT0;
  d.avg = 20;
  d.min = 5;
  d.ratio = 0.25;
  std::wostringstream os;
  d.Print(os);
  // The two types differ in capitals, spacing and their text for zero steps, and these strings pin
  // each form exactly. The ratio prints with six decimals, whereas the value statistic below
  // follows its precision field: 5.5 / 3 becomes 1.83.
  EXPECT_EQ(os.str(), L"Steps = 3 max=50 at 14:03:07 avg=20 min=5 ratio=0.250000");
  std::wostringstream empty;
  metrics::DurationStatData<long long>{}.Print(empty);
  EXPECT_EQ(empty.str(), L"steps = 0");

  metrics::ValueStatData<double> v;
  v.steps = 3;
  v.max = 4;
  v.maxTime = kT0;
  v.avg = 5.5 / 3;
  v.min = -1;
  v.precision = 2;
  std::wostringstream vs;
  v.Print(vs);
  EXPECT_EQ(vs.str(), L" steps=3 max=4.00 at 14:03:07 avg=1.83 min=-1.00");
  std::wostringstream ve;
  metrics::ValueStatData<double>{}.Print(ve);
  EXPECT_EQ(ve.str(), L": steps=0");
}

// Snapshots taken while the owner updates see a consistent set of fields:
// every interval is 10, so any snapshot has min = max = avg = 10, and the
// total equals the span of the points (ratio 1).
TEST(MetricTypesThreads, SnapshotsDuringUpdatesAreConsistent) {
  metrics::Registry registry;
  auto& stat = registry.Add<metrics::CustomFamily<metrics::DurationStat<long long>>>("d", "", {}).Add({});
  auto& info = registry.Add<metrics::CustomFamily<metrics::Info<std::string>>>("i", "", {}).Add({});
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    long long t = 10;
    for (int i = 0; !stop.load(); ++i) {
      stat.AddTimePoint(t);
      t += 10;
      // Switches between a long and a short text every 64 rounds, so a copy taken in the middle of
      // a change would show up as neither of them.
      if (i % 64 == 0) info.Set(i % 128 == 0 ? std::string(40, 'a') : std::string(3, 'b'));
      written.store(i + 1, std::memory_order_relaxed);
    }
  });
  // Snapshots until enough of them overlapped the writer's updates.
  int checked = 0;
  // The upper limit ends the loop even if the writer never gets far enough to produce a step.
  for (int i = 0; checked < 5000 && i < 50000000; ++i) {
    const auto d = stat.GetData(false);
    // The first time point only sets the start, so a snapshot has no interval to check until the
    // second one.
    if (d.steps != 0) {
      ASSERT_EQ(d.min, 10);
      ASSERT_EQ(d.max, 10);
      ASSERT_EQ(d.avg, 10);
      // Exact equality is intended: with 3 steps both total and span are 30, while a total read
      // one step apart from the span would give another ratio.
      ASSERT_EQ(d.ratio, 1.0);  // total and the span of points read together
      ++checked;
    }
    if (i % 16 != 0) continue;
    for (const auto& f : registry.Collect()) {
      for (const auto& m : f.metrics) {
        if (m.ValueIndex() == 6) {
          const auto& text = std::get<ClientMetric::Info>(m.value).value;
          // Empty is allowed because a collect can run before the writer first sets the text.
          ASSERT_TRUE(text.empty() || text == std::string(40, 'a') || text == std::string(3, 'b'));
        }
      }
    }
  }
  stop = true;
  // The writer uses metrics owned by the registry, so it must finish before the registry goes out
  // of scope.
  writer.join();
  EXPECT_EQ(checked, 5000) << written.load();
}

}  // namespace
