#pragma once
// os::BackgroundWorker: a named pool of worker threads that runs queued jobs
// (workflows) for clients. The workflows of one client run one after another
// in queueing order, never two at a time; those of different clients run in
// parallel. A client can wait until its queued work is done. Every workflow's
// run time goes into a statistics line written at most once a minute.
//
//   os::BackgroundWorker pool(L"Recorder");
//   pool.Start(2, os::kThreadPriorityNormal, 0);
//   if (!pool.AddWorkflow(this, [this] { WriteBlock(); })) { ... refused ... }
//   pool.Wait(this);
//
// Thread affinity: every operation may be called from any thread, except
// that Stop and Wait must not be called from a workflow of the same pool (a
// worker cannot join itself, and a client's wait cannot end while its own
// batch runs). A workflow must not throw.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "diag/StatisticsDuration.h"
#include "diag/StatisticsPeriod.h"

namespace os {

class BackgroundWorker {
 public:
  struct WaitHandle {
    std::condition_variable condition;
    std::atomic<bool> done{false};
  };

  explicit BackgroundWorker(const std::wstring& name);
  // Stops the pool; workflows still queued are destroyed without running.
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Starts `threadCount` workers at `priority` (an os::ThreadPriority code);
  // `reserved` is handed on unchanged. Does nothing when already started.
  void Start(uint64_t threadCount, int priority, int reserved);
  bool IsStarted() const { return started_.load(); }
  // Lets the workers finish the batches they run and joins them. Work that no
  // worker has taken stays queued for the next Start; clients waiting for it
  // are released.
  void Stop();

  // Queues `workflow` for `client`. A pool that is not started, or is
  // stopping, refuses it: false, and a line in the debug log.
  bool AddWorkflow(const void* client, const std::function<void()>& workflow);
  // Returns when nothing is queued or running for `client`, or when the pool
  // stops; at once when the pool is not running.
  void Wait(const void* client);

  // Counts a named error for the next statistics line.
  void RegisterClient(std::wstring_view name);
  // How often RegisterClient counted `name` since the pool was made (the
  // statistics line starts its own count afresh each minute).
  uint64_t GetErrorCount(std::wstring_view name) const;

  const std::wstring& GetName() const { return name_; }
  // Threads started by the current Start (0 when stopped).
  size_t GetThreadCount();
  // Workflows refused since the pool was made.
  uint64_t GetRefusedCount() const { return refusedTotal_.load(); }

 private:
  struct ClientEntry {
    bool busy = false;
    std::vector<std::function<void()>> queue;
    std::shared_ptr<WaitHandle> waitHandle;
  };

  void RealtimeThreadBody(unsigned number, int priority, int reserved);
  // Takes the first ready client that is not busy; null when there is none.
  // Called with the queue mutex held.
  std::map<const void*, ClientEntry>::iterator TakeReadyClient();
  // The statistics text of the minute, errors appended; resets both.
  // Called with the queue mutex held.
  std::wstring TakeStatisticsText();

  const std::wstring name_;
  DurationStatistics runTime_;
  PeriodTrigger reportTrigger_{1};
  std::map<std::wstring, unsigned, std::less<>> errorCounts_;
  std::map<std::wstring, uint64_t, std::less<>> errorTotals_;
  mutable std::mutex errorMutex_;
  std::vector<std::thread> workers_;
  std::mutex startMutex_;
  std::atomic<bool> workAvailable_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  std::map<const void*, ClientEntry> clients_;
  std::mutex queueMutex_;
  std::condition_variable workCondition_;
  std::list<std::map<const void*, ClientEntry>::iterator> readyList_;
  // Refusals: the first one of a stopped period is logged, the rest counted
  // and reported by the next Start.
  std::atomic<uint64_t> refusedTotal_{0};
  uint64_t refusedSinceStart_ = 0;  // guarded by queueMutex_
};

}  // namespace os
