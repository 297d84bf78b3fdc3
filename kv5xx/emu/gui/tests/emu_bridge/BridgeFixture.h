#pragma once
// A running window-mode emulator brain with its storage in a temporary
// folder, the emulator bridge made with it as the GUI controller makes it,
// and logs of what reaches the storage and the brain's queue: every change
// of an emulator record (key, operation description) and the events the
// bridge posts. The test program's ALSA configuration gives the device
// lists. Waits: Drain() returns once the brain thread has run everything
// posted before it; SettleGui() also runs the calls queued back to the GUI
// thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../support/QtApp.h"
#include "../support/QtPrint.h"
#include "AlsaTestConfig.h"
#include "EmuTestSupport.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/FrontPanelEvents.h"
#include "kv5xx/emu/core/RecordUpdate.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "kv5xx/emu/gui/DectClientData.h"
#include "kv5xx/emu/gui/QmlBridge.h"
#include "storage/TypedValue.h"

namespace BridgeTest {

// One storage change of an emulator record.
struct Change {
  std::wstring key;
  std::wstring operation;
  bool operator==(const Change&) const = default;
};

inline void PrintTo(const Change& change, std::ostream* out) {
  *out << "{" << cmn::WideToUtf8(change.key) << ", " << cmn::WideToUtf8(change.operation) << "}";
}

class BridgeTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::seconds kDeadline{20};

  void SetUp() override {
    EnsureQtApplication();
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Gui, app_.WidePath());
    ASSERT_TRUE(brain_->Init().IsOk());
    bridge_ = std::make_unique<Kv5xx::QmlBridge>(*brain_);
    ASSERT_TRUE(brain_->Start().IsOk());
    InBrain([this] {
      brain_->GetStorage()->SubscribeAll([this](const std::vector<Storage::NotifyStruct>& changes) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Storage::NotifyStruct& change : changes) {
          if (change.Key.rfind(L"Emu", 0) != 0) continue;
          changes_.push_back({change.Key, change.OperationInfo ? change.OperationInfo->Operation : L""});
        }
      });
    });
    Watch<Kv5xx::ScreenJoystickActionEvent>();
    Watch<Kv5xx::MenuJoystickActionEvent>();
    Watch<Kv5xx::GainJoystickActionEvent>();
    Watch<Kv5xx::DialerButtonActionEvent>();
    Watch<Kv5xx::DectCtrlActionEvent>();
    Watch<Kv5xx::GainChangeEvent>();
    Watch<Kv5xx::UserAuthorizationDesktopRequestEvent>();
  }

  void TearDown() override {
    // As the GUI controller goes: the brain stops, the bridge dies with the
    // controllers, then the brain is de-initialised.
    brain_->Stop();
    bridge_.reset();
    brain_->Deinit();
    brain_.reset();
  }

  Kv5xx::QmlBridge& Bridge() { return *bridge_; }
  Kv5xx::Ui::Settings& View() { return *bridge_->settings(); }

  void InBrain(const std::function<void()>& fn) { ASSERT_TRUE(brain_->DoVoidFuncSync(fn)); }
  // Everything posted to the brain thread before has run, and so have the
  // events that those functions posted in turn.
  void Drain() {
    InBrain([] {});
    InBrain([] {});
  }
  // ... and the calls that it queued back to the GUI thread.
  void SettleGui() {
    Drain();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // Processes GUI events until `done` holds (or the deadline passes).
  bool WaitGui(const std::function<bool()>& done) { return ProcessEventsUntil(done, kDeadline); }

  // The changes that the bridge made (their descriptions start with its
  // name, or are empty), from the last Clear on.
  std::vector<Change> BridgeChanges() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Change> out;
    for (const Change& change : changes_) {
      if (change.operation.empty() || change.operation.rfind(L"QmlBridge::", 0) == 0) out.push_back(change);
    }
    return out;
  }
  void Clear() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.clear();
    events_.clear();
  }

  // The events of the watched kinds, in arrival order, after a Drain.
  std::vector<std::shared_ptr<const Sync::Event>> Events() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  template <class E>
  std::vector<std::shared_ptr<const E>> EventsOf() {
    std::vector<std::shared_ptr<const E>> out;
    for (const auto& event : Events()) {
      if (auto typed = std::dynamic_pointer_cast<const E>(event)) out.push_back(typed);
    }
    return out;
  }

  template <class T>
  T Stored(const std::wstring& key) {
    T record{};
    InBrain([&] {
      const auto value = Storage::GetValue<T>(brain_->GetStorage(), key);
      ASSERT_TRUE(value);
      record = value->Record();
    });
    return record;
  }
  template <class T>
  void Store(const std::wstring& key, const std::function<void(T&)>& change) {
    InBrain([&] {
      Kv5xx::ModifyRecord<T>(*brain_->GetStorage(), key, Kv5xx::StoreWhen::Always, change, L"Test::Store");
    });
  }

  EmuTest::TempFolder app_;
  std::unique_ptr<Kv5xx::Brain> brain_;
  std::unique_ptr<Kv5xx::QmlBridge> bridge_;

 private:
  template <class E>
  void Watch() {
    brain_->Subscribe(E::kId, [this](const Sync::Event& event) {
      auto copy = std::make_shared<E>(static_cast<const E&>(event));
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(copy);
    });
  }

  std::mutex mutex_;
  std::vector<Change> changes_;
  std::vector<std::shared_ptr<const Sync::Event>> events_;
};

}  // namespace BridgeTest
