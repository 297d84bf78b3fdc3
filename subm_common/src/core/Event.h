#pragma once
// Events of the brain's event bus. An event carries a numeric id and, for
// most ids, a payload; it travels as std::shared_ptr<Sync::Event> and lives
// until its last holder (queue, listener, handler) releases it. Handlers test
// the id and cast to the concrete class.

#include <cstdint>
#include <functional>
#include <utility>

namespace Sync {

// Ids of the events the application core itself makes.
enum CoreEventId : int32_t {
  kEventDoVoidFunc = 110001,    // Sync::DoVoidFuncEvent: run a function on the brain thread
  kEventBrainStarted = 110002,  // plain Sync::Event
  kEventBrainStopping = 110003, // plain Sync::Event
  kEventNewSecond = 110007,     // Sync::NewSecondEvent
  kEventNewMinute = 110008,     // Sync::NewMinuteEvent
  kEventNewHour = 110009,       // Sync::NewHourEvent
};

class Event {
 public:
  explicit Event(int32_t eventId) : id(eventId) {}
  Event(const Event&) = default;
  Event& operator=(const Event&) = default;
  virtual ~Event() = default;

  int32_t GetId() const { return id; }

  int32_t id;
};

// An event whose id is the compile-time constant N.
template <int32_t N>
class EventBase : public Event {
 public:
  static constexpr int32_t kId = N;
  EventBase() : Event(N) {}
};

// An event with id N and one payload value.
template <int32_t N, typename T>
class EventData : public EventBase<N> {
 public:
  using ValueType = T;
  EventData() = default;
  explicit EventData(const T& value) : data(value) {}
  explicit EventData(T&& value) : data(std::move(value)) {}

  T data;
};

class DoVoidFuncEvent : public Event {
 public:
  static constexpr int32_t kId = kEventDoVoidFunc;
  DoVoidFuncEvent() : Event(kId) {}
  explicit DoVoidFuncEvent(std::function<void()> fn) : Event(kId), func(std::move(fn)) {}

  std::function<void()> func;
};

class NewSecondEvent : public Event {
 public:
  static constexpr int32_t kId = kEventNewSecond;
  NewSecondEvent(int32_t minuteValue, int32_t secondValue)
      : Event(kId), minute(minuteValue), second(secondValue) {}

  int32_t minute;
  int32_t second;
};

class NewMinuteEvent : public Event {
 public:
  static constexpr int32_t kId = kEventNewMinute;
  explicit NewMinuteEvent(int32_t minuteValue) : Event(kId), minute(minuteValue) {}

  int32_t minute;
};

class NewHourEvent : public Event {
 public:
  static constexpr int32_t kId = kEventNewHour;
  explicit NewHourEvent(int32_t hourValue) : Event(kId), hour(hourValue) {}

  int32_t hour;
};

}  // namespace Sync
