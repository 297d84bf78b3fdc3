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
#include "../support/Gate.h"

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

}  // namespace TestSupport
