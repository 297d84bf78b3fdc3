/*
 * Aborts the process when activity stamps stop coming. Start stamps the time and launches a thread
 * that, once a second, compares the latest stamp plus the allowance with the performance counter.
 * Stop clears the run flag under the mutex, wakes that thread and joins it.
 */
#include "brain/WatchDog.h"

#include <chrono>
#include <cstdlib>

#include "core/CrashHandler.h"
#include "diag/Environment.h"
#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/MyThread.h"
#include "core/IDebugLog.h"

namespace Core {

WatchDog::WatchDog(BaseBrain* brain, unsigned timeoutSec)
    : brain_(brain),
      timeoutSec_(static_cast<int>(timeoutSec)),
      // One second more than configured.
      timeoutTicks_(static_cast<int64_t>(os::GetPerfFrequency()) * (static_cast<int64_t>(timeoutSec) + 1)) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  debugLog_ = environment.Get()->GetDebugLog();
}

WatchDog::~WatchDog() {
  // Joined first, because Run still logs through debugLog_ as it ends.
  Stop();
  debugLog_.reset();
}

void WatchDog::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return;
    running_ = true;
  }
  // Stamped before the thread exists, so its first check cannot meet a stale time from an earlier
  // run.
  lastActivity_.store(static_cast<int64_t>(os::GetPerfCounter()));
  thread_ = std::thread([this] { Run(); });
}

void WatchDog::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
  }
  wake_.notify_all();
  // Joined with mutex_ released, since Run must retake it to leave its wait.
  if (thread_.joinable()) thread_.join();
}

void WatchDog::Touch() { lastActivity_.store(static_cast<int64_t>(os::GetPerfCounter())); }

bool WatchDog::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void WatchDog::Run() {
  os::ScopedAltSignalStack altStack;
  os::SetCurrentThreadName("CoreWatchDog");
  WriteLog(debugLog_, 1, cmn::FormatW(L"CoreWatchDog: Started. TimeoutSec = %d", timeoutSec_));
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_) {
      // True only once running_ is cleared; a full second without that returns false and leads to
      // the check.
      if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return !running_; })) break;
      const uint64_t deadline = static_cast<uint64_t>(lastActivity_.load() + timeoutTicks_);
      if (deadline < os::GetPerfCounter()) OnTimeout();
    }
  }
  WriteLog(debugLog_, 1, L"CoreWatchDog: Stopped");
}

void WatchDog::OnTimeout() {
  // Straight into the log file: the log's writer thread may be what stalls.
  if (debugLog_) debugLog_->WriteRaw("CoreWatchDog: Main thread activity timeout detected. abort()");
  std::abort();
}

}  // namespace Core
