#pragma once
// EventWaiter: an auto-reset event on a mutex and a condition variable. Any
// number of threads may signal; it is meant for one waiting thread (Signal
// wakes one). A signal given before the wait is not lost.

#include <chrono>
#include <condition_variable>
#include <mutex>

class EventWaiter {
 public:
  EventWaiter() = default;
  EventWaiter(const EventWaiter&) = delete;
  EventWaiter& operator=(const EventWaiter&) = delete;
  virtual ~EventWaiter() = default;

  void Signal();
  // Waits until signalled, then clears the signal.
  void Wait();
  // Waits at most `timeout` (steady clock). True, with the signal cleared,
  // when it was signalled; false on time-out. 0 or less does not wait.
  bool WaitFor(const std::chrono::seconds& timeout);
  // The same with a time-out in milliseconds.
  bool WaitForMs(int64_t timeoutMs);

 private:
  bool signalled_ = false;
  std::mutex mutex_;
  std::condition_variable condition_;
};
