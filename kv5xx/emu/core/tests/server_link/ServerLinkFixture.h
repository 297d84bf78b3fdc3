#pragma once
// A running emulator brain in console mode with its server link, the
// debug log captured and helpers to change its records on the brain
// thread, for the server link tests.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>

#include "EmuTestSupport.h"
#include "LogCapture.h"
#include "TestCertificates.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/ServerMessageController.h"
#include "ssl/OpenSSLSessionImpl.h"
#include "storage/TypedValue.h"

namespace EmuTest {

class ServerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"ServerMessageController", true);
  }
  void TearDown() override {
    StopBrain();
    Network::OpenSSLSessionImpl::SetCertificateFolder(L"");
    Network::OpenSSLSessionImpl::SetClientCaFile(L"");
    Network::OpenSSLSessionImpl::ResetForTesting();
  }

  // Initialises the brain, lets `changeNet` and `changeConfig` shape the
  // network and device records, then starts it switched off. The
  // button-press emulator of console mode switches the panel on at start:
  // that happens with no server configured, and the tests begin switched
  // off and switch on themselves.
  void StartBrain(const std::function<void(Kv5xx::EmuNetConfig&)>& changeNet,
                  const std::function<void(Kv5xx::EmuConfig&)>& changeConfig = nullptr) {
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Console, app_.WidePath());
    ASSERT_TRUE(brain_->Init().IsOk());
    const Kv5xx::EmuNetConfig original = Read<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey());
    Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](Kv5xx::EmuNetConfig& net) {
      net.ServerAIpAddrMain.clear();
      net.ServerBIpAddrMain.clear();
      net.ServerAIpAddrReserve.clear();
      net.ServerBIpAddrReserve.clear();
    });
    if (changeConfig) Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), changeConfig);
    ASSERT_TRUE(brain_->Start().IsOk());
    ASSERT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.Started; }));
    SwitchOn(false);
    Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [&](Kv5xx::EmuNetConfig& net) {
      net = original;
      changeNet(net);
    });
  }
  void StopBrain() {
    if (!brain_) return;
    brain_->Stop();
    brain_->Deinit();
    brain_.reset();
  }

  bool WaitWorkState(const std::function<bool(const Kv5xx::EmuWorkState&)>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
    InBrain([&] {
      if (auto value = Storage::GetValue<T>(brain_->GetStorage(), key)) result = value->Record();
    });
    return result;
  }
  void InBrain(const std::function<void()>& fn) { ASSERT_TRUE(brain_->DoVoidFuncSync(fn)); }

  void SwitchOn(bool on) {
    Change<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey(), [on](Kv5xx::EmuWorkState& s) { s.Started = on; });
  }
  Kv5xx::ServerMessageController* Controller() {
    return brain_->GetController<Kv5xx::ServerMessageController>(
        static_cast<int32_t>(Kv5xx::ControllerId::ServerMessageController));
  }

  TestSupport::LogCapture capture_{TestSupport::LogCapture::Filters::kLift};
  TempFolder app_;
  std::unique_ptr<Kv5xx::Brain> brain_;
};

}  // namespace EmuTest
