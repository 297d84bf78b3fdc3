#pragma once
// A brain for tests, and small synchronisation helpers.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/BaseBrain.h"
#include "core/BaseController.h"
#include "core/WatchDog.h"

namespace TestSupport {

class TestBrain : public Core::BaseBrain {
 public:
  explicit TestBrain(const Core::BaseBrainParams& params = Core::BaseBrainParams()) : BaseBrain(params) {}
  ~TestBrain() override = default;

  using BaseBrain::AddController;
  using BaseBrain::ApplyWatchDogTimeout;
  using BaseBrain::ClearSubscriptions;

  Core::WatchDog* GetWatchDog() const { return watchDog_.get(); }
};

// A one-way gate: Wait blocks until Open.
class Gate {
 public:
  // Notifies under the lock: a waiter may destroy the gate as soon as it
  // sees it open.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    condition_.notify_all();
  }
  bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return condition_.wait_for(lock, timeout, [this] { return open_; });
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool open_ = false;
};

}  // namespace TestSupport
