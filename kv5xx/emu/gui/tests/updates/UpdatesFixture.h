#pragma once
// A running window-mode emulator brain with its storage in a temporary
// folder and the GUI controller the brain makes (its bridge lives on the
// test's thread; no window is run). Records are changed on the brain
// thread as the controllers change them; Settle() returns once the brain
// thread has run everything posted before it and the updates it handed to
// this thread have run too.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "../support/QtApp.h"
#include "../support/QtPrint.h"
#include "EmuTestSupport.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/RecordUpdate.h"
#include "kv5xx/emu/gui/GuiController.h"
#include "kv5xx/emu/gui/QmlBridge.h"
#include "storage/TypedValue.h"

namespace UpdatesTest {

class UpdatesTest : public ::testing::Test {
 public:
  static constexpr std::chrono::seconds kDeadline{20};

  void TearDown() override { StopBrain(); }

  // Initialises the brain, lets `beforeStart` change its records (on this
  // thread: the brain does not run yet), starts it and settles.
  void StartBrain(const std::function<void()>& beforeStart = nullptr) {
    EnsureQtApplication();
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Gui, folder_.WidePath());
    brain_->SetGuiControllerFactory(&Kv5xx::CreateGuiController);
    ASSERT_TRUE(brain_->Init().IsOk());
    gui_ = dynamic_cast<Kv5xx::GuiController*>(brain_->GetGuiController());
    ASSERT_TRUE(gui_);
    starting_ = true;
    if (beforeStart) beforeStart();
    starting_ = false;
    ASSERT_TRUE(brain_->Start().IsOk());
    Settle();
  }

  void StopBrain() {
    if (!brain_) return;
    brain_->Stop();
    brain_->Deinit();
    brain_.reset();
    gui_ = nullptr;
  }

  Kv5xx::QmlBridge& Bridge() { return gui_->Bridge(); }
  Kv5xx::Ui::Settings& View() { return *gui_->Bridge().settings(); }

  void InBrain(const std::function<void()>& fn) {
    if (starting_) {
      fn();
      return;
    }
    ASSERT_TRUE(brain_->DoVoidFuncSync(fn));
  }
  void Settle() {
    if (!starting_) {
      InBrain([] {});
      InBrain([] {});
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // Processes this thread's events until `done` holds (or the deadline).
  bool WaitGui(const std::function<bool()>& done) { return ProcessEventsUntil(done, kDeadline); }

  // Stores a changed copy of the record (also when `change` changed
  // nothing), then settles.
  template <class T>
  void Store(const std::wstring& key, const std::function<void(T&)>& change) {
    InBrain([&] {
      Kv5xx::ModifyRecord<T>(*brain_->GetStorage(), key, Kv5xx::StoreWhen::Always, change, L"Test::Store");
    });
    Settle();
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

  EmuTest::TempFolder folder_;
  std::unique_ptr<Kv5xx::Brain> brain_;
  Kv5xx::GuiController* gui_ = nullptr;
  bool starting_ = false;
};

}  // namespace UpdatesTest
