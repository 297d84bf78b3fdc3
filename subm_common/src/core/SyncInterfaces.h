#pragma once
// The interfaces of the audio path's clock: a sync source delivers syncs to
// its targets at a fixed pace; a sync manager is a source that can itself
// follow an outside source as one of its targets.
//
// Thread affinity: OnSync runs on the source's delivering thread.

#include <cstdint>
#include <memory>

#include "core/ErrInfo.h"

namespace Network {

class ISyncSource;

class ISyncTarget {
 public:
  virtual ~ISyncTarget() = default;
  // One sync: `position` in ticks, `frequency` the source's ticks per second.
  virtual void OnSync(ISyncSource* source, int64_t position, uint32_t frequency) = 0;
};

class ISyncSource {
 public:
  virtual ~ISyncSource() = default;
  virtual void AddTarget(ISyncTarget* target) = 0;
  virtual ErrInfo DelTarget(ISyncTarget* target) = 0;
};

// A clock a sync manager can run on in place of the performance counter.
class ISyncTimeSource {
 public:
  virtual ~ISyncTimeSource() = default;
  // Current time in ticks.
  virtual int64_t GetTime() = 0;
  // Ticks per second; above 0.
  virtual uint32_t GetRate() = 0;
};

struct SyncManagerParams {
  static constexpr int kTimeSourceCounter = 0;
  static constexpr int kTimeSourceGiven = 1;

  uint32_t Frequency = 0;  // ticks per second
  uint32_t Period = 0;     // ticks per sync
  // 1 runs on TimeSource; any other value on the performance counter.
  int TimeSourceType = kTimeSourceCounter;
  std::shared_ptr<ISyncTimeSource> TimeSource;
};

class ISyncManager : public ISyncSource, public ISyncTarget {
 public:
  // Drive modes of SetSyncType.
  static constexpr int kDriveOwnThread = 0;
  static constexpr int kDriveByDoSync = 1;

  ~ISyncManager() override = default;
  void AddTarget(ISyncTarget* target) override = 0;
  ErrInfo DelTarget(ISyncTarget* target) override = 0;
  virtual ErrInfo Init(const SyncManagerParams& params) = 0;
  virtual ErrInfo SetSyncFreq(uint32_t frequency, uint32_t period) = 0;
  virtual ErrInfo SetSyncType(int mode) = 0;
  virtual uint32_t GetSyncCount() = 0;
  virtual ErrInfo SetSpeed(double speed) = 0;
  virtual double GetSpeed() = 0;
  virtual ErrInfo Start() = 0;
  virtual ErrInfo Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual void DoSync() = 0;
};

}  // namespace Network
