#pragma once
// The four interfaces of the event bus: listeners receive events, the
// subscription and sender interfaces are what the brain offers components,
// and an event queue is itself a listener (posting into it), so queues can
// be chained.

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "core/ErrInfo.h"
#include "core/Event.h"

namespace Sync {

class IEventListener {
 public:
  // Called on the thread of whoever delivers (for a queue: its dispatch thread).
  virtual void OnEvent(const std::shared_ptr<Event>& event) = 0;
  virtual ~IEventListener() = default;
};

struct SubscriptionHandle {
  int32_t eventId = 0;
  uint64_t sequence = 0;  // 0 = not a subscription

  bool operator==(const SubscriptionHandle&) const = default;
};

class IEventSubscribe {
 public:
  virtual SubscriptionHandle Subscribe(int32_t eventId, const std::function<void(const Event&)>& handler) = 0;
  // True when the subscription was found and removed.
  virtual bool Unsubscribe(const SubscriptionHandle& handle) = 0;

 protected:
  ~IEventSubscribe() = default;
};

class IEventSender {
 public:
  // The subscribed handlers have run when this returns.
  virtual void SendEvent(const std::shared_ptr<Event>& event) = 0;
  // Queues the event and returns at once.
  virtual void PostEvent(const std::shared_ptr<Event>& event) = 0;

 protected:
  ~IEventSender() = default;
};

class IEventQueue : public IEventListener {
 public:
  ~IEventQueue() override = default;

  // Id of the dispatch thread; a default (zero) id when it does not run.
  virtual std::thread::id GetThreadId() const = 0;
  virtual ErrInfo Start() = 0;
  // markStopped: drop events posted from now on until the next Start.
  virtual ErrInfo Stop(bool markStopped) = 0;
  // Set before Start. A positive time-out hands `event` to every listener
  // whenever no event arrived for that many milliseconds; 0 switches it off.
  virtual void SetIdleEvent(int32_t timeoutMs, const std::shared_ptr<Event>& event) = 0;
  // Not to be called from inside a listener's OnEvent.
  virtual ErrInfo AddListener(IEventListener* listener) = 0;
  virtual ErrInfo DelListener(IEventListener* listener) = 0;
  // Set before Start; runs first on the dispatch thread.
  virtual void SetThreadStartHandler(std::function<void()> handler) = 0;
};

}  // namespace Sync
