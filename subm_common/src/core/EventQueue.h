#pragma once
// An event queue with one dispatch thread. Any thread posts; the dispatch
// thread hands each event, in posting order, to every listener in the order
// they were added, one event and one listener at a time.
//
// Start and Stop are called by the owner from one thread, never from the
// dispatch thread. The idle event and the thread-start handler are set
// before Start. AddListener/DelListener must not be called from inside a
// listener's OnEvent (the listeners mutex is held during delivery).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ConcurrentQueue.h"
#include "core/EventInterfaces.h"

namespace Sync {

class EventQueue : public IEventQueue {
 public:
  EventQueue() = default;
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;
  ~EventQueue() override;

  // Posting: queues the event and wakes the dispatch thread. Never blocks on
  // delivery; an event posted while the store is marked stopped is dropped.
  void OnEvent(const std::shared_ptr<Event>& event) override { PostEvent(event); }
  void PostEvent(const std::shared_ptr<Event>& event);

  std::thread::id GetThreadId() const override;
  ErrInfo Start() override;
  ErrInfo Stop(bool markStopped) override;
  void SetIdleEvent(int32_t timeoutMs, const std::shared_ptr<Event>& event) override;
  ErrInfo AddListener(IEventListener* listener) override;
  ErrInfo DelListener(IEventListener* listener) override;
  void SetThreadStartHandler(std::function<void()> handler) override;

  // Events waiting for delivery.
  size_t GetPendingCount() const { return store_.Size(); }

 private:
  void Run();
  void Deliver(const std::shared_ptr<Event>& event);

  std::atomic<bool> running_{false};
  std::atomic<bool> threadActive_{false};
  std::thread thread_;
  // The dispatch thread's id, readable from any thread while thread_ changes.
  std::atomic<std::thread::id> threadId_{};
  std::mutex wakeMutex_;
  std::condition_variable wakeCondition_;
  ConcurrentQueue<std::shared_ptr<Event>> store_;
  std::mutex listenersMutex_;
  std::vector<IEventListener*> listeners_;
  std::atomic<int32_t> idleTimeoutMs_{0};
  std::shared_ptr<Event> idleEvent_;
  std::function<void()> threadStartHandler_;
};

}  // namespace Sync
