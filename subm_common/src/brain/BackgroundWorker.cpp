/*
 * Runs queued functions on a pool of threads, keeping each client's work in order while different
 * clients run in parallel. AddWorkflow appends to the client's queue and puts the client on a
 * ready list. A worker takes a ready client that is not busy, swaps out its whole queue, runs that
 * batch unlocked, and then either erases the client or leaves it for another round. queueMutex_
 * guards clients, ready list and run-time statistics, startMutex_ guards the thread list, and
 * errorMutex_ the error counts. Where two are held, startMutex_ is taken before queueMutex_, and
 * queueMutex_ before errorMutex_.
 */
#include "brain/BackgroundWorker.h"

#include <sstream>
#include <system_error>

#include "core/CrashHandler.h"
#include "diag/Environment.h"
#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/MyThread.h"
#include "core/RealtimePriority.h"
#include "diag/SoftAssert.h"
#include "core/IDebugLog.h"

namespace os {
namespace {

std::shared_ptr<IDebugLog> ProcessDebugLog() {
  cmn::SharedInstance<EnvironmentCommon> environment;
  return environment.Get()->GetDebugLog();
}

double MicrosecondsPerTick() {
  // At 10,000,000 ticks per second one tick is 0.1 microseconds. A frequency of 0 would divide by
  // zero, so ticks then count as microseconds.
  const uint64_t frequency = GetPerfFrequency();
  return frequency != 0 ? 1'000'000.0 / static_cast<double>(frequency) : 1.0;
}

}  // namespace

BackgroundWorker::BackgroundWorker(const std::wstring& name)
    : name_(name), runTime_(L"STATISTICS: BgWorker: " + name + L" (mks)") {
  runTime_.Init(1, MicrosecondsPerTick());
}

// The workers use the members of this object, so they must be joined before any member is
// destroyed.
BackgroundWorker::~BackgroundWorker() { Stop(); }

void BackgroundWorker::Start(uint64_t threadCount, int priority, int reserved) {
  // Held until all threads are made, so Stop and GetThreadCount never see a half-filled list. The
  // new workers take only queueMutex_ and cannot block on it.
  std::lock_guard<std::mutex> startLock(startMutex_);
  if (started_.load()) return;

  uint64_t refusedWhileStopped = 0;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    started_.store(true);
    stopping_.store(false);
    refusedWhileStopped = refusedSinceStart_;
    refusedSinceStart_ = 0;
    // Work left queued by the last Stop is taken up by the new workers.
    if (!readyList_.empty()) workAvailable_.store(true);
  }
  // The first refusal was logged when it happened, so a single one needs no second line. After
  // five refusals this line reports 5, the first included.
  if (refusedWhileStopped > 1) {
    WriteLog(ProcessDebugLog(), 0,
             cmn::FormatW(L"BgWorker: %ls: %llu workflows were refused while the pool was not running", name_,
                          static_cast<unsigned long long>(refusedWhileStopped)));
  }

  workers_.reserve(static_cast<size_t>(threadCount));
  for (uint64_t n = 0; n < threadCount; ++n) {
    try {
      workers_.emplace_back(&BackgroundWorker::RealtimeThreadBody, this, static_cast<unsigned>(n), priority, reserved);
    } catch (const std::system_error& error) {
      WriteLog(ProcessDebugLog(), 0,
               cmn::FormatW(L"BgWorker: %ls: Thread %02u: Can not start: %hs", name_, static_cast<unsigned>(n),
                            error.what()));
      // The pool goes on with the threads it has: if four were asked for and the third fails, two
      // workers run.
      break;
    }
  }
}

void BackgroundWorker::Stop() {
  {
    // The flag is set under the mutex, so no worker or waiter can test it as false and then miss
    // the notification. The mutex is released before the joins because the workers need it to
    // finish.
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_.store(true);
    workCondition_.notify_all();
    // Work that stays queued will not finish while the pool is stopped:
    // nobody may be left waiting for it.
    for (auto& [client, entry] : clients_) {
      if (entry.waitHandle) entry.waitHandle->condition.notify_all();
    }
  }
  std::lock_guard<std::mutex> startLock(startMutex_);
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
  started_.store(false);
}

size_t BackgroundWorker::GetThreadCount() {
  // Waits while Stop is joining, since Stop holds the same mutex throughout.
  std::lock_guard<std::mutex> startLock(startMutex_);
  return workers_.size();
}

bool BackgroundWorker::AddWorkflow(const void* client, const std::function<void()>& workflow) {
  // An empty function would end the worker's process when called.
  if (!SOFT_ASSERT(static_cast<bool>(workflow))) return false;
  std::unique_lock<std::mutex> lock(queueMutex_);
  if (!started_.load() || stopping_.load()) {
    // Only the first refusal since the last start writes a line, so a client that keeps trying
    // does not flood the log.
    const bool first = refusedSinceStart_++ == 0;
    refusedTotal_.fetch_add(1);
    lock.unlock();
    if (first) {
      WriteLog(ProcessDebugLog(), 0,
               cmn::FormatW(L"BgWorker: %ls: Workflow refused: the pool is not running", name_));
    }
    return false;
  }
  // Finds the client's entry or makes it. Map iterators stay valid while other clients come and
  // go, which is why the ready list can hold them.
  const auto it = clients_.try_emplace(client).first;
  ClientEntry& entry = it->second;
  // True also for a busy client whose batch has been taken. It then joins the ready list without a
  // wake-up, and the worker running the batch finds it there afterwards. An entry with queued work
  // is thus on the list exactly once.
  const bool becameReady = entry.queue.empty();
  if (becameReady) readyList_.push_back(it);
  entry.queue.push_back(workflow);
  // One worker is woken when a client becomes ready to take. A client whose
  // queue was not empty has had its wake-up already, and a busy client's
  // batch is followed up by the worker that runs it.
  if (becameReady && !entry.busy) {
    workAvailable_.store(true);
    workCondition_.notify_one();
  }
  return true;
}

void BackgroundWorker::Wait(const void* client) {
  // A quick exit without the lock; the test is repeated under it because the pool may stop in
  // between.
  if (!started_.load() || stopping_.load()) return;
  std::unique_lock<std::mutex> lock(queueMutex_);
  if (!started_.load() || stopping_.load()) return;
  const auto it = clients_.find(client);
  if (it == clients_.end()) return;
  ClientEntry& entry = it->second;
  if (entry.busy || !entry.queue.empty()) {
    // Several waiters of one client share one handle and are released together. Work queued while
    // they wait prolongs the wait, because `done` is set only once the queue is empty after a
    // batch.
    if (entry.waitHandle) {
      entry.waitHandle->done.store(false);
    } else {
      entry.waitHandle = std::make_shared<WaitHandle>();
    }
    // The entry may be erased while we wait; the handle is ours too.
    const std::shared_ptr<WaitHandle> handle = entry.waitHandle;
    handle->condition.wait(lock, [&] { return handle->done.load() || stopping_.load(); });
    return;
  }
  // A worker erases a client that has run out of work under the same lock that ends its batch, so
  // an idle entry found here means that this invariant was broken.
  SOFT_ASSERT(!L"Workflow should have been deleted in the worker thread");
  clients_.erase(it);
}

void BackgroundWorker::RegisterClient(std::wstring_view name) {
  // Each name is counted twice: errorCounts_ is emptied with every statistics line, while
  // errorTotals_ keeps growing for GetErrorCount.
  std::lock_guard<std::mutex> lock(errorMutex_);
  const auto it = errorCounts_.find(name);
  if (it == errorCounts_.end()) {
    errorCounts_.emplace(std::wstring(name), 1u);
  } else {
    ++it->second;
  }
  const auto total = errorTotals_.find(name);
  if (total == errorTotals_.end()) {
    errorTotals_.emplace(std::wstring(name), 1u);
  } else {
    ++total->second;
  }
}

uint64_t BackgroundWorker::GetErrorCount(std::wstring_view name) const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  const auto it = errorTotals_.find(name);
  return it == errorTotals_.end() ? 0 : it->second;
}

std::map<const void*, BackgroundWorker::ClientEntry>::iterator BackgroundWorker::TakeReadyClient() {
  // Busy clients are passed over but keep their place: with A busy and B idle, the list A, B
  // yields B and leaves A for later. This is what keeps two workers off the same client.
  for (auto ready = readyList_.begin(); ready != readyList_.end(); ++ready) {
    const auto client = *ready;
    if (!client->second.busy && !client->second.queue.empty()) {
      readyList_.erase(ready);
      return client;
    }
  }
  return clients_.end();
}

std::wstring BackgroundWorker::TakeStatisticsText() {
  std::wostringstream text;
  runTime_.PrintAndReset(text);
  std::lock_guard<std::mutex> lock(errorMutex_);
  for (const auto& [name, count] : errorCounts_) text << L"\r\n" << L"Error: " << name << L"=" << count;
  errorCounts_.clear();
  return text.str();
}

void BackgroundWorker::RealtimeThreadBody(unsigned number, int priority, int reserved) {
  os::ScopedAltSignalStack altStack;
  RaiseCurrentThreadPriority(priority, reserved, ERRINFO_FUNCTION_NAME, __FILE__, __LINE__);
  SetCurrentThreadName(cmn::FormatW(L"BgW%u:%ls", number, name_));
  const std::shared_ptr<IDebugLog> log = ProcessDebugLog();
  WriteLog(log, 1, cmn::FormatW(L"BgWorker: %ls: Thread %02u: Started", name_, number));

  std::vector<std::function<void()>> batch;
  std::vector<uint64_t> stamps;
  std::wstring statistics;
  std::unique_lock<std::mutex> lock(queueMutex_);
  for (;;) {
    // The condition is tested before sleeping, so work queued before this thread got here, or left
    // over from an earlier run, is found without a notification.
    workCondition_.wait(lock, [this] { return workAvailable_.load() || stopping_.load(); });
    if (stopping_.load()) break;

    for (;;) {
      const auto client = TakeReadyClient();
      if (client == clients_.end()) {
        // Busy clients may still be on the list, but the worker running each of them comes back to
        // this loop, so nobody needs to be woken for them.
        workAvailable_.store(false);
        break;
      }
      ClientEntry& entry = client->second;
      // `batch` is empty at this point, so the swap leaves the client an empty queue, and the next
      // AddWorkflow sees it as newly ready.
      batch.swap(entry.queue);
      // While busy is set, no other worker takes this client and Wait does not erase it, so
      // `entry` stays valid with the mutex released.
      entry.busy = true;
      lock.unlock();

      // Two stamps per workflow, start and end: three workflows need six, and the second one uses
      // entries 2 and 3. They are kept locally because runTime_ is shared and may only be fed
      // under the lock.
      stamps.resize(batch.size() * 2);
      for (size_t i = 0; i < batch.size(); ++i) {
        stamps[2 * i] = GetPerfCounter();
        batch[i]();
        stamps[2 * i + 1] = GetPerfCounter();
      }

      lock.lock();
      for (size_t i = 0; i < batch.size(); ++i) {
        runTime_.AddInterval(static_cast<int64_t>(stamps[2 * i]), static_cast<int64_t>(stamps[2 * i + 1]));
      }
      if (reportTrigger_.IsNewPeriod()) statistics = TakeStatisticsText();
      if (entry.queue.empty()) {
        // Taken out first because the erase destroys the entry. Erasing idle clients keeps the map
        // to those with work, so Wait can return at once for an unknown client.
        const std::shared_ptr<WaitHandle> handle = std::move(entry.waitHandle);
        clients_.erase(client);
        if (handle) {
          handle->done.store(true);
          handle->condition.notify_all();
        }
      } else {
        // Already back on the ready list, put there by AddWorkflow.
        entry.busy = false;
      }
      // Clearing the batch can run destructors of captured objects; one that queues more work
      // would lock queueMutex_ again and deadlock if it were still held.
      lock.unlock();

      // Workflows and the line are dealt with outside the lock.
      batch.clear();
      if (!statistics.empty()) {
        if (log) log->Write(std::move(statistics));
        statistics.clear();
      }
      lock.lock();
    }
  }
  lock.unlock();
  WriteLog(log, 1, cmn::FormatW(L"BgWorker: %ls: Thread %02u: Ended", name_, number));
}

}  // namespace os
