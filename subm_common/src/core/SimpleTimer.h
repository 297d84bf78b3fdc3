#pragma once
// One-shot timers served by one process-wide timer thread. The thread keeps
// the armed timers in a list sorted by due time (performance counter) and
// calls each timer's OnTimer when it is due, without holding the service
// lock, so a timer may re-arm itself from OnTimer.
//
// Thread affinity: Start, Stop and StopAndWait may be called from any thread;
// OnTimer runs on the timer thread. StopAndWait and the destructor must not
// be called from the timer's own OnTimer (they would wait for themselves);
// an OnTimer may stop, wait for and destroy another timer, also one that is
// due in the same pass (that one then does not fire). One slow OnTimer
// delays every later timer of the process.

#include <cstdint>
#include <functional>

namespace cmn {

class TimerService;

class SimpleTimer {
 public:
  SimpleTimer() = default;
  SimpleTimer(const SimpleTimer&) = delete;
  SimpleTimer& operator=(const SimpleTimer&) = delete;
  // StopAndWait.
  virtual ~SimpleTimer();

  // Arms the timer to fire `ms` milliseconds from now; starting an armed
  // timer moves it to the new due time. False when the timer is disabled.
  bool Start(unsigned ms);
  // The same for a due time given as a performance-counter value
  // (os::GetPerfCounter); timers due at the same value fire in the order in
  // which they were started.
  bool StartAt(uint64_t dueTime);
  // Takes an armed timer out of the list; false when it was not armed (also
  // when the timer thread has just taken it to fire it).
  bool Stop();
  // Disables the timer for good once its OnTimer is not running; returns
  // only when OnTimer is not running and can never run again.
  void StopAndWait();

  bool IsArmed() const;
  bool IsDisabled() const;

 protected:
  // Called on the timer thread when the timer fires; the timer is idle then.
  virtual void OnTimer() = 0;

 private:
  friend class TimerService;

  enum State : uint8_t { kDisabled = 0, kIdle = 1, kArmed = 2 };

  // Guarded by the service mutex.
  uint64_t dueTime_ = 0;
  State state_ = kIdle;
  bool callbackRunning_ = false;
};

// A timer that calls a function (set by its owner after construction).
class SimpleTimerCb : public SimpleTimer {
 public:
  SimpleTimerCb() = default;
  explicit SimpleTimerCb(std::function<void()> callback) : callback_(std::move(callback)) {}
  ~SimpleTimerCb() override;

  // Set while the timer is not armed (before the first Start).
  void SetCallback(std::function<void()> callback) { callback_ = std::move(callback); }

 protected:
  void OnTimer() override;

 private:
  std::function<void()> callback_;
};

}  // namespace cmn
