#include "core/SimpleTimer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "core/CrashHandler.h"
#include "core/HighResClock.h"
#include "core/MyThread.h"

namespace cmn {

// The one timer thread of the process and its list of armed timers, sorted by
// due time. Made on first use and never destroyed, so timers owned by static
// objects can still be stopped at exit; an exit handler ends the thread.
class TimerService {
 public:
  static constexpr uint64_t kMinWaitMs = 10;
  static constexpr uint64_t kMaxWaitMs = 1000;

  static TimerService& Instance() {
    static TimerService* const instance = new TimerService();
    return *instance;
  }

  bool Arm(SimpleTimer* timer, uint64_t dueTime) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timer->state_ == SimpleTimer::kDisabled) return false;
    if (timer->state_ == SimpleTimer::kArmed) armed_.remove(timer);
    timer->state_ = SimpleTimer::kIdle;
    if (!threadStarted_) {
      threadStarted_ = true;
      thread_ = std::thread([this] { Run(); });
    }
    timer->dueTime_ = dueTime;
    timer->state_ = SimpleTimer::kArmed;
    // Equal due times fire in arming order: insert before the first later one.
    auto position = std::find_if(armed_.begin(), armed_.end(),
                                 [timer](const SimpleTimer* other) { return other->dueTime_ > timer->dueTime_; });
    const bool first = position == armed_.begin();
    armed_.insert(position, timer);
    if (first) wake_.notify_one();
    return true;
  }

  bool Stop(SimpleTimer* timer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timer->state_ != SimpleTimer::kArmed) return false;
    armed_.remove(timer);
    timer->state_ = SimpleTimer::kIdle;
    return true;
  }

  void StopAndWait(SimpleTimer* timer) {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!timer->callbackRunning_) {
          if (timer->state_ == SimpleTimer::kArmed) armed_.remove(timer);
          // Taken out to fire in this pass but not yet running: it never
          // runs now, and the timer thread forgets it (its owner may free it).
          std::replace(fired_.begin(), fired_.end(), timer, static_cast<SimpleTimer*>(nullptr));
          timer->state_ = SimpleTimer::kDisabled;
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  SimpleTimer::State GetState(const SimpleTimer* timer) {
    std::lock_guard<std::mutex> lock(mutex_);
    return timer->state_;
  }

 private:
  TimerService() { std::atexit([] { Instance().Shutdown(); }); }

  void Shutdown() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    // exit() called from a timer's own callback cannot join its own thread.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  void Run() {
    os::ScopedAltSignalStack altStack;
    os::SetCurrentThreadName("SimpleTimer");
    std::unique_lock<std::mutex> lock(mutex_);
    fired_.reserve(10);
    while (!stop_) {
      uint64_t waitMs = kMaxWaitMs;
      if (!armed_.empty()) {
        const uint64_t now = os::GetPerfCounter();
        const uint64_t due = armed_.front()->dueTime_;
        if (due < now) {
          waitMs = 0;
        } else {
          waitMs = std::clamp<uint64_t>(os::PerfTicksToMs(due - now), kMinWaitMs, kMaxWaitMs);
        }
      }
      if (waitMs > 0) wake_.wait_for(lock, std::chrono::milliseconds(waitMs));
      if (stop_) break;

      const uint64_t now = os::GetPerfCounter();
      while (!armed_.empty() && armed_.front()->dueTime_ <= now) {
        SimpleTimer* timer = armed_.front();
        armed_.pop_front();
        timer->state_ = SimpleTimer::kIdle;
        fired_.push_back(timer);
      }
      // Each timer is marked running only just before its own operation, so
      // an operation may stop (and wait for) a timer that fires later in
      // the same pass; one disabled meanwhile has left the list (null).
      for (size_t i = 0; i < fired_.size(); ++i) {
        SimpleTimer* timer = fired_[i];
        if (timer == nullptr) continue;
        fired_[i] = nullptr;
        timer->callbackRunning_ = true;
        lock.unlock();
        timer->OnTimer();
        lock.lock();
        timer->callbackRunning_ = false;
      }
      fired_.clear();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<SimpleTimer*> armed_;
  // Timers of the running pass that are still to fire, in due order.
  std::vector<SimpleTimer*> fired_;
  std::thread thread_;
  bool threadStarted_ = false;
  bool stop_ = false;
};

SimpleTimer::~SimpleTimer() { StopAndWait(); }

bool SimpleTimer::Start(unsigned ms) {
  return TimerService::Instance().Arm(this, os::GetPerfCounter() + os::MsToPerfTicks(ms));
}

bool SimpleTimer::StartAt(uint64_t dueTime) { return TimerService::Instance().Arm(this, dueTime); }

bool SimpleTimer::Stop() { return TimerService::Instance().Stop(this); }

void SimpleTimer::StopAndWait() { TimerService::Instance().StopAndWait(this); }

bool SimpleTimer::IsArmed() const { return TimerService::Instance().GetState(this) == kArmed; }

bool SimpleTimer::IsDisabled() const { return TimerService::Instance().GetState(this) == kDisabled; }

SimpleTimerCb::~SimpleTimerCb() {
  // Before the callback is destroyed, so a late firing cannot reach it.
  StopAndWait();
}

void SimpleTimerCb::OnTimer() {
  if (callback_) callback_();
}

}  // namespace cmn
