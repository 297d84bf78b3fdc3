#pragma once
// A running emulator brain for the controller tests: the debug log
// captured (every level), the brain's records read and changed on the
// brain thread, the panel switched on and off. Each fixture makes its own
// brain (StartBrain of the derived fixture) and stops it at the end.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BrainRecords.h"
#include "EmuTestSupport.h"
#include "LogCapture.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "storage/TypedValue.h"

namespace EmuTest {

class RunningBrainTest : public ::testing::Test {
 protected:
  void TearDown() override { StopBrain(); }

  void StopBrain() {
    if (!brain_) return;
    brain_->Stop();
    brain_->Deinit();
    brain_.reset();
  }

  bool WaitWorkState(const std::function<bool(const Kv5xx::EmuWorkState&)>& done,
                     std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (done(Read<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey()))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Stores a changed copy of the record under `key` on the brain thread
  // (at once before the brain runs).
  template <class T>
  void Change(const std::wstring& key, const std::function<void(T&)>& change) {
    auto store = [&] {
      auto copy = Storage::CloneValue<T>(Storage::GetValue<T>(brain_->GetStorage(), key));
      ASSERT_TRUE(copy);
      change(copy->Record());
      Storage::StoreValue(brain_->GetStorage(), key, copy, Storage::MakeSystemOperationInfo(L"Test"));
    };
    ASSERT_TRUE(brain_->DoVoidFuncSync(store));
  }
  template <class T>
  T Read(const std::wstring& key) {
    T result;
    EXPECT_TRUE(ReadInBrain(*brain_, key, result));
    return result;
  }
  void InBrain(const std::function<void()>& fn) { ASSERT_TRUE(brain_->DoVoidFuncSync(fn)); }

  void SwitchOn(bool on) {
    Change<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey(), [on](Kv5xx::EmuWorkState& s) { s.Started = on; });
  }

  TestSupport::LogCapture capture_{TestSupport::LogCapture::Filters::kLift};
  TempFolder app_;
  std::unique_ptr<Kv5xx::Brain> brain_;
};

}  // namespace EmuTest
