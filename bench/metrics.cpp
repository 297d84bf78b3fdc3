// Cost of a metric update on the media path: Counter::Increment and
// DurationStat::AddTimePoint beside a bare std::atomic add, first alone and
// then while another thread collects the registry without pause.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "metrics/Registry.h"

namespace {

using CounterFamily = metrics::CustomFamily<metrics::Counter<long long>>;
using DurationFamily = metrics::CustomFamily<metrics::DurationStat<long long>>;
using ValueFamily = metrics::CustomFamily<metrics::ValueStat<double>>;

// A registry shaped like a media stream's: a few families, the measured
// metrics among them.
struct Fixture {
  metrics::Registry registry;
  metrics::Counter<long long>& counter;
  metrics::DurationStat<long long>& duration;
  metrics::ValueStat<double>& value;
  alignas(64) std::atomic<long long> bare{0};

  Fixture()
      : counter(registry.Add<CounterFamily>("rtp_packets", "", {{"stream", "1"}}).Add({{"dir", "in"}})),
        duration(registry.Add<DurationFamily>("rtp_interval", "", {{"stream", "1"}}).Add({{"dir", "in"}})),
        value(registry.Add<ValueFamily>("rtp_level", "", {{"stream", "1"}}).Add({{"dir", "in"}})) {
    for (int i = 0; i < 8; ++i) {
      registry.Add<CounterFamily>("rtp_other", "", {{"stream", std::to_string(i)}}).Add({{"dir", "out"}}).Increment();
    }
    duration.AddTimePoint(1);
    value.AddValue(1.0);
  }
};

// Collects the registry (and reads the bare atomic, its stand-in for a
// collection) on its own thread until destroyed.
class Collector {
 public:
  explicit Collector(Fixture& f) : thread_([this, &f] {
      while (!stop_.load(std::memory_order_relaxed)) {
        benchmark::DoNotOptimize(f.registry.Collect());
        benchmark::DoNotOptimize(f.bare.load(std::memory_order_relaxed));
        collections_.fetch_add(1, std::memory_order_relaxed);
      }
    }) {}
  ~Collector() {
    stop_ = true;
    thread_.join();
  }
  long long Collections() const { return collections_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long long> collections_{0};
  std::thread thread_;
};

enum Kind { kBareAtomic, kCounter, kDurationStat, kValueStat };

template <Kind kind>
void Update(Fixture& f, long long i) {
  if constexpr (kind == kBareAtomic) f.bare.fetch_add(1, std::memory_order_relaxed);
  if constexpr (kind == kCounter) f.counter.Increment();
  if constexpr (kind == kDurationStat) f.duration.AddTimePoint(i * 20);
  if constexpr (kind == kValueStat) f.value.AddValue(static_cast<double>(i & 1023));
}

template <Kind kind>
void BM_Update(benchmark::State& state) {
  Fixture f;
  long long i = 2;
  for (auto _ : state) Update<kind>(f, i++);
  state.SetItemsProcessed(state.iterations());
}

template <Kind kind>
void BM_UpdateDuringCollection(benchmark::State& state) {
  Fixture f;
  Collector collector(f);
  while (collector.Collections() == 0) std::this_thread::yield();
  const long long before = collector.Collections();
  long long i = 2;
  for (auto _ : state) Update<kind>(f, i++);
  state.SetItemsProcessed(state.iterations());
  state.counters["collections"] = static_cast<double>(collector.Collections() - before);
}

BENCHMARK(BM_Update<kBareAtomic>)->Name("Uncontended/BareAtomicAdd");
BENCHMARK(BM_Update<kCounter>)->Name("Uncontended/CounterIncrement");
BENCHMARK(BM_Update<kDurationStat>)->Name("Uncontended/DurationStatAddTimePoint");
BENCHMARK(BM_Update<kValueStat>)->Name("Uncontended/ValueStatAddValue");
BENCHMARK(BM_UpdateDuringCollection<kBareAtomic>)->Name("DuringCollection/BareAtomicAdd");
BENCHMARK(BM_UpdateDuringCollection<kCounter>)->Name("DuringCollection/CounterIncrement");
BENCHMARK(BM_UpdateDuringCollection<kDurationStat>)->Name("DuringCollection/DurationStatAddTimePoint");
BENCHMARK(BM_UpdateDuringCollection<kValueStat>)->Name("DuringCollection/ValueStatAddValue");

// One whole collection of the fixture's registry, for scale.
void BM_RegistryCollect(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.registry.Collect());
}
BENCHMARK(BM_RegistryCollect)->Name("Collect/Registry11Families");

}  // namespace

BENCHMARK_MAIN();
