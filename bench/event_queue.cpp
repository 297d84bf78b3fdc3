// Event post-to-delivery through Sync::EventQueue against a bare queue of a
// mutex, a condition variable and a deque with one consumer thread.
//
// Latency: one event in flight; the benchmark thread posts and spins until
// the listener has seen it. Throughput: a batch is posted, then the thread
// waits until the whole batch has been delivered.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/EventQueue.h"

namespace {

using BenchEvent = Sync::EventData<1000, int>;

// Both queues deliver to this same listener, so its cost is equal on each side of the comparison.
class CountingListener : public Sync::IEventListener {
 public:
  // The release increment pairs with the acquire load in WaitDelivered.
  void OnEvent(const std::shared_ptr<Sync::Event>&) override { delivered.fetch_add(1, std::memory_order_release); }
  std::atomic<int64_t> delivered{0};
};

// The reference: what a hand-written producer/consumer queue costs.
class BareQueue {
 public:
  explicit BareQueue(CountingListener* listener) : listener_(listener), thread_([this] { Run(); }) {}
  ~BareQueue() {
    {
      // Setting the flag under the mutex keeps the consumer from missing it between testing its
      // condition and going to sleep.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    condition_.notify_one();
    thread_.join();
  }
  void Post(std::shared_ptr<Sync::Event> event) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::move(event));
    }
    // Notified after the lock is released, so the woken consumer need not block on a mutex the
    // poster still holds.
    condition_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      condition_.wait(lock, [this] { return stop_ || !items_.empty(); });
      // Stop wins over queued items, which are then dropped. The benchmarks wait for every
      // delivery before destroying the queue, so none are lost there.
      if (stop_) return;
      std::shared_ptr<Sync::Event> event = std::move(items_.front());
      items_.pop_front();
      // The listener runs unlocked, so posting can go on during delivery.
      lock.unlock();
      listener_->OnEvent(event);
      // Drops this reference before relocking; otherwise the event could be freed while the mutex
      // is held.
      event.reset();
      lock.lock();
    }
  }

  CountingListener* listener_;
  std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<std::shared_ptr<Sync::Event>> items_;
  bool stop_ = false;
  // Declared last because the thread starts in the constructor and Run uses the members above at
  // once.
  std::thread thread_;
};

void WaitDelivered(const CountingListener& listener, int64_t count) {
  while (listener.delivered.load(std::memory_order_acquire) < count) std::this_thread::yield();
}

void EventQueueLatency(benchmark::State& state) {
  // Declared before the queue, so it outlives the queue that holds its address.
  CountingListener listener;
  Sync::EventQueue queue;
  queue.AddListener(&listener);
  queue.Start();
  int64_t posted = 0;
  for (auto _ : state) {
    queue.PostEvent(std::make_shared<BenchEvent>(int(posted)));
    // The count rises before the wait: event 0 waits for a total of 1.
    WaitDelivered(listener, ++posted);
  }
  queue.Stop(true);
  state.SetItemsProcessed(posted);
}

void BareQueueLatency(benchmark::State& state) {
  CountingListener listener;
  BareQueue queue(&listener);
  int64_t posted = 0;
  for (auto _ : state) {
    queue.Post(std::make_shared<BenchEvent>(int(posted)));
    WaitDelivered(listener, ++posted);
  }
  state.SetItemsProcessed(posted);
}

void EventQueueThroughput(benchmark::State& state) {
  const int batch = int(state.range(0));
  CountingListener listener;
  Sync::EventQueue queue;
  queue.AddListener(&listener);
  queue.Start();
  int64_t posted = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) queue.PostEvent(std::make_shared<BenchEvent>(i));
    // A running total, as the listener's counter is not reset: with batches of 1000 the second
    // pass waits for 2000.
    posted += batch;
    WaitDelivered(listener, posted);
  }
  queue.Stop(true);
  state.SetItemsProcessed(posted);
}

void BareQueueThroughput(benchmark::State& state) {
  const int batch = int(state.range(0));
  CountingListener listener;
  BareQueue queue(&listener);
  int64_t posted = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) queue.Post(std::make_shared<BenchEvent>(i));
    posted += batch;
    WaitDelivered(listener, posted);
  }
  state.SetItemsProcessed(posted);
}

}  // namespace

// Delivery happens on another thread, so wall time is measured rather than the posting thread's
// CPU time.
BENCHMARK(EventQueueLatency)->UseRealTime();
BENCHMARK(BareQueueLatency)->UseRealTime();
BENCHMARK(EventQueueThroughput)->Arg(1000)->UseRealTime();
BENCHMARK(BareQueueThroughput)->Arg(1000)->UseRealTime();

BENCHMARK_MAIN();
