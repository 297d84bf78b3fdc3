#pragma once
// A double-ended queue guarded by one mutex, with a stopped flag that makes
// it drop new elements. Every operation holds the mutex for its whole run;
// any thread may call any operation.
//
// The front/back naming follows its users: the event queue pushes at the
// front and takes from the back (posting order), the TCP send path appends
// at the back, takes from the front and puts an unsent packet back in front.

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

template <typename T>
class ConcurrentQueue {
 public:
  ConcurrentQueue() = default;
  ConcurrentQueue(const ConcurrentQueue&) = delete;
  ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;
  virtual ~ConcurrentQueue() = default;

  // Inserts at the front unless stopped. True when the queue was empty before
  // the call (also when the value was dropped).
  bool Push(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = items_.empty();
    if (!stopped_) items_.push_front(std::move(value));
    return wasEmpty;
  }

  // Appends the elements at the back in their order, unless stopped.
  template <typename Range>
  void PushBack(Range&& elements) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    for (auto&& element : elements) items_.push_back(std::forward<decltype(element)>(element));
  }

  // Appends one element at the back, unless stopped.
  void PushBackOne(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_) items_.push_back(std::move(value));
  }

  // Takes the front element, or an empty T when there is none.
  T TryPop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return T();
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

  // Takes the back element, or an empty T when there is none.
  T TryPopBack() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return T();
    T value = std::move(items_.back());
    items_.pop_back();
    return value;
  }

  // Takes the back element into `out`; false when the queue is empty. Unlike
  // TryPopBack this tells an empty queue from an empty (null) element.
  bool TryPopBack(T& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return false;
    out = std::move(items_.back());
    items_.pop_back();
    return true;
  }

  // Removes front elements while `pred` holds for them; the first element
  // for which it does not hold stays. Returns the number removed. The
  // removed elements are destroyed outside the lock.
  template <typename Pred>
  size_t DropFrontWhile(Pred pred) {
    std::deque<T> released;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (!items_.empty() && pred(static_cast<const T&>(items_.front()))) {
        released.push_back(std::move(items_.front()));
        items_.pop_front();
      }
    }
    return released.size();
  }

  void Clear() {
    std::deque<T> released;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released.swap(items_);
    }
    // Elements are destroyed outside the lock: an element's destructor may
    // post into this very queue.
  }

  size_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }
  bool Empty() const { return Size() == 0; }

  void SetStopped(bool stopped) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = stopped;
  }
  bool IsStopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<T> items_;
  bool stopped_ = false;
};
