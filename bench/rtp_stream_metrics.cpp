// One receiver event (a packet arrived: a clock reading, two counter
// additions and two duration time points) beside its bare parts: one
// clock_gettime and two atomic additions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>

#include "metrics/Registry.h"
#include "rtp/RtpAudioReceiverMetrics.h"

namespace {

void BM_ReceiverPacketReceived(benchmark::State& state) {
  metrics::Registry registry;
  Network::RtpAudioReceiverMetrics receiver(registry, {{"device_id", "bench"}});
  for (auto _ : state) receiver.OnPacketReceived(0, 972);
}

void BM_ClockGettimeAndTwoAtomicAdds(benchmark::State& state) {
  std::atomic<long long> packets{0};
  std::atomic<long long> bytes{0};
  for (auto _ : state) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    benchmark::DoNotOptimize(ts);
    packets.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(972, std::memory_order_relaxed);
  }
  benchmark::DoNotOptimize(packets.load() + bytes.load());
}

}  // namespace

BENCHMARK(BM_ReceiverPacketReceived);
BENCHMARK(BM_ClockGettimeAndTwoAtomicAdds);
BENCHMARK_MAIN();
