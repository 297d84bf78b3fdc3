#pragma once
// A brain for tests, and small synchronisation helpers.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "brain/BaseBrain.h"
#include "brain/BaseController.h"
#include "core/TextConv.h"
#include "brain/WatchDog.h"

namespace TestSupport {

// A program folder of its own for a brain whose parameters name none: test
// processes run in parallel and would otherwise share the storage files in
// the folder of the test program. Removed after the brain is gone.
class OwnAppFolder {
 protected:
  Core::BaseBrainParams WithOwnFolder(Core::BaseBrainParams params) {
    if (!params.AppFolder.empty()) return params;
    std::string pattern = testing::TempDir() + "test_brain_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
      folder_ = buffer.data();
      params.AppFolder = cmn::Utf8ToWide(folder_);
    }
    return params;
  }
  ~OwnAppFolder() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

class TestBrain : private OwnAppFolder, public Core::BaseBrain {
 public:
  explicit TestBrain(const Core::BaseBrainParams& params = Core::BaseBrainParams())
      : BaseBrain(WithOwnFolder(params)) {}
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
