// devemu's window as a user meets it: started in the program's own order
// over records stored beforehand (WindowRun.h), looked at and worked while
// its event loop runs. Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <QtCore/QMetaObject>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <chrono>

#include "AlsaTestConfig.h"
#include "WindowRun.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/gui/QmlBridge.h"
#include "kv5xx/emu/gui/Settings.h"

// The audio devices of the test's own ALSA configuration.
TestSupport::AlsaTestConfig g_alsa;

namespace {

using EmuGuiTest::RunWindowInChild;
using EmuGuiTest::WindowRun;
using namespace std::chrono_literals;
namespace ui = VastrelCommon::Ui;

// The stored device record of a first start, with `model` chosen.
Kv5xx::EmuConfig DeviceOf(Vastrel::Core::DeviceType model) {
  Kv5xx::EmuConfig config = Kv5xx::MakeDefaultEmuConfig();
  config.DeviceType = model;
  return config;
}

std::function<void(WindowRun&)> StoreModel(Vastrel::Core::DeviceType model) {
  return [model](WindowRun& run) { run.Store(Kv5xx::EmuConfigKey(), DeviceOf(model)); };
}

class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void OpensOnTheStoredModel(WindowRun& run) {
  run.Check(run.Bridge().deviceType() == ui::DeviceType::KV530, "the model is KV530");
  run.Check(run.Window()->title().contains(QStringLiteral("KV-530")),
            "the title names the model: " + run.Window()->title().toStdString());
  QObject* loader = run.Find(QStringLiteral("panelLoader"));
  run.Check(loader && loader->property("source").toString().endsWith(QStringLiteral("Kv530Area.qml")),
            "the KV530 front is shown");
}

TEST_F(WindowRunTest, OpensOnTheStoredModel) {
  EXPECT_EXIT(RunWindowInChild(StoreModel(Vastrel::Core::DeviceType::KV530), &OpensOnTheStoredModel),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// At rest, with nothing done by the user, the GUI thread sleeps: no value
// goes round between the window and the brain, and the settings show no
// edit until the user makes one.
void RestsUntilTheUserActs(WindowRun& run) {
  Kv5xx::QmlBridge& bridge = run.Bridge();
  int idChanges = 0;
  QObject::connect(&bridge, &Kv5xx::QmlKv5xxBridge::deviceIdChanged, &bridge, [&] { ++idChanges; });
  run.Spin(2s);
  run.Check(idChanges == 0, "the device id did not change for 2 s (" + std::to_string(idChanges) + " changes)");
  const double cpu = run.CpuShareOver(5s);
  run.Check(cpu < 0.25, "the process used under a quarter of a core over 5 s (" + std::to_string(cpu) + ")");

  QObject* apply = run.Find(QStringLiteral("applyButton"));
  QObject* reset = run.Find(QStringLiteral("resetButton"));
  if (!run.Check(apply && reset, "Apply and Reset exist")) return;
  auto offered = [&] { return apply->property("enabled").toBool() || reset->property("enabled").toBool(); };
  run.Check(!offered(), "Apply and Reset are disabled at rest");
  // An edit of the device name enables both; Reset disables them again.
  QObject* nameField = run.Find(QStringLiteral("deviceNameField"));
  QObject* text = nameField ? nameField->findChild<QObject*>(QStringLiteral("textField")) : nullptr;
  if (!run.Check(text != nullptr, "the device name field exists")) return;
  text->setProperty("text", QStringLiteral("Edited name"));
  run.Check(run.Poll([&] { return apply->property("enabled").toBool(); }), "an edit enables Apply");
  QMetaObject::invokeMethod(reset, "clicked");
  run.Check(run.Poll([&] { return !offered(); }), "Reset disables Apply and Reset");
  run.Spin(1s);
  run.Check(!offered(), "and they stay disabled");
  run.Check(text->property("text").toString() != QStringLiteral("Edited name"), "the field shows the stored name");
}

TEST_F(WindowRunTest, RestsUntilTheUserActs) {
  EXPECT_EXIT(RunWindowInChild(StoreModel(Vastrel::Core::DeviceType::KV522), &RestsUntilTheUserActs),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

}  // namespace
