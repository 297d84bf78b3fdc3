#pragma once
// Core::WatchDog ends the process (abort) when its owner stops showing
// activity for longer than the configured number of seconds. The brain
// touches it from its handler of the new-second event, on the brain thread,
// so a stalled brain thread ends the process.
//
// Thread affinity: Start, Stop and the destructor are called by the owner
// from one thread; Touch from any thread (atomic, no lock). The check runs on
// the watchdog's own thread once a second, so the process ends between
// time-out + 1 and time-out + 2 seconds after the last Touch.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class IDebugLog;

namespace Core {

class BaseBrain;

class WatchDog {
 public:
  // `brain` is the owner (held, never called).
  WatchDog(BaseBrain* brain, unsigned timeoutSec);
  WatchDog(const WatchDog&) = delete;
  WatchDog& operator=(const WatchDog&) = delete;
  // Stop, then releases the debug log.
  virtual ~WatchDog();

  // Resets the last activity to now and starts the watchdog thread; nothing
  // when it runs already.
  void Start();
  // Wakes and joins the watchdog thread; nothing when it does not run.
  void Stop();
  // Records activity now.
  void Touch();

  int GetTimeoutSec() const { return timeoutSec_; }
  bool IsRunning() const;

 private:
  void Run();
  [[noreturn]] void OnTimeout();

  bool running_ = false;
  BaseBrain* brain_;
  std::shared_ptr<IDebugLog> debugLog_;
  int timeoutSec_;
  int64_t timeoutTicks_;
  std::atomic<int64_t> lastActivity_{0};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace Core
