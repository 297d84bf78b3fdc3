// Jobs per second through os::BackgroundWorker against a pool of
// std::threads that share one queue (mutex, condition variable, deque).
//
// Each run queues 20000 jobs round robin over the given number of clients
// and waits until all have run. The one-queue pool keeps no per-client order;
// it is the floor of what a mutex-and-queue pool costs. Jobs are empty, or
// spin for about 2 us (the second argument).

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "brain/BackgroundWorker.h"
#include "core/HighResClock.h"
#include "core/MyThread.h"

namespace {

constexpr int kJobs = 20000;

void Spin(int64_t us) {
  // Empty jobs return before the clock is read, so they do not pay for it.
  if (us <= 0) return;
  // Multiplying comes first: 2 us at 10,000,000 ticks per second is 20 ticks, while dividing first
  // would give 0.
  const uint64_t end = os::GetPerfCounter() + static_cast<uint64_t>(us) * os::GetPerfFrequency() / 1'000'000;
  while (os::GetPerfCounter() < end) {
  }
}

class OneQueuePool {
 public:
  explicit OneQueuePool(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
  }
  // Jobs still queued are run before the threads end, because Run returns only on an empty queue.
  // The flag is set under the mutex so that a worker between its check and its sleep cannot miss
  // the wake-up.
  ~OneQueuePool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    condition_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  void Add(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    condition_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      condition_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      // Destroys the job's captures while the mutex is free; left to the end of the loop body,
      // that would happen under the lock.
      job = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

void BM_BackgroundWorker(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const int64_t workUs = state.range(1);
  os::BackgroundWorker pool(L"Bench");
  pool.Start(4, os::kThreadPriorityNormal, 0);
  // Only the addresses are used, one distinct key per client; the vector is never resized, so they
  // stay valid. With 64 clients the first 32 get 313 jobs each and the rest 312.
  std::vector<char> ids(static_cast<size_t>(clients));
  std::atomic<int64_t> done{0};
  for (auto _ : state) {
    for (int i = 0; i < kJobs; ++i) {
      pool.AddWorkflow(&ids[static_cast<size_t>(i % clients)], [&done, workUs] {
        Spin(workUs);
        done.fetch_add(1, std::memory_order_relaxed);
      });
    }
    for (char& id : ids) pool.Wait(&id);
  }
  pool.Stop();
  state.SetItemsProcessed(state.iterations() * kJobs);
}

void BM_OneQueueThreadPool(benchmark::State& state) {
  const int64_t workUs = state.range(1);
  OneQueuePool pool(4);
  std::atomic<int64_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  for (auto _ : state) {
    // The counter runs on across iterations: the third starts at 40000 and aims at 60000.
    // fetch_add returns the old value, so exactly one job sees its own increment reach the target.
    const int64_t target = done.load() + kJobs;
    for (int i = 0; i < kJobs; ++i) {
      pool.Add([&, workUs, target] {
        Spin(workUs);
        if (done.fetch_add(1) + 1 == target) {
          std::lock_guard<std::mutex> lock(mutex);
          finished.notify_one();
        }
      });
    }
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return done.load() >= target; });
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}

}  // namespace

// The jobs run on pool threads, whose work the calling thread's CPU time would miss, so wall time
// is used. With 2 us jobs on four threads an iteration takes at least 20000 * 2 / 4 us = 10 ms.
BENCHMARK(BM_BackgroundWorker)
    ->ArgNames({"clients", "work_us"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({64, 0})
    ->Args({8, 2})
    ->Args({64, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OneQueueThreadPool)
    ->ArgNames({"clients", "work_us"})
    ->Args({1, 0})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
