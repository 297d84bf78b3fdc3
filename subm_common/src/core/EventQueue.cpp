#include "core/EventQueue.h"

#include <algorithm>
#include <chrono>

#include "core/CrashHandler.h"

namespace Sync {

EventQueue::~EventQueue() {
  Stop(false);
  threadStartHandler_ = nullptr;
  idleEvent_.reset();
  listeners_.clear();
  store_.Clear();
}

void EventQueue::PostEvent(const std::shared_ptr<Event>& event) {
  // The size check of the dispatch thread and this push happen under the
  // same wake mutex, so a post between its check and its wait is not missed.
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    store_.Push(event);
  }
  // Signalled after the unlock so the woken thread does not block on the
  // mutex at once; the push itself was under the mutex, which is what keeps
  // a post from slipping between the dispatch thread's check and its wait.
  wakeCondition_.notify_one();
}

std::thread::id EventQueue::GetThreadId() const { return threadId_.load(); }

ErrInfo EventQueue::Start() {
  ERRINFO(ei);
  store_.SetStopped(false);
  if (running_.load()) return ei.SetAppError(L"EventQueue already started");
  running_.store(true);
  thread_ = std::thread([this] { Run(); });
  threadId_.store(thread_.get_id());
  return ei;
}

ErrInfo EventQueue::Stop(bool markStopped) {
  ERRINFO(ei);
  if (!running_.load()) return ei;
  running_.store(false);
  while (threadActive_.load()) {
    {
      std::lock_guard<std::mutex> lock(wakeMutex_);
      wakeCondition_.notify_all();
    }
    if (!threadActive_.load()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread();
  threadId_.store(std::thread::id());
  if (markStopped) store_.SetStopped(true);
  store_.Clear();
  return ei;
}

void EventQueue::SetIdleEvent(int32_t timeoutMs, const std::shared_ptr<Event>& event) {
  std::lock_guard<std::mutex> lock(wakeMutex_);
  idleTimeoutMs_.store(timeoutMs);
  idleEvent_ = event;
  wakeCondition_.notify_one();
}

ErrInfo EventQueue::AddListener(IEventListener* listener) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(listenersMutex_);
  listeners_.push_back(listener);
  return ei;
}

ErrInfo EventQueue::DelListener(IEventListener* listener) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(listenersMutex_);
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return ei.SetAppError(L"Can`t find listener for delete");
  listeners_.erase(it);
  return ei;
}

void EventQueue::SetThreadStartHandler(std::function<void()> handler) {
  threadStartHandler_ = std::move(handler);
}

void EventQueue::Deliver(const std::shared_ptr<Event>& event) {
  std::lock_guard<std::mutex> lock(listenersMutex_);
  for (IEventListener* listener : listeners_) listener->OnEvent(event);
}

void EventQueue::Run() {
  os::ScopedAltSignalStack altStack;
  // Set here too, so that a listener sees the id even before Start stores it.
  threadId_.store(std::this_thread::get_id());
  threadActive_.store(true);
  if (threadStartHandler_) threadStartHandler_();

  while (running_.load()) {
    std::shared_ptr<Event> idleEvent;
    {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      const int32_t idleTimeoutMs = idleTimeoutMs_.load();
      if (store_.Size() == 0) {
        if (idleTimeoutMs > 0) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(idleTimeoutMs);
          if (wakeCondition_.wait_until(lock, deadline) == std::cv_status::timeout) idleEvent = idleEvent_;
        } else {
          wakeCondition_.wait(lock);
        }
      }
    }
    if (idleEvent) Deliver(idleEvent);

    // Drain without looking at running: events that arrive while the queue
    // is being stopped are still delivered.
    std::shared_ptr<Event> event;
    while (store_.TryPopBack(event)) {
      if (event) Deliver(event);
      event.reset();
    }
  }
  threadActive_.store(false);
}

}  // namespace Sync
