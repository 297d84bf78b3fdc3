#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/Gate.h"
#include "../support/LogCapture.h"
#include "../support/ThreadCpuClock.h"
#include "brain/SyncManager.h"
#include "diag/StatisticsClock.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFrequency = 48000;
constexpr uint32_t kPeriod = 480;

// A clock the test moves by hand, counting in ticks of the sync frequency.
class ManualTimeSource : public Network::ISyncTimeSource {
 public:
  int64_t GetTime() override { return time_.load(); }
  uint32_t GetRate() override { return kFrequency; }
  void Set(int64_t t) { time_ = t; }
  void Advance(int64_t ticks) { time_ += ticks; }
  int64_t Now() const { return time_.load(); }

 private:
  std::atomic<int64_t> time_{100'000};
};

class RecordingTarget : public Network::ISyncTarget {
 public:
  void OnSync(Network::ISyncSource* source, int64_t position, uint32_t frequency) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sources.push_back(source);
    positions.push_back(position);
    frequencies.push_back(frequency);
    if (callLog) callLog->push_back(this);
  }
  std::vector<int64_t> Positions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return positions;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return positions.size();
  }

  std::vector<Network::ISyncSource*> sources;
  std::vector<int64_t> positions;
  std::vector<uint32_t> frequencies;
  std::vector<RecordingTarget*>* callLog = nullptr;

 private:
  std::mutex mutex_;
};

std::vector<int64_t> Steps(int64_t from, int count) {
  std::vector<int64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(from + i * static_cast<int64_t>(kPeriod));
  return out;
}

// A manager on the manual clock, driven through DoSync.
class DrivenSyncManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Network::SyncManagerParams params;
    params.Frequency = kFrequency;
    params.Period = kPeriod;
    params.TimeSourceType = Network::SyncManagerParams::kTimeSourceGiven;
    params.TimeSource = clock_;
    ASSERT_TRUE(manager_.Init(params).IsOk());
    ASSERT_TRUE(manager_.SetSyncType(Network::ISyncManager::kDriveByDoSync).IsOk());
    manager_.AddTarget(&target_);
    ASSERT_TRUE(manager_.Start().IsOk());
  }
  void TearDown() override { manager_.Stop(); }

  // Moves the clock by `ticks` and ticks once.
  void Step(int64_t ticks) {
    clock_->Advance(ticks);
    manager_.DoSync();
  }

  TestSupport::LogCapture log_{TestSupport::LogCapture::Filters::kLift};
  std::shared_ptr<ManualTimeSource> clock_ = std::make_shared<ManualTimeSource>();
  Network::SyncManager manager_{L"DrivenSync", false};
  RecordingTarget target_;
};

TEST_F(DrivenSyncManagerTest, FirstSyncAtOnceThenOneEveryPeriod) {
  manager_.DoSync();
  EXPECT_EQ(target_.Positions(), Steps(0, 1));
  Step(kPeriod - 1);
  EXPECT_EQ(target_.Positions(), Steps(0, 1));
  Step(1);
  EXPECT_EQ(target_.Positions(), Steps(0, 2));
  for (int i = 0; i < 10; ++i) Step(kPeriod);
  EXPECT_EQ(target_.Positions(), Steps(0, 12));
  for (uint32_t frequency : target_.frequencies) EXPECT_EQ(frequency, kFrequency);
  for (Network::ISyncSource* source : target_.sources) EXPECT_EQ(source, &manager_);
}

TEST_F(DrivenSyncManagerTest, ALateTickCatchesUpWithEveryDueSync) {
  manager_.DoSync();
  Step(kFrequency * 55 / 1000);  // held up 55 ms
  EXPECT_EQ(target_.Positions(), Steps(0, 6));
  Step(kPeriod);
  EXPECT_EQ(target_.Positions(), Steps(0, 7));
}

TEST_F(DrivenSyncManagerTest, AHoldUpOfMoreThan21PeriodsRestartsTheSchedule) {
  manager_.DoSync();
  Step(kFrequency * 212 / 1000);  // 212 ms: more than 21 periods
  EXPECT_EQ(target_.Positions(), (std::vector<int64_t>{0, 0, 480}));
  EXPECT_TRUE(log_.WaitFor(L"DrivenSync: Sync FAIL. Internal sync timeout."));
  Step(kPeriod - 1);
  EXPECT_EQ(target_.Count(), 3u);
  Step(1);
  EXPECT_EQ(target_.Positions(), (std::vector<int64_t>{0, 0, 480, 960}));
}

TEST_F(DrivenSyncManagerTest, SpeedTwoDoublesThePace) {
  manager_.DoSync();
  for (int i = 0; i < 10; ++i) Step(kPeriod);
  EXPECT_EQ(target_.Count(), 11u);

  ASSERT_TRUE(manager_.Stop().IsOk());
  ASSERT_TRUE(manager_.SetSpeed(2.0).IsOk());
  EXPECT_EQ(manager_.GetSpeed(), 2.0);
  ASSERT_TRUE(manager_.Start().IsOk());
  manager_.DoSync();  // a new schedule begins at once
  EXPECT_EQ(target_.Count(), 12u);
  for (int i = 0; i < 10; ++i) Step(kPeriod);
  EXPECT_EQ(target_.Count(), 32u);
  Step(kPeriod / 2);
  EXPECT_EQ(target_.Count(), 33u);
  EXPECT_EQ(target_.Positions(), Steps(0, 33));  // the position runs on across schedules
}

TEST_F(DrivenSyncManagerTest, SetSyncFreqWithTheStoredValuesKeepsTheSchedule) {
  manager_.DoSync();
  Step(100);
  ASSERT_TRUE(manager_.SetSyncFreq(kFrequency, kPeriod).IsOk());
  manager_.DoSync();
  EXPECT_EQ(target_.Count(), 1u);  // a new schedule would have delivered at once
  Step(kPeriod - 100);
  EXPECT_EQ(target_.Count(), 2u);

  ASSERT_TRUE(manager_.SetSyncFreq(kFrequency, 960).IsOk());
  EXPECT_EQ(manager_.GetSyncCount(), kFrequency);
  manager_.DoSync();
  EXPECT_EQ(target_.Positions(), (std::vector<int64_t>{0, 480, 960}));
  Step(959);
  EXPECT_EQ(target_.Count(), 3u);
  Step(1);
  EXPECT_EQ(target_.Positions(), (std::vector<int64_t>{0, 480, 960, 1920}));
  EXPECT_TRUE(log_.WaitFor(L"DrivenSync: Set; Sync freq = 960/48000"));
  EXPECT_TRUE(log_.Flush(L"SetSyncFreqMarker"));
  EXPECT_EQ(log_.Count(L"DrivenSync: Set; Sync freq = 480/48000"), 0u);
}

TEST_F(DrivenSyncManagerTest, StopMakesDoSyncIdleAndStartBeginsANewSchedule) {
  manager_.DoSync();
  ASSERT_TRUE(manager_.Stop().IsOk());
  EXPECT_FALSE(manager_.IsStarted());
  Step(kPeriod * 3);
  EXPECT_EQ(target_.Count(), 1u);
  EXPECT_TRUE(manager_.SetSyncType(Network::ISyncManager::kDriveByDoSync).IsOk());  // allowed while stopped
  ASSERT_TRUE(manager_.Start().IsOk());
  manager_.DoSync();
  EXPECT_EQ(target_.Positions(), Steps(0, 2));
}

TEST_F(DrivenSyncManagerTest, SetSyncTypeIsRefusedWhileStarted) {
  ErrInfo result = manager_.SetSyncType(Network::ISyncManager::kDriveOwnThread);
  result.SetChecked();
  EXPECT_FALSE(result.IsOk());
  EXPECT_EQ(result.GetText(), L"Stop before changing sync type");
  manager_.DoSync();  // still driven by DoSync
  EXPECT_EQ(target_.Count(), 1u);
}

TEST_F(DrivenSyncManagerTest, DelTargetOfAnUnknownTargetFailsAndLeavesTheSet) {
  RecordingTarget stranger;
  ErrInfo result = manager_.DelTarget(&stranger);
  result.SetChecked();
  EXPECT_FALSE(result.IsOk());
  EXPECT_EQ(result.GetText(), L"Sync target not found");
  manager_.AddTarget(&target_);  // a second add keeps it once
  manager_.DoSync();
  EXPECT_EQ(target_.Count(), 1u);
  EXPECT_TRUE(manager_.DelTarget(&target_).IsOk());
  Step(kPeriod);
  EXPECT_EQ(target_.Count(), 1u);
  manager_.AddTarget(&target_);
}

TEST_F(DrivenSyncManagerTest, TargetsAreCalledInAddressOrder) {
  std::vector<RecordingTarget*> calls;
  RecordingTarget targets[3];
  for (RecordingTarget& t : targets) t.callLog = &calls;
  manager_.DelTarget(&target_).SetChecked();
  manager_.AddTarget(&targets[2]);
  manager_.AddTarget(&targets[0]);
  manager_.AddTarget(&targets[1]);
  manager_.DoSync();
  EXPECT_EQ(calls, (std::vector<RecordingTarget*>{&targets[0], &targets[1], &targets[2]}));
  for (RecordingTarget& t : targets) manager_.DelTarget(&t).SetChecked();
  manager_.AddTarget(&target_);
}

// Feeds outside syncs from a clock that runs `rate` times as fast as the own
// time base, one per own period, and ticks after each.
class OutsideClock {
 public:
  OutsideClock(ManualTimeSource& own, Network::SyncManager& manager, double rate)
      : own_(own), manager_(manager), rate_(rate), start_(own.Now()) {}
  void Period(bool tick = true) {
    own_.Advance(kPeriod);
    const auto position = static_cast<int64_t>(static_cast<double>(own_.Now() - start_) * rate_) + kPeriod;
    manager_.OnSync(nullptr, position, kFrequency);
    if (tick) manager_.DoSync();
  }

 private:
  ManualTimeSource& own_;
  Network::SyncManager& manager_;
  double rate_;
  int64_t start_;
};

TEST_F(DrivenSyncManagerTest, LocksToAFasterOutsideClockAndFallsBackWhenItIsLost) {
  manager_.DoSync();
  OutsideClock outside(*clock_, manager_, 1.01);
  // Unlocked: one sync per own period. The measurement needs five outside
  // syncs spanning a fifth of a second (9600 ticks, 20 periods).
  for (int i = 0; i < 19; ++i) outside.Period();
  EXPECT_EQ(target_.Count(), 20u);
  EXPECT_TRUE(log_.Flush(L"BeforeLockMarker"));
  EXPECT_EQ(log_.Count(L"DrivenSync: Sync LOCK"), 0u);
  for (int i = 0; i < 3; ++i) outside.Period();
  EXPECT_TRUE(log_.WaitFor(L"DrivenSync: Sync LOCK"));

  // Locked: 1 % faster, so 100 own periods bring 101 syncs.
  const size_t before = target_.Count();
  for (int i = 0; i < 100; ++i) outside.Period();
  const size_t locked = target_.Count() - before;
  EXPECT_GE(locked, 100u + 1u);
  EXPECT_LE(locked, 100u + 2u);

  // An outside sync with rate 0 clears the measurement: back to own time.
  manager_.OnSync(nullptr, 1, 0);
  manager_.DoSync();
  EXPECT_TRUE(log_.WaitFor(L"DrivenSync: Sync FAIL"));
  const size_t afterFail = target_.Count();
  for (int i = 0; i < 100; ++i) Step(kPeriod);
  const size_t unlocked = target_.Count() - afterFail;
  EXPECT_GE(unlocked, 99u);
  EXPECT_LE(unlocked, 100u);
  // The positions went on one period at a time throughout.
  EXPECT_EQ(target_.Positions(), Steps(0, static_cast<int>(target_.Count())));
}

TEST_F(DrivenSyncManagerTest, AnOutsideSourceThatPausesOverTwoSecondsStartsItsMeasurementAgain) {
  manager_.DoSync();
  OutsideClock outside(*clock_, manager_, 1.0);
  for (int i = 0; i < 10; ++i) outside.Period();
  // More than two seconds without outside syncs: the next one clears the
  // measurement, so the lock needs a fresh set of syncs.
  for (int i = 0; i < 201; ++i) Step(kPeriod);
  for (int i = 0; i < 15; ++i) outside.Period();
  EXPECT_TRUE(log_.Flush(L"PauseMarker"));
  EXPECT_EQ(log_.Count(L"DrivenSync: Sync LOCK"), 0u);
  for (int i = 0; i < 10; ++i) outside.Period();
  EXPECT_TRUE(log_.WaitFor(L"DrivenSync: Sync LOCK"));
}

TEST(SyncManager, AStartedManagerWithoutAPeriodDeliversNothingAndDoesNotHang) {
  Network::SyncManager manager(L"", false);
  EXPECT_EQ(manager.GetName(), L"SyncManager");
  RecordingTarget target;
  manager.AddTarget(&target);
  ASSERT_TRUE(manager.SetSyncType(Network::ISyncManager::kDriveByDoSync).IsOk());
  ASSERT_TRUE(manager.Start().IsOk());
  manager.DoSync();
  manager.DoSync();
  EXPECT_EQ(target.Count(), 0u);
  EXPECT_EQ(manager.GetSyncCount(), 0u);
}

TEST(SyncManager, TimeSourceTypeOneWithoutASourceStandsStill) {
  Network::SyncManager manager(L"NoSource", false);
  Network::SyncManagerParams params;
  params.Frequency = kFrequency;
  params.Period = kPeriod;
  params.TimeSourceType = Network::SyncManagerParams::kTimeSourceGiven;
  ASSERT_TRUE(manager.Init(params).IsOk());
  RecordingTarget target;
  manager.AddTarget(&target);
  ASSERT_TRUE(manager.SetSyncType(Network::ISyncManager::kDriveByDoSync).IsOk());
  ASSERT_TRUE(manager.Start().IsOk());
  for (int i = 0; i < 5; ++i) manager.DoSync();
  EXPECT_EQ(target.Positions(), Steps(0, 1));  // the first sync only
}

TEST(SyncManager, LifeCycleAndInitLines) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  {
    Network::SyncManager manager(L"LifeSync", false);
    Network::SyncManagerParams params;
    params.Frequency = kFrequency;
    params.Period = kPeriod;
    params.TimeSourceType = 1;
    ASSERT_TRUE(manager.Init(params).IsOk());
  }
  EXPECT_TRUE(log.WaitFor(L"LifeSync: Object created"));
  EXPECT_TRUE(log.WaitFor(L"LifeSync: Init; Sync freq = 480/48000, Sync type = 1"));
  EXPECT_TRUE(log.WaitFor(L"LifeSync: Object destroyed"));
}

TEST(SyncManager, MinuteStatisticsLinesOfWaitAndDelivery) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  diag::ManualStatisticsClock statisticsClock(17672652050000000LL);
  diag::ScopedStatisticsClock useClock(&statisticsClock);
  auto clock = std::make_shared<ManualTimeSource>();
  Network::SyncManager manager(L"StatSync", true);
  Network::SyncManagerParams params;
  params.Frequency = kFrequency;
  params.Period = kPeriod;
  params.TimeSourceType = 1;
  params.TimeSource = clock;
  ASSERT_TRUE(manager.Init(params).IsOk());
  ASSERT_TRUE(manager.SetSyncType(1).IsOk());
  RecordingTarget target;
  manager.AddTarget(&target);
  ASSERT_TRUE(manager.Start().IsOk());
  for (int i = 0; i < 4; ++i) {
    manager.DoSync();
    clock->Advance(kPeriod);
  }
  statisticsClock.AdvanceMs(60'000);
  manager.DoSync();
  EXPECT_TRUE(log.WaitFor(L"STATISTICS: StatSync.OutSyncWait: steps=4"));
  EXPECT_TRUE(log.WaitFor(L"STATISTICS: StatSync.OutSyncDur: steps=5"));
  manager.Stop();
}

TEST(SyncManager, OwnThreadDeliversOnThePerformanceCounter) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  Network::SyncManager manager(L"ThreadSync", true);
  Network::SyncManagerParams params;
  params.Frequency = kFrequency;
  params.Period = kPeriod;
  ASSERT_TRUE(manager.Init(params).IsOk());
  RecordingTarget target;
  manager.AddTarget(&target);
  ASSERT_TRUE(manager.Start().IsOk());
  EXPECT_TRUE(manager.Start().IsOk());  // a second Start does nothing
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (target.Count() < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(manager.Stop().IsOk());
  const std::vector<int64_t> positions = target.Positions();
  ASSERT_GE(positions.size(), 5u);
  EXPECT_EQ(positions, Steps(0, static_cast<int>(positions.size())));
  EXPECT_TRUE(log.WaitFor(L"ThreadSync: Sync thread started; Sync freq = 480/48000; service thread ID="));
  EXPECT_TRUE(log.WaitFor(L"ThreadSync: Sync thread ended"));
  // Stopped: nothing more arrives.
  const size_t count = target.Count();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(target.Count(), count);
}

// Counts the syncs and captures the delivering thread's CPU clock.
class CpuTimedTarget : public Network::ISyncTarget {
 public:
  void OnSync(Network::ISyncSource*, int64_t, uint32_t) override {
    clock.CaptureCurrentThread();
    ++count;
  }
  TestSupport::ThreadCpuClock clock;
  std::atomic<int> count{0};
};

// Between two due syncs the sync thread sleeps: over a second of 100 ms
// periods it uses a few milliseconds of CPU (a wake-up costs up to about
// 200 us of CPU on a loaded virtual machine), where waking on every 250 us
// step of its resolution costs a hundred milliseconds and more.
TEST(SyncManager, OwnThreadSleepsBetweenDueSyncs) {
  Network::SyncManager manager(L"IdleSync", true);
  Network::SyncManagerParams params;
  params.Frequency = kFrequency;
  params.Period = kFrequency / 10;
  ASSERT_TRUE(manager.Init(params).IsOk());
  CpuTimedTarget target;
  manager.AddTarget(&target);
  ASSERT_TRUE(manager.Start().IsOk());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (target.count < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_GE(target.count.load(), 2);
  const double cpuBefore = target.clock.Seconds();
  const int syncsBefore = target.count;
  std::this_thread::sleep_for(1s);
  const double cpu = target.clock.Seconds() - cpuBefore;
  const int syncs = target.count - syncsBefore;
  ASSERT_TRUE(manager.Stop().IsOk());
  EXPECT_GE(syncs, 5);  // it went on delivering meanwhile
  EXPECT_LT(cpu, 0.010) << syncs << " syncs";
}

// A sync thread that sleeps because nothing can fall due (no period, no
// frequency, speed 0) or because the next sync is far off is woken by the
// call that changes that: syncs follow a setter at once, and Stop does not
// wait for the far-off sync.
TEST(SyncManager, SettersAndStopWakeASleepingSyncThread) {
  const struct Row {
    const char* name;
    uint32_t frequency, period;
    double speed;
    std::function<ErrInfo(Network::SyncManager&)> fix;
  } rows[] = {
      {"no period", kFrequency, 0, 1.0, [](Network::SyncManager& m) { return m.SetSyncFreq(kFrequency, kPeriod); }},
      {"no frequency", 0, kPeriod, 1.0, [](Network::SyncManager& m) { return m.SetSyncFreq(kFrequency, kPeriod); }},
      {"speed 0", kFrequency, kPeriod, 0.0, [](Network::SyncManager& m) { return m.SetSpeed(1.0); }},
      {"a minute's period", kFrequency, kFrequency * 60, 1.0,
       [](Network::SyncManager& m) { return m.SetSyncFreq(kFrequency, kPeriod); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Network::SyncManager manager(L"WakeSync", false);
    Network::SyncManagerParams params;
    params.Frequency = row.frequency;
    params.Period = row.period;
    ASSERT_TRUE(manager.Init(params).IsOk());
    ASSERT_TRUE(manager.SetSpeed(row.speed).IsOk());
    RecordingTarget target;
    manager.AddTarget(&target);
    ASSERT_TRUE(manager.Start().IsOk());
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(target.Count(), 1u);
    ASSERT_TRUE(row.fix(manager).IsOk());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (target.Count() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_GE(target.Count(), 4u);
    ASSERT_TRUE(manager.Stop().IsOk());
  }

  // Stopped while the next sync is a minute away.
  Network::SyncManager manager(L"WakeSync", false);
  Network::SyncManagerParams params;
  params.Frequency = kFrequency;
  params.Period = kFrequency * 60;
  ASSERT_TRUE(manager.Init(params).IsOk());
  RecordingTarget target;
  manager.AddTarget(&target);
  ASSERT_TRUE(manager.Start().IsOk());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (target.Count() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(target.Count(), 1u);
  const auto stopping = std::chrono::steady_clock::now();
  ASSERT_TRUE(manager.Stop().IsOk());
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 20s);
}

// A target whose first OnSync calls `action` on the sync thread, then
// reports and waits at `hold` before it returns.
class ActingTarget : public Network::ISyncTarget {
 public:
  void OnSync(Network::ISyncSource*, int64_t, uint32_t) override {
    const int call = ++calls;
    if (call == 1) {
      entered.Open();
      release.Wait();
      if (action) action();
      acted.Open();
      if (holdAfterAction) finish.Wait();
      returned.Open();
    }
    if (call >= 2) {
      std::lock_guard<std::mutex> lock(mutex_);
      laterThreads.push_back(std::this_thread::get_id());
    }
  }

  std::function<void()> action;
  bool holdAfterAction = false;  // then waits at `finish` after the action
  std::atomic<int> calls{0};
  TestSupport::Gate entered;
  TestSupport::Gate release;
  TestSupport::Gate acted;
  TestSupport::Gate finish;
  TestSupport::Gate returned;
  std::mutex mutex_;
  std::vector<std::thread::id> laterThreads;
};

std::unique_ptr<Network::SyncManager> MakeThreadManager(const std::wstring& name, Network::ISyncTarget* target) {
  auto manager = std::make_unique<Network::SyncManager>(name, false);
  Network::SyncManagerParams params;
  params.Frequency = kFrequency;
  params.Period = kPeriod;
  EXPECT_TRUE(manager->Init(params).IsOk());
  manager->AddTarget(target);
  return manager;
}

// A target stops its manager from OnSync and is still busy in that delivery
// when the owner destroys the manager: the destructor waits for the sync
// thread, which ends (and says so) before the manager is gone.
TEST(SyncManager, StoppedFromItsOwnThreadTheThreadEndsBeforeTheManagerIsDestroyed) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  ActingTarget target;
  target.holdAfterAction = true;
  auto manager = MakeThreadManager(L"SelfStopSync", &target);
  target.action = [&] { EXPECT_TRUE(manager->Stop().IsOk()); };
  ASSERT_TRUE(manager->Start().IsOk());
  ASSERT_TRUE(target.entered.Wait());
  target.release.Open();
  ASSERT_TRUE(target.acted.Wait());
  EXPECT_FALSE(manager->IsStarted());
  // The target stays inside its delivery a while longer, so the owner
  // destroys the manager while the sync thread still runs.
  std::thread finisher([&] {
    std::this_thread::sleep_for(300ms);
    target.finish.Open();
  });
  manager.reset();
  finisher.join();
  ASSERT_TRUE(target.returned.Wait());
  ASSERT_TRUE(log.Flush(L"SelfStopSync test marker"));
  const std::vector<std::wstring> lines = log.Matching(L"SelfStopSync: ");
  std::vector<std::wstring> order;
  for (const std::wstring& line : lines) {
    if (line.find(L"Sync thread ended") != std::wstring::npos) order.push_back(L"ended");
    if (line.find(L"Object destroyed") != std::wstring::npos) order.push_back(L"destroyed");
  }
  EXPECT_EQ(order, (std::vector<std::wstring>{L"ended", L"destroyed"}));
  EXPECT_EQ(target.calls.load(), 1);
}

class SyncManagerDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Another thread stops the manager while a target, inside its OnSync, calls
// `action` on the manager. Runs in a child process, which ends itself with 3
// when the calls deadlock; otherwise with what `check` says (0 for good).
int StopWhileTargetActs(const std::function<void(Network::SyncManager&)>& action,
                        const std::function<int(Network::SyncManager&, ActingTarget&)>& check) {
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!finished) {
      if (std::chrono::steady_clock::now() > limit) std::_Exit(3);
      std::this_thread::sleep_for(10ms);
    }
  });
  ActingTarget target;
  auto manager = MakeThreadManager(L"StopRaceSync", &target);
  target.action = [&] { action(*manager); };
  if (!manager->Start().IsOk()) std::_Exit(4);
  if (!target.entered.Wait()) std::_Exit(5);
  std::thread stopper([&] { manager->Stop(); });
  // The Stop has begun: it waits for the sync thread, which is held in OnSync.
  while (manager->IsStarted()) std::this_thread::sleep_for(1ms);
  target.release.Open();
  stopper.join();
  const int status = check(*manager, target);
  manager.reset();
  finished = true;
  watchdog.join();
  return status;
}

TEST_F(SyncManagerDeathTest, ATargetMayChangeTheSyncTypeWhileAnotherThreadStops) {
  EXPECT_EXIT(std::_Exit(StopWhileTargetActs(
                  [](Network::SyncManager& manager) {
                    ErrInfo changed = manager.SetSyncType(Network::ISyncManager::kDriveByDoSync);
                    changed.SetChecked();
                  },
                  [](Network::SyncManager& manager, ActingTarget&) {
                    // Stopped, and driven through DoSync from now on.
                    if (manager.IsStarted()) return 6;
                    ErrInfo started = manager.Start();
                    started.SetChecked();
                    manager.DoSync();
                    return 0;
                  })),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(SyncManagerDeathTest, ATargetMayStartTheManagerAgainWhileAnotherThreadStops) {
  EXPECT_EXIT(std::_Exit(StopWhileTargetActs(
                  [](Network::SyncManager& manager) {
                    ErrInfo started = manager.Start();
                    started.SetChecked();
                  },
                  [](Network::SyncManager& manager, ActingTarget& target) {
                    // The last call wins: running again, on a new sync thread.
                    if (!manager.IsStarted()) return 6;
                    const auto limit = std::chrono::steady_clock::now() + 10s;
                    while (target.calls.load() < 3 && std::chrono::steady_clock::now() < limit) {
                      std::this_thread::sleep_for(1ms);
                    }
                    if (target.calls.load() < 3) return 7;
                    ErrInfo stopped = manager.Stop();
                    stopped.SetChecked();
                    return 0;
                  })),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
