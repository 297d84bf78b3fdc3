#pragma once
// Network::SyncManager: the real-time clock of the audio path. It delivers
// syncs to its targets at a pace given as a tick frequency (ticks per second)
// and a period (ticks per sync), each with the current position in ticks.
// It runs on its own time-critical thread, which sleeps until the next sync
// falls due (an absolute CLOCK_MONOTONIC deadline) and delivers every sync
// that is due then, or is driven by its owner through DoSync. A change of
// the schedule, the speed or the run state wakes the thread at once; only
// on a given time source, whose pace it cannot foresee, does the thread
// look every 250 us. As a target of an outside
// source it measures that source's clock against its own time base and,
// once the measurement holds, paces its syncs by it ("Sync LOCK"), falling
// back to its own time base when the measurement is lost ("Sync FAIL").
//
// Thread affinity: the sync thread (drive mode 0) or the owner's driving
// thread (drive mode 1) delivers the syncs, with the out-lock held; the
// outside source's thread calls OnSync; setters may be called from any
// thread. Targets are added and removed only while no sync is delivered
// (before Start, after Stop, or between two DoSync calls on the driving
// thread). A target may call Stop, Start and SetSyncType of its manager from
// its OnSync: a sync thread stopped that way ends after the delivery and is
// joined by the next Start from another thread or by the destructor, and no
// lock is held while a thread is joined. A target must not destroy its
// manager from its OnSync. Lock order: out-lock, then the control lock,
// then in-lock, then the wake-up lock (held only to set or take a wake-up).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "diag/Environment.h"
#include "core/SyncInterfaces.h"
#include "diag/StatisticsDuration.h"
#include "diag/StatisticsPeriod.h"
#include "sockets/NamedMutex.h"

class IDebugLog;

namespace Network {

class SyncManager : public ISyncManager {
 public:
  // Wake-up step of the sync thread while it cannot tell when the next sync
  // falls due (a given time source, or a start not yet complete).
  static constexpr int64_t kThreadStepNs = 250'000;
  // A schedule that lags more than this many periods starts afresh.
  static constexpr int64_t kMaxLagPeriods = 20;

  // An empty name becomes "SyncManager". `statistics` switches the two
  // "STATISTICS: " records on.
  SyncManager(const std::wstring& name, bool statistics);
  ~SyncManager() override;
  SyncManager(const SyncManager&) = delete;
  SyncManager& operator=(const SyncManager&) = delete;

  void AddTarget(ISyncTarget* target) override;
  ErrInfo DelTarget(ISyncTarget* target) override;
  ErrInfo Init(const SyncManagerParams& params) override;
  ErrInfo SetSyncFreq(uint32_t frequency, uint32_t period) override;
  ErrInfo SetSyncType(int mode) override;
  uint32_t GetSyncCount() override;
  ErrInfo SetSpeed(double speed) override;
  double GetSpeed() override;
  ErrInfo Start() override;
  ErrInfo Stop() override;
  bool IsStarted() override;
  void DoSync() override;

  // The manager as a target of an outside source.
  void OnSync(ISyncSource* source, int64_t position, uint32_t frequency) override;

  const std::wstring& GetName() const { return name_; }

 private:
  // Delivers every sync that is due; false when `stop` is set (the stop
  // event when driven through DoSync, the sync thread's own flag otherwise).
  bool Tick(const std::atomic<bool>& stop);
  // The sync thread's body; it ends when `stop` is set.
  void Process(std::shared_ptr<std::atomic<bool>> stop);
  // Joins `thread` with controlMutex_ released (held by `control` on entry
  // and on return).
  void JoinUnlocked(std::unique_lock<std::mutex>& control, std::thread thread);
  // Own time in ticks of the frequency; `counter` receives the performance
  // counter it was made from (0 on a given time source).
  int64_t OwnTimeTicks(uint64_t* counter = nullptr);
  // Sets nextDueNs_ for a schedule that waits `remaining` schedule ticks from
  // own time read at `counter`. Called with the out-lock held.
  void NoteNextDue(int64_t remaining, uint64_t counter);
  // Sleeps the sync thread until CLOCK_MONOTONIC reads `deadlineNs` (no
  // deadline for kNothingDue) or WakeSyncThread is called.
  void SleepUntilDueOrWoken(int64_t deadlineNs);
  // Wakes the sync thread to look at the schedule again; also a wake-up
  // that comes while the thread is not asleep holds for its next sleep.
  void WakeSyncThread();
  // Forgets the outside-clock measurement. Called with the in-lock held.
  void ClearOutsideMeasurement();
  void Log(int level, const std::wstring& text);

  std::wstring name_;
  // Guards started_, the sync thread and its stop flag, the drive mode's
  // changes and joiningId_; never held while a thread is joined.
  std::mutex controlMutex_;
  std::condition_variable joined_;
  // The thread a Start or Stop is joining right now (none: the default id).
  std::thread::id joiningId_;
  cmn::SharedInstance<EnvironmentCommon> environment_;
  std::shared_ptr<IDebugLog> debugLog_;
  std::thread syncThread_;
  // The stop flag of the sync thread in syncThread_: each thread has its own,
  // so a thread that is still ending cannot be started again by accident.
  std::shared_ptr<std::atomic<bool>> threadStop_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stopEvent_{false};
  std::set<ISyncTarget*> targets_;
  NamedMutex inLock_{L"SyncManager::InMutex"};
  // Recursive, so that a target may call Start from its OnSync.
  NamedMutex outLock_{L"SyncManager::OutMutex", NamedMutex::kRecursive};
  std::atomic<double> speed_{1.0};

  // The outside-clock measurement, under the in-lock.
  uint32_t outsideRate_ = 0;
  int32_t outsideCount_ = 0;
  int64_t outsideFirst_ = 0;
  int64_t outsideLatest_ = 0;
  int64_t localFirst_ = 0;
  int64_t localLatest_ = 0;

  // The schedule, under the out-lock.
  // The own-time inputs are also read by OnSync before it takes the in-lock,
  // hence atomic; they change under both locks.
  std::atomic<uint32_t> frequency_{0};
  uint32_t period_ = 0;
  std::atomic<int> timeSourceType_{0};
  std::atomic<std::shared_ptr<ISyncTimeSource>> timeSource_;
  int64_t outsideSpan_ = 0;
  int64_t localSpan_ = 0;
  int64_t position_ = 0;
  int64_t lastSync_ = -1;
  int64_t origin_ = -1;
  PeriodTrigger reportTrigger_{1};
  DurationStatistics waitStatistics_;
  DurationStatistics deliveryStatistics_;

  std::atomic<int> driveMode_{kDriveOwnThread};
  // nextDueNs_ when nothing can fall due before a setter or Start changes
  // the schedule (no period, no frequency, a speed of 0).
  static constexpr int64_t kNothingDue = INT64_MAX;
  // CLOCK_MONOTONIC time (ns) at which the next sync falls due, when the own
  // time base is the performance counter; kNothingDue; or 0 when unknown,
  // and the sync thread then looks again after kThreadStepNs.
  std::atomic<int64_t> nextDueNs_{0};
  // The sync thread's sleep, and the wake-up that ends it early.
  std::mutex wakeMutex_;
  std::condition_variable wakeCondition_;
  bool wakeRequested_ = false;
  bool statisticsOn_;
};

// A new sync manager on its own clock, stopped. An empty name becomes
// "SyncManager"; `statistics` switches its "STATISTICS: " records on.
std::unique_ptr<SyncManager> CreateSyncManager(const std::wstring& name, bool statistics);

}  // namespace Network
