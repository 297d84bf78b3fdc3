// Tick lateness of the sync manager's own thread at 48000 Hz / 480 frames
// (a sync every 10 ms) against a bare loop that sleeps to absolute
// CLOCK_MONOTONIC deadlines every 10 ms.
//
// Lateness of a sync: the counter at delivery minus the time the sync was
// due (schedule start + position / frequency). Each run collects 300 syncs
// (3 s); the figures are p50, p99 and max in microseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/HighResClock.h"
#include "core/MyThread.h"
#include "brain/SyncManager.h"
#include "sockets/SleepMicroseconds.h"

namespace {

// Collects how late each periodic wake-up comes, once through a sync target called by the manager
// and once in a plain sleeping thread, and reduces both lists to the same counters. The target
// gathers its values under a mutex while the benchmark thread polls it for completion. The plain
// loop needs no lock, because its list is read only after the thread is joined.
constexpr uint32_t kFrequency = 48000;
constexpr uint32_t kPeriod = 480;
constexpr size_t kSyncs = 300;

// Takes the list by value because it sorts it. A quantile is the element at q * (n - 1) rounded
// down: for 300 values p50 is index 149 and p99 index 296. An empty list reports no counters.
void ReportLateness(benchmark::State& state, std::vector<double> latenessUs) {
  if (latenessUs.empty()) return;
  std::sort(latenessUs.begin(), latenessUs.end());
  const auto at = [&](double q) { return latenessUs[static_cast<size_t>(q * static_cast<double>(latenessUs.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = latenessUs.back();
  state.counters["syncs"] = static_cast<double>(latenessUs.size());
}

// Lateness here is relative to the first delivery, which sets the reference and records nothing.
// If the first sync came 50 us late and a later one 20 us late, the later one is stored as -30.
class LatenessTarget : public Network::ISyncTarget {
 public:
  void OnSync(Network::ISyncSource*, int64_t position, uint32_t frequency) override {
    // Read before taking the lock, so waiting for the mutex does not count as lateness.
    const uint64_t now = os::GetPerfCounter();
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) {
      firstCounter_ = now;
      firstPosition_ = position;
    } else if (count_ <= kSyncs) {
      // A position 480 further on at 48000 Hz is due 10 ms after the first, converted here to
      // counter ticks.
      const double due = static_cast<double>(firstCounter_) +
                         static_cast<double>(position - firstPosition_) *
                             static_cast<double>(os::GetPerfFrequency()) / static_cast<double>(frequency);
      lateness_.push_back((static_cast<double>(now) - due) * 1e6 / static_cast<double>(os::GetPerfFrequency()));
    }
    ++count_;
  }
  bool Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    // True from delivery 301 on: one reference plus 300 recorded values.
    return count_ > kSyncs;
  }
  std::vector<double> Lateness() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lateness_;
  }

 private:
  std::mutex mutex_;
  size_t count_ = 0;
  uint64_t firstCounter_ = 0;
  int64_t firstPosition_ = 0;
  std::vector<double> lateness_;
};

void BM_SyncManagerOwnThread(benchmark::State& state) {
  std::vector<double> lateness;
  for (auto _ : state) {
    Network::SyncManager manager(L"BenchSync", false);
    Network::SyncManagerParams params;
    params.Frequency = kFrequency;
    params.Period = kPeriod;
    manager.Init(params).SetChecked();
    LatenessTarget target;
    // Added before Start, so the target is in place when syncs begin.
    manager.AddTarget(&target);
    manager.Start().SetChecked();
    while (!target.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    manager.Stop().SetChecked();
    lateness = target.Lateness();
  }
  ReportLateness(state, std::move(lateness));
}

void BM_BareClockNanosleepLoop(benchmark::State& state) {
  std::vector<double> lateness;
  for (auto _ : state) {
    lateness.clear();
    std::thread loop([&] {
      os::SetCurrentThreadPriority(os::kThreadPriorityTimeCritical);
      // Multiplying before dividing keeps the integer result exact: 10,000,000 ns. 480 / 48000
      // alone would give 0.
      constexpr int64_t kStepNs = 1'000'000'000LL * kPeriod / kFrequency;
      int64_t deadline = Network::MonotonicNowNs();
      for (size_t i = 0; i < kSyncs; ++i) {
        // Steps from the previous deadline, not from the current time, so one late wake-up does
        // not shift the later ones.
        deadline += kStepNs;
        Network::SleepUntilMonotonicNs(deadline);
        lateness.push_back(static_cast<double>(Network::MonotonicNowNs() - deadline) / 1000.0);
      }
    });
    loop.join();
  }
  ReportLateness(state, std::move(lateness));
}

}  // namespace

// One iteration is already a full run of about 3 s, and only the last run's list would be
// reported.
BENCHMARK(BM_SyncManagerOwnThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareClockNanosleepLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
