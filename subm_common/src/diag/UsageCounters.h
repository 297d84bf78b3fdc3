#pragma once
// Named process-wide counters of live objects. A class registers its counter
// once and counts up in its constructor and down in its destructor:
//
//   static std::atomic<int32_t> s_count;
//   static size_t s_index;  // 0 until registered
//   if (s_index == 0) manager->RegisterCounter("AudioBuffer", &s_count, &s_index);
//   manager->IncrementCounter(s_index);
//
// Once a minute a statistics thread writes every non-zero counter into the
// main debug log. Counting is off for all counters when the log stream
// "UsageCounters-Stat" is set off, or for one when "counter.<name>" is.
//
// Thread affinity: any thread; all operations take the manager's mutex.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IDebugLog;

namespace cmn {

class IUsageCounterManager {
 public:
  virtual ~IUsageCounterManager() = default;
  // `*index` is read and written: 0 = not registered yet; the largest
  // size_t value = counting off. Indices seen by callers are 1-based.
  virtual void RegisterCounter(const char* name, std::atomic<int32_t>* counter, size_t* index) = 0;
  virtual void IncrementCounter(size_t index) = 0;
  virtual void DecrementCounter(size_t index) = 0;
};

class UsageCounterManager : public IUsageCounterManager {
 public:
  static constexpr size_t kCountingOff = static_cast<size_t>(-1);

  // Makes the manager and starts its statistics thread (std::system_error
  // when the thread cannot start).
  static std::shared_ptr<UsageCounterManager> Create();

  // The debug log the manager writes to; by default the process's main log
  // (taken when needed, never made from here). Tests give their own.
  static std::shared_ptr<UsageCounterManager> CreateWithLog(std::shared_ptr<IDebugLog> log);

  ~UsageCounterManager() override;

  void RegisterCounter(const char* name, std::atomic<int32_t>* counter, size_t* index) override;
  void IncrementCounter(size_t index) override;
  void DecrementCounter(size_t index) override;

  // Runs one statistics report now, as the thread does after a change of
  // the wall-clock minute. Returns false when the thread would end.
  bool ReportForTesting();

 private:
  struct Entry {
    std::string name;
    std::atomic<int32_t>* counter;
  };

  UsageCounterManager() = default;
  std::shared_ptr<IDebugLog> TakeLog();
  void Change(size_t index, int delta);
  bool Report(std::shared_ptr<IDebugLog>& log);  // caller holds mutex_
  void StatisticsThread();

  std::atomic<bool> running_{false};
  std::vector<Entry> entries_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  bool useProcessLog_ = true;
  std::shared_ptr<IDebugLog> fixedLog_;
};

}  // namespace cmn
