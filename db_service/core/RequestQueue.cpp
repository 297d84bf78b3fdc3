#include "db_service/core/RequestQueue.h"

#include <algorithm>
#include <utility>

#include "core/MyThread.h"

namespace Web::Restinio {

RequestQueue::RequestQueue(const std::wstring& name, size_t workerCount, size_t capacity)
    : workerCount_(workerCount), capacity_(capacity), workers_(name) {}

RequestQueue::~RequestQueue() {
  Close();
  Join();
}

void RequestQueue::Start() { workers_.Start(workerCount_, os::kThreadPriorityNormal, 0); }

RequestQueue::Added RequestQueue::Add(Job job) {
  auto entry = std::make_shared<Entry>(std::move(job));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return Added::kClosed;
    if (waiting_.size() >= capacity_) return Added::kFull;
    waiting_.push_back(entry);
  }
  // The worker's workflow holds the entry weakly: a workflow the pool still
  // queues after Close keeps no request alive. Each entry is a client of its
  // own, so that the workers run requests side by side.
  const std::weak_ptr<Entry> weak = entry;
  if (workers_.AddWorkflow(entry.get(), [this, weak] { Run(weak); })) return Added::kQueued;
  std::lock_guard<std::mutex> lock(mutex_);
  // Refused by a pool that is not running: the caller answers, unless Close
  // took the entry meanwhile and has answered it.
  return Take(entry.get()) ? Added::kClosed : Added::kQueued;
}

bool RequestQueue::Take(const Entry* entry) {
  const auto found =
      std::find_if(waiting_.begin(), waiting_.end(), [entry](const auto& queued) { return queued.get() == entry; });
  if (found == waiting_.end()) return false;
  waiting_.erase(found);
  return true;
}

void RequestQueue::Run(const std::weak_ptr<Entry>& weak) {
  const std::shared_ptr<Entry> entry = weak.lock();
  if (!entry) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Take(entry.get())) return;
  }
  entry->job(Turn::kRun);
}

void RequestQueue::Close() {
  std::deque<std::shared_ptr<Entry>> refused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    refused.swap(waiting_);
  }
  for (const std::shared_ptr<Entry>& entry : refused) entry->job(Turn::kRefuse);
}

void RequestQueue::Join() { workers_.Stop(); }

size_t RequestQueue::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

}  // namespace Web::Restinio
