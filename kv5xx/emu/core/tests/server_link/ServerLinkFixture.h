#pragma once
// A running emulator brain in console mode with its server link, for the
// server link tests.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>

#include "RunningBrain.h"
#include "TestCertificates.h"
#include "diag/RefusalPace.h"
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

class ServerLinkTest : public RunningBrainTest {
 protected:
  void SetUp() override {
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"ServerMessageController", true);
    // Lines that repeat with every attempt are paced per server and reason
    // for the whole process: each test starts afresh.
    diag::ResetRefusalPace();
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
    Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(), ClearServers);
    if (changeConfig) Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), changeConfig);
    ASSERT_TRUE(brain_->Start().IsOk());
    ASSERT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.Started; }));
    SwitchOn(false);
    Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [&](Kv5xx::EmuNetConfig& net) {
      net = original;
      changeNet(net);
    });
  }

  Kv5xx::ServerMessageController* Controller() {
    return brain_->GetController<Kv5xx::ServerMessageController>(
        static_cast<int32_t>(Kv5xx::ControllerId::ServerMessageController));
  }
};

}  // namespace EmuTest
