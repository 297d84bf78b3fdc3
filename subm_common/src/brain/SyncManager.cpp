#include "brain/SyncManager.h"

#include <chrono>

#include "core/CrashHandler.h"
#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/MyThread.h"
#include "core/RealtimePriority.h"
#include "diag/SoftAssert.h"
#include "core/IDebugLog.h"
#include "sockets/SleepMicroseconds.h"

namespace Network {
namespace {

// Every lock of the manager is timed; 5 ms or more is reported.
constexpr uint32_t kLockReportMs = 5;

double MillisecondsPerTick() {
  const uint64_t frequency = os::GetPerfFrequency();
  return frequency != 0 ? 1000.0 / static_cast<double>(frequency) : 1.0;
}

}  // namespace

SyncManager::SyncManager(const std::wstring& name, bool statistics)
    : name_(name.empty() ? std::wstring(L"SyncManager") : name),
      debugLog_(environment_.Get()->GetDebugLog()),
      waitStatistics_(cmn::FormatW(L"STATISTICS: %ls.OutSyncWait", name_)),
      deliveryStatistics_(cmn::FormatW(L"STATISTICS: %ls.OutSyncDur", name_)),
      statisticsOn_(statistics) {
  waitStatistics_.Init(1, MillisecondsPerTick());
  deliveryStatistics_.Init(1, MillisecondsPerTick());
  Log(1, name_ + L": Object created");
}

SyncManager::~SyncManager() {
  // Stop also joins a sync thread that a target stopped from its own OnSync.
  Stop();
  std::thread leftover;
  {
    std::lock_guard<std::mutex> control(controlMutex_);
    leftover = std::move(syncThread_);
  }
  if (leftover.joinable()) {
    // Only when a target destroys the manager from its OnSync, which it must not do.
    if (!SOFT_ASSERT(leftover.get_id() != std::this_thread::get_id())) {
      leftover.detach();
    } else {
      leftover.join();
    }
  }
  Log(1, name_ + L": Object destroyed");
}

void SyncManager::Log(int level, const std::wstring& text) {
  if (debugLog_) debugLog_->WriteLevel(std::wstring_view(text), level);
}

void SyncManager::AddTarget(ISyncTarget* target) {
  if (target != nullptr) targets_.insert(target);
}

ErrInfo SyncManager::DelTarget(ISyncTarget* target) {
  ERRINFO(ei);
  if (targets_.erase(target) == 0) return ei.SetAppError(L"Sync target not found");
  return ei;
}

ErrInfo SyncManager::Init(const SyncManagerParams& params) {
  ERRINFO(ei);
  {
    NAMED_MUTEX_GUARD(outGuard, outLock_, kLockReportMs, L"");
    NAMED_MUTEX_GUARD(inGuard, inLock_, kLockReportMs, L"");
    frequency_.store(params.Frequency);
    period_ = params.Period;
    timeSourceType_.store(params.TimeSourceType);
    timeSource_.store(params.TimeSource);
  }
  WakeSyncThread();
  Log(4, cmn::FormatW(L"%ls: Init; Sync freq = %u/%u, Sync type = %d", name_, params.Period, params.Frequency,
                      params.TimeSourceType));
  return ei;
}

ErrInfo SyncManager::SetSyncFreq(uint32_t frequency, uint32_t period) {
  ERRINFO(ei);
  {
    NAMED_MUTEX_GUARD(outGuard, outLock_, kLockReportMs, L"");
    NAMED_MUTEX_GUARD(inGuard, inLock_, kLockReportMs, L"");
    if (frequency == frequency_.load() && period == period_) return ei;
    frequency_.store(frequency);
    period_ = period;
    ClearOutsideMeasurement();
    outsideSpan_ = 0;
    localSpan_ = 0;
    lastSync_ = -1;
    origin_ = -1;
  }
  WakeSyncThread();
  Log(4, cmn::FormatW(L"%ls: Set; Sync freq = %u/%u", name_, period, frequency));
  return ei;
}

ErrInfo SyncManager::SetSyncType(int mode) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> control(controlMutex_);
  if (started_.load()) return ei.SetAppError(L"Stop before changing sync type");
  driveMode_ = mode;
  return ei;
}

uint32_t SyncManager::GetSyncCount() {
  NAMED_MUTEX_GUARD(outGuard, outLock_, kLockReportMs, L"");
  return frequency_.load();
}

ErrInfo SyncManager::SetSpeed(double speed) {
  ERRINFO(ei);
  speed_.store(speed);
  WakeSyncThread();
  return ei;
}

double SyncManager::GetSpeed() { return speed_.load(); }

ErrInfo SyncManager::Start() {
  ERRINFO(ei);
  for (;;) {
    {
      std::unique_lock<std::mutex> control(controlMutex_);
      if (started_.load()) return ei;
      // A sync thread that a target stopped from its OnSync ends by itself;
      // it is joined before a new one starts, and never while the out-lock
      // is held (it may be delivering).
      if (syncThread_.joinable() && syncThread_.get_id() != std::this_thread::get_id()) {
        JoinUnlocked(control, std::move(syncThread_));
      }
    }
    // The out-lock before the control lock: the order of a target that
    // starts the manager from its OnSync, where the delivery holds the
    // out-lock (recursive).
    NAMED_MUTEX_GUARD(outGuard, outLock_, kLockReportMs, L"");
    std::unique_lock<std::mutex> control(controlMutex_);
    if (started_.load()) return ei;  // started by someone else meanwhile
    const bool onSyncThread = syncThread_.joinable() && syncThread_.get_id() == std::this_thread::get_id();
    if (syncThread_.joinable() && !onSyncThread) continue;  // stopped by its target meanwhile: join it first
    {
      NAMED_MUTEX_GUARD(inGuard, inLock_, kLockReportMs, L"");
      ClearOutsideMeasurement();
      outsideSpan_ = 0;
      localSpan_ = 0;
      lastSync_ = -1;
      origin_ = -1;
    }
    stopEvent_.store(false);
    if (driveMode_ == kDriveOwnThread) {
      if (onSyncThread) {
        // Stopped and started again from a target: the thread goes on.
        threadStop_->store(false);
      } else {
        auto stop = std::make_shared<std::atomic<bool>>(false);
        try {
          syncThread_ = std::thread(&SyncManager::Process, this, stop);
        } catch (const std::system_error& error) {
          return ei.SetAppError(cmn::FormatW(L"%ls: Can not start the sync thread: %hs", name_, error.what()));
        }
        threadStop_ = std::move(stop);
      }
    }
    started_.store(true);
    WakeSyncThread();
    return ei;
  }
}

ErrInfo SyncManager::Stop() {
  ERRINFO(ei);
  std::unique_lock<std::mutex> control(controlMutex_);
  if (started_.load()) {
    started_.store(false);
    stopEvent_.store(true);
    if (threadStop_) threadStop_->store(true);
    WakeSyncThread();
  }
  if (syncThread_.joinable()) {
    // A target that stops the manager from its OnSync runs on the sync
    // thread, which cannot join itself: it ends after this delivery and is
    // joined by the next Start or by the destructor.
    if (syncThread_.get_id() == std::this_thread::get_id()) return ei;
    JoinUnlocked(control, std::move(syncThread_));
    return ei;
  }
  // Another Stop is joining the thread: this one returns once it has ended
  // too, unless it comes from a target on that very thread.
  if (joiningId_ != std::thread::id() && joiningId_ != std::this_thread::get_id()) {
    joined_.wait(control, [this] { return joiningId_ == std::thread::id(); });
  }
  return ei;
}

void SyncManager::JoinUnlocked(std::unique_lock<std::mutex>& control, std::thread thread) {
  // The lock is not held across the join: a target may call SetSyncType or
  // Start from the OnSync that the thread is still delivering.
  joiningId_ = thread.get_id();
  control.unlock();
  thread.join();
  control.lock();
  joiningId_ = std::thread::id();
  joined_.notify_all();
}

bool SyncManager::IsStarted() { return started_.load(); }

void SyncManager::DoSync() {
  if (driveMode_ == kDriveByDoSync) Tick(stopEvent_);
}

void SyncManager::ClearOutsideMeasurement() {
  outsideRate_ = 0;
  outsideCount_ = 0;
  outsideFirst_ = 0;
  outsideLatest_ = 0;
  localFirst_ = 0;
  localLatest_ = 0;
}

int64_t SyncManager::OwnTimeTicks(uint64_t* counter) {
  int64_t time = 0;
  uint32_t rate = 0;
  if (counter != nullptr) *counter = 0;
  if (timeSourceType_.load(std::memory_order_relaxed) == SyncManagerParams::kTimeSourceGiven) {
    const std::shared_ptr<ISyncTimeSource> source = timeSource_.load();
    if (!source) return 0;
    time = source->GetTime();
    rate = source->GetRate();
  } else {
    const uint64_t now = os::GetPerfCounter();
    if (counter != nullptr) *counter = now;
    time = static_cast<int64_t>(now);
    rate = static_cast<uint32_t>(os::GetPerfFrequency());
  }
  const double speed = speed_.load(std::memory_order_relaxed);
  if (speed != 1.0) time = static_cast<int64_t>(static_cast<double>(time) * speed);
  if (rate == 0) return 0;
  return cmn::MulDiv64(time, frequency_.load(std::memory_order_relaxed), rate);
}

void SyncManager::OnSync(ISyncSource* /*source*/, int64_t position, uint32_t rate) {
  // Read before the lock, so that waiting for it does not skew the measurement.
  const int64_t now = OwnTimeTicks();
  NAMED_MUTEX_GUARD(inGuard, inLock_, kLockReportMs, L"");
  if (rate == 0 || position <= 0) {
    ClearOutsideMeasurement();
    return;
  }
  const uint32_t frequency = frequency_.load(std::memory_order_relaxed);
  if (outsideRate_ == 0) {
    outsideRate_ = rate;
    outsideFirst_ = cmn::MulDiv64(position, frequency, rate);
    localFirst_ = now;
  } else if (now - localLatest_ > 2 * static_cast<int64_t>(frequency)) {
    // The outside source went quiet for more than about two seconds.
    ClearOutsideMeasurement();
    return;
  }
  ++outsideCount_;
  outsideLatest_ = cmn::MulDiv64(position, frequency, outsideRate_);
  localLatest_ = now;
}

void SyncManager::NoteNextDue(int64_t remaining, uint64_t counter) {
  const uint32_t frequency = frequency_.load(std::memory_order_relaxed);
  const uint64_t counterFrequency = os::GetPerfFrequency();
  const double speed = speed_.load(std::memory_order_relaxed);
  // Own time stands still: only a setter can make a sync due.
  if (frequency == 0 || !(speed > 0.0)) {
    nextDueNs_.store(kNothingDue, std::memory_order_relaxed);
    return;
  }
  if (counter == 0 || counterFrequency == 0) return;
  // In own ticks; one more covers the truncation of own time and of the
  // conversion, so that the wake-up never comes before the sync is due.
  int64_t own = remaining + 1;
  if (outsideSpan_ > 0 && localSpan_ > 0) own = os::MulDivDouble(remaining, localSpan_, outsideSpan_) + 1;
  const double ns = static_cast<double>(own) * 1e9 / (static_cast<double>(frequency) * speed);
  const double counterNs = static_cast<double>(counter) * 1e9 / static_cast<double>(counterFrequency);
  nextDueNs_.store(static_cast<int64_t>(counterNs + ns), std::memory_order_relaxed);
}

bool SyncManager::Tick(const std::atomic<bool>& stop) {
  nextDueNs_.store(0, std::memory_order_relaxed);
  for (;;) {
    if (stop.load()) return false;
    if (!started_.load()) return true;

    NAMED_MUTEX_GUARD(outGuard, outLock_, kLockReportMs, L"");
    // Signed, as the schedule's arithmetic is. A period that is not above 0
    // would make every pass due: nothing is delivered until one is set.
    const int64_t period = static_cast<int32_t>(period_);
    if (period <= 0) {
      nextDueNs_.store(kNothingDue, std::memory_order_relaxed);
      return true;
    }

    if (origin_ >= 0 && lastSync_ >= 0) {
      int64_t newOutsideSpan = 0;
      int64_t newLocalSpan = 0;
      {
        NAMED_MUTEX_GUARD(inGuard, inLock_, kLockReportMs, L"");
        if (outsideRate_ != 0 && outsideCount_ >= 5 && outsideLatest_ - outsideFirst_ >= outsideRate_ / 5) {
          newOutsideSpan = outsideLatest_ - outsideFirst_;
          newLocalSpan = localLatest_ - localFirst_;
        }
      }
      const bool lockedNow = newOutsideSpan > 0 && newLocalSpan > 0;
      const bool lockedBefore = outsideSpan_ > 0 && localSpan_ > 0;
      if (lockedNow != lockedBefore) {
        // Re-based so that the schedule goes on without a jump.
        origin_ += lockedNow ? lastSync_ : os::MulDivDouble(lastSync_, localSpan_, outsideSpan_);
        lastSync_ = 0;
        Log(0, cmn::FormatW(lockedNow ? L"%ls: Sync LOCK" : L"%ls: Sync FAIL", name_));
      }
      outsideSpan_ = newOutsideSpan;
      localSpan_ = newLocalSpan;
    }

    uint64_t counter = 0;
    const int64_t now = OwnTimeTicks(&counter);
    if (origin_ < 0) origin_ = now;
    int64_t elapsed = now - origin_;
    if (outsideSpan_ > 0 && localSpan_ > 0) elapsed = os::MulDivDouble(elapsed, outsideSpan_, localSpan_);

    if (lastSync_ < 0) {
      lastSync_ = elapsed;
    } else if (elapsed < lastSync_ + period) {
      NoteNextDue(lastSync_ + period - elapsed, counter);
      return true;
    } else if (elapsed - period - lastSync_ > kMaxLagPeriods * period) {
      {
        NAMED_MUTEX_GUARD(inGuard, inLock_, kLockReportMs, L"");
        ClearOutsideMeasurement();
      }
      position_ = 0;
      outsideSpan_ = 0;
      localSpan_ = 0;
      lastSync_ = -1;
      origin_ = -1;
      Log(0, cmn::FormatW(L"%ls: Sync FAIL. Internal sync timeout.", name_));
    } else {
      lastSync_ += period;
    }

    if (statisticsOn_) {
      const int64_t t = static_cast<int64_t>(os::GetPerfCounter());
      waitStatistics_.AddTimePoint(t);
      deliveryStatistics_.SetTimePoint(t);
    }
    const uint32_t frequency = frequency_.load(std::memory_order_relaxed);
    for (ISyncTarget* target : targets_) target->OnSync(this, position_, frequency);
    position_ += period;
    if (statisticsOn_) {
      const int64_t t = static_cast<int64_t>(os::GetPerfCounter());
      deliveryStatistics_.AddTimePoint(t);
      if (reportTrigger_.IsNewPeriod()) {
        waitStatistics_.LogAndReset();
        deliveryStatistics_.LogAndReset();
      }
      waitStatistics_.SetTimePoint(t);
    }
  }
}

void SyncManager::Process(std::shared_ptr<std::atomic<bool>> stop) {
  os::ScopedAltSignalStack altStack;
  uint32_t frequency = 0;
  uint32_t period = 0;
  {
    NAMED_MUTEX_GUARD(outGuard, outLock_, kLockReportMs, L"");
    frequency = frequency_.load();
    period = period_;
  }
  Log(1, cmn::FormatW(L"%ls: Sync thread started; Sync freq = %u/%u; service thread ID=%ls", name_, period, frequency,
                      std::to_wstring(os::GetCurrentThreadId())));
  os::RaiseCurrentThreadPriority(os::kThreadPriorityTimeCritical, 0, ERRINFO_FUNCTION_NAME, __FILE__, __LINE__);
  os::SetCurrentThreadName(L"Sync:" + name_);

  // The thread sleeps to the absolute time at which the tick found the next
  // sync due, so it wakes about once per period and the time a pass takes
  // does not shift the schedule; the tick itself catches up with every sync
  // that is due when it runs. Where the tick cannot tell (a given time
  // source) the thread looks again one step later.
  nextDueNs_.store(0, std::memory_order_relaxed);
  for (;;) {
    int64_t wake = nextDueNs_.load(std::memory_order_relaxed);
    if (wake == 0) wake = MonotonicNowNs() + kThreadStepNs;
    SleepUntilDueOrWoken(wake);
    if (!Tick(*stop)) break;
  }

  Log(1, cmn::FormatW(L"%ls: Sync thread ended", name_));
}

void SyncManager::SleepUntilDueOrWoken(int64_t deadlineNs) {
  std::unique_lock<std::mutex> lock(wakeMutex_);
  const auto woken = [this] { return wakeRequested_; };
  if (deadlineNs == kNothingDue) {
    wakeCondition_.wait(lock, woken);
  } else {
    // The steady clock is CLOCK_MONOTONIC, and a wait until one of its time
    // points is an absolute wait on that clock.
    const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(deadlineNs)};
    wakeCondition_.wait_until(lock, deadline, woken);
  }
  wakeRequested_ = false;
}

void SyncManager::WakeSyncThread() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wakeRequested_ = true;
  }
  wakeCondition_.notify_one();
}

std::unique_ptr<SyncManager> CreateSyncManager(const std::wstring& name, bool statistics) {
  return std::make_unique<SyncManager>(name, statistics);
}

}  // namespace Network
