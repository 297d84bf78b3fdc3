#pragma once
// The CPU time that one thread of the code under test has used, read from
// the test's own thread: the measured thread hands its clock over by calling
// CaptureCurrentThread (typically from a callback the test gave it), and the
// test reads Seconds() while that thread lives. Shows whether a thread that
// waits between periodic calls sleeps or keeps waking.
//
// Thread affinity: CaptureCurrentThread on the measured thread (the first
// thread to call it wins); Seconds on any thread.

#include <pthread.h>
#include <time.h>

#include <atomic>

namespace TestSupport {

class ThreadCpuClock {
 public:
  void CaptureCurrentThread() {
    if (captured_.load(std::memory_order_acquire)) return;
    clockid_t id{};
    if (pthread_getcpuclockid(pthread_self(), &id) != 0) return;
    id_ = id;
    captured_.store(true, std::memory_order_release);
  }
  bool Captured() const { return captured_.load(std::memory_order_acquire); }
  // The thread's CPU time so far; negative before a capture or when the
  // clock cannot be read.
  double Seconds() const {
    if (!Captured()) return -1.0;
    timespec t{};
    if (clock_gettime(id_, &t) != 0) return -1.0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }

 private:
  clockid_t id_{};
  std::atomic<bool> captured_{false};
};

}  // namespace TestSupport
