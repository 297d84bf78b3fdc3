// The GUI controller on a running window-mode brain, offscreen. Each case
// runs in a child process of its own (a Qt application is made once per
// process), which reports on its standard error: the debug log's lines
// ("LOG ..."), what the case looked at while the window ran, and the result
// of Run.
// Before any Qt header: the message set names a member `slots`, which Qt
// defines as a keyword macro.
#include "vastrel_common/json/FrontMessages.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include <signal.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtQml/QQmlApplicationEngine>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "AlsaTestConfig.h"
#include "EmuTestSupport.h"
#include "OffscreenScreen.h"
#include "ServerPeer.h"
#include "brain/StopSignals.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuRunner.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/RecordUpdate.h"
#include "kv5xx/emu/gui/GuiController.h"
#include "kv5xx/emu/gui/QmlBridge.h"

// The audio devices of the test's own ALSA configuration (a panel switched
// on opens them).
TestSupport::AlsaTestConfig g_alsa;

namespace {

using Kv5xx::GuiController;
using VastrelCommon::Ui::UiLanguage;

void Say(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

int g_failedLoads = 0;

// Mirrors the debug log on standard error and counts the catalogues that
// did not load.
class LogToStderr : public IDebugLogSniffer {
 public:
  void OnLine(const std::wstring& line) override {
    if (line.find(L"Failed to load translation: ") != std::wstring::npos) ++g_failedLoads;
    Say("LOG " + cmn::WideToUtf8(line));
  }
};

// The window's INI settings in `folder`, as the entry point arranges them.
void UseSettingsIn(const std::string& folder) {
  QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Kel"));
  QCoreApplication::setApplicationName(QStringLiteral("Vastrel Emulator"));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder));
}

// What a case changes of the controller the brain makes.
struct ControllerChoice {
  QUrl root = QUrl(QString::fromLatin1(GuiController::kRootUrl));
  GuiController::CatalogueFolders catalogues = GuiController::DefaultCatalogueFolders();
};
ControllerChoice g_choice;

std::unique_ptr<Core::BaseController> MakeController(Kv5xx::Brain& brain, Kv5xx::ControllerId id) {
  return std::make_unique<GuiController>(brain, id, g_choice.root, g_choice.catalogues);
}

std::string Translated(const char* context, const char* text) {
  return QCoreApplication::translate(context, text).toStdString();
}

// A whole window run, as the runner does it, on a brain whose user record
// holds `storedLanguage` (1 Russian). `beforeRun` runs on the main thread
// after the brain has started and everything its start queued; `inLoop`
// runs on the main thread once the event loop runs. Ends the process with 0.
[[noreturn]] void RunWindow(int storedLanguage, const std::function<void(Kv5xx::Brain&, GuiController&)>& beforeRun,
                            const std::function<void(Kv5xx::Brain&, GuiController&)>& inLoop) {
  Core::BlockStopSignals(Kv5xx::kConsoleStopSignals);
  LogToStderr sniffer;
  std::shared_ptr<IDebugLog> log = cmn::SharedInstance<EnvironmentCommon>().Get()->GetDebugLog();
  log->SetSniffer(&sniffer);
  int result = 0;
  {
    EmuTest::TempFolder folder;
    UseSettingsIn(folder.Path());
    Kv5xx::Brain brain(Kv5xx::BrainMode::Gui, cmn::Utf8ToWide(folder.Path()));
    brain.SetGuiControllerFactory(&MakeController);
    if (!brain.Init().IsOk()) std::_Exit(3);
    Kv5xx::ModifyRecord<Kv5xx::EmuUserConfig>(
        *brain.GetStorage(), Kv5xx::EmuUserConfigKey(), Kv5xx::StoreWhen::Always,
        [storedLanguage](Kv5xx::EmuUserConfig& user) { user.Language = storedLanguage; }, L"Test::Language");
    if (!brain.Start().IsOk()) std::_Exit(4);
    // The brain-started handler has queued its updates.
    brain.DoVoidFuncSync([] {});
    brain.DoVoidFuncSync([] {});
    auto* gui = dynamic_cast<GuiController*>(brain.GetGuiController());
    if (!gui) std::_Exit(5);
    if (beforeRun) beforeRun(brain, *gui);
    QMetaObject::invokeMethod(
        &gui->Bridge(),
        [&] {
          inLoop(brain, *gui);
          QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    int argc = 1;
    char name[] = "devemu";
    char* argv[] = {name, nullptr};
    result = gui->Run(argc, argv);
    Say("RUN " + std::to_string(result));
    brain.Stop();
    brain.Deinit();
  }
  log->SetSniffer(nullptr);
  std::fflush(stderr);
  std::_Exit(0);
}

void UseMissingCatalogues() {
  g_choice.catalogues = {QStringLiteral("/missing/a/"), QStringLiteral("/missing/b/"), QStringLiteral("/missing/c/")};
}

void SayEnglish(Kv5xx::Brain&, GuiController&) {
  Say(std::string("EN ") + Translated("Kv5xxEmuApplication", " Emulator") + "|" + std::to_string(g_failedLoads));
}

void SayText(Kv5xx::Brain&, GuiController&) {
  Say(std::string("TEXT ") + Translated("Kv5xxEmuApplication", " Emulator"));
}

class GuiControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The window keeps inside its screen: a screen wide enough for the
    // KV522's front at its size (the offscreen default is 800 x 600).
    EmuGuiTest::UseWideOffscreenScreen();
  }
};

TEST_F(GuiControllerTest, StoredRussianLoadsTheThreeCataloguesAndEnglishRemovesThem) {
  EXPECT_EXIT(RunWindow(
                  1, nullptr,
                  [](Kv5xx::Brain& brain, GuiController& gui) {
                    Say("RU " + Translated("VastrelCommon::Ui::EnumConvert", "None") + "|" +
                        Translated("Kv5xxEmuApplication", " Emulator") + "|" +
                        Translated("DebugLogArea", "Copy all"));
                    // From the brain thread, as a stored language change comes.
                    brain.DoVoidFuncSync([&gui] { gui.ChangeUiLanguage(UiLanguage::en_US); });
                    QCoreApplication::processEvents();
                    Say("EN " + Translated("VastrelCommon::Ui::EnumConvert", "None") + "|" +
                        Translated("Kv5xxEmuApplication", " Emulator") + "|" +
                        Translated("DebugLogArea", "Copy all"));
                  }),
              ::testing::ExitedWithCode(0),
              "RU Нет\\| Эмулятор\\|Копировать всё\n.*EN None\\| Emulator\\|Copy all\n.*RUN 0");
}

TEST_F(GuiControllerTest, EnglishLoadsNothingAndLogsNothing) {
  EXPECT_EXIT((UseMissingCatalogues(), RunWindow(0, nullptr, &SayEnglish)), ::testing::ExitedWithCode(0),
              "EN  Emulator\\|0\n.*RUN 0");
}

TEST_F(GuiControllerTest, MissingCataloguesAreLoggedInTheirOrder) {
  EXPECT_EXIT((UseMissingCatalogues(), RunWindow(1, nullptr, &SayText)), ::testing::ExitedWithCode(0),
              "GuiController: Failed to load translation: /missing/a/ru_RU"
              ".*GuiController: Failed to load translation: /missing/b/ru_RU"
              ".*GuiController: Failed to load translation: /missing/c/ru_RU"
              ".*TEXT  Emulator\n.*RUN 0");
}

TEST_F(GuiControllerTest, UpdatesQueuedBeforeTheLoopRunInOrderAfterIt) {
  EXPECT_EXIT(RunWindow(
                  0,
                  [](Kv5xx::Brain& brain, GuiController& gui) {
                    // Handed over from the brain thread before Run made the
                    // application: a language change, then a look at it.
                    brain.DoVoidFuncSync([&gui] {
                      gui.ChangeUiLanguage(UiLanguage::ru_RU);
                      Kv5xx::DoInGuiThread(&gui.Bridge(), [] {
                        Say("QUEUED " + Translated("Kv5xxEmuApplication", " Emulator"));
                      });
                    });
                    Say("BEFORE RUN");
                  },
                  [](Kv5xx::Brain&, GuiController& gui) {
                    // The brain-started updates ran too: the model is known.
                    Say("MODEL " + std::to_string(static_cast<int>(gui.Bridge().deviceType())));
                  }),
              ::testing::ExitedWithCode(0), "BEFORE RUN\n.*QUEUED  Эмулятор\n.*MODEL 10\n.*RUN 0");
}

// The runner's view: its brain, its factory, its log lines.
[[noreturn]] void RunRunner(Kv5xx::Brain::GuiControllerFactory factory, void (*startup)()) {
  Core::BlockStopSignals(Kv5xx::kConsoleStopSignals);
  LogToStderr sniffer;
  std::shared_ptr<IDebugLog> log = cmn::SharedInstance<EnvironmentCommon>().Get()->GetDebugLog();
  log->SetSniffer(&sniffer);
  int result = 0;
  {
    EmuTest::TempFolder folder;
    UseSettingsIn(folder.Path());
    Kv5xx::RegisterGuiControllerFactory(factory);
    if (startup) qAddPreRoutine(startup);
    int argc = 1;
    char name[] = "devemu";
    char* argv[] = {name, nullptr};
    Kv5xx::EmuRunner runner(log, argc, argv, Kv5xx::BrainMode::Gui, cmn::Utf8ToWide(folder.Path()));
    result = runner.Run();
  }
  log->SetSniffer(nullptr);
  std::fflush(stderr);
  std::_Exit(result);
}

// Made with the application: once the loop runs and the brain's start has
// named the model (or after about ten seconds), says what the window shows,
// then stops the program as a SIGTERM from outside would.
void LookAtTheWindowThenTerminate() {
  auto* poll = new QTimer();
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, tries] {
    QWindow* shown = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows())
      if (window->isVisible()) shown = window;
    if (!shown || (!shown->title().contains(QStringLiteral("KV")) && ++*tries < 200)) return;
    Say("WINDOW " + shown->title().toStdString() + "|" + std::to_string(shown->minimumWidth()) + "x" +
        std::to_string(shown->minimumHeight()));
    poll->stop();
    poll->deleteLater();
    ::kill(::getpid(), SIGTERM);
  });
  poll->start(50);
}

TEST_F(GuiControllerTest, WindowOpensAndSigtermEndsItInOrder) {
  EXPECT_EXIT(RunRunner(&Kv5xx::CreateGuiController, &LookAtTheWindowThenTerminate), ::testing::ExitedWithCode(0),
              "WINDOW Vastrel KV-522  Emulator [^|]+\\|1408x226\n"
              ".*GUI returned  OK.*Stopping Device 5XX emulator.*Deinit Device 5XX emulator");
}

std::unique_ptr<Core::BaseController> MakeUnloadable(Kv5xx::Brain& brain, Kv5xx::ControllerId id) {
  return std::make_unique<GuiController>(brain, id, QUrl(QStringLiteral("qrc:/missing/Root.qml")));
}

TEST_F(GuiControllerTest, UnloadableRootFailsTheRun) {
  EXPECT_EXIT(RunRunner(&MakeUnloadable, nullptr), ::testing::ExitedWithCode(1),
              "GuiController: Failed to load QML engine.*GUI finished with error.*Deinit Device 5XX emulator");
}

// Runs `step` on the main thread every 50 ms until it returns true (or
// about 20 s pass), processing the window's events in between.
bool PollGui(const std::function<bool()>& step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (step()) return true;
    // processEvents returns at once when nothing is queued; the pause
    // keeps the wait a wait of time, not of passes.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return step();
}

QObject* WindowObject(GuiController& gui, const char* name) {
  for (QObject* root : gui.Engine()->rootObjects()) {
    if (QObject* found = root->findChild<QObject*>(QString::fromLatin1(name))) return found;
  }
  return nullptr;
}

// The whole window over a brain whose server A is our server peer: the
// start switch of the footer switches the panel on, the panel logs in, the
// peer's screen reaches the bridge, the settings pages show the stored
// network record; closing the peer's connection clears the KV522's screens.
[[noreturn]] void RunWindowWithServerPeer() {
  Core::BlockStopSignals(Kv5xx::kConsoleStopSignals);
  int result = 0;
  {
    EmuTest::ServerPeer server(EmuTest::ServerPeer::Options{});
    if (!server.Start().IsOk()) std::_Exit(2);
    EmuTest::TempFolder folder;
    UseSettingsIn(folder.Path());
    Kv5xx::Brain brain(Kv5xx::BrainMode::Gui, cmn::Utf8ToWide(folder.Path()));
    brain.SetGuiControllerFactory(&MakeController);
    if (!brain.Init().IsOk()) std::_Exit(3);
    Kv5xx::ModifyRecord<Kv5xx::EmuNetConfig>(
        *brain.GetStorage(), Kv5xx::EmuNetConfigKey(), Kv5xx::StoreWhen::Always,
        [&server](Kv5xx::EmuNetConfig& net) { EmuTest::UseLoopbackServers(net, server.Port()); },
        L"Test::Server");
    if (!brain.Start().IsOk()) std::_Exit(4);
    // The brain-started handler has queued the initial load.
    brain.DoVoidFuncSync([] {});
    brain.DoVoidFuncSync([] {});
    auto* gui = dynamic_cast<GuiController*>(brain.GetGuiController());
    if (!gui) std::_Exit(5);
    QMetaObject::invokeMethod(
        &gui->Bridge(),
        [&] {
          Kv5xx::QmlBridge& bridge = gui->Bridge();
          std::vector<QString> screens;
          int cleared = 0;
          QObject::connect(&bridge, &Kv5xx::QmlKv5xxBridge::screenRegionUpdated, &bridge,
                           [&](QString id, int screen, int, int, int w, int h, QVariantList data) {
                             screens.push_back(QStringLiteral("SCREEN %1|%2|%3x%4|%5")
                                                   .arg(id).arg(screen).arg(w).arg(h).arg(data.size()));
                           });
          QObject::connect(&bridge, &Kv5xx::QmlKv5xxBridge::screenCleared, &bridge, [&] { ++cleared; });
          QObject* portField = WindowObject(*gui, "serverPortAField");
          QObject* start = WindowObject(*gui, "startButton");
          const QString shown = portField ? portField->property("textInObject").toString() : QString();
          Say(std::string("PAGES ") + (portField ? "yes" : "no") + "|" +
              (shown == QString::number(server.Port()) ? "port shown" : "port " + shown.toStdString()));
          if (start) QMetaObject::invokeMethod(start, "pressed");
          Say(std::string("CONNECTED ") + (PollGui([&] { return bridge.connected(); }) ? "yes" : "no"));
          Network::Vastrel::JsonMsgScreen screen;
          screen.screenId = 4;
          screen.width = 3;
          screen.height = 8;
          screen.attachment = {1, 2, 3};
          screen.attSize = 3;
          server.Send(screen);
          PollGui([&] { return !screens.empty(); });
          for (const QString& line : screens) Say(line.toStdString());
          server.CloseConnections();
          PollGui([&] { return cleared >= 7; });
          Say("CLEARED " + std::to_string(cleared));
          QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    int argc = 1;
    char name[] = "devemu";
    char* argv[] = {name, nullptr};
    result = gui->Run(argc, argv);
    Say("RUN " + std::to_string(result));
    brain.Stop();
    brain.Deinit();
  }
  std::fflush(stderr);
  std::_Exit(0);
}

TEST_F(GuiControllerTest, WindowFollowsAServerPeer) {
  EXPECT_EXIT(RunWindowWithServerPeer(), ::testing::ExitedWithCode(0),
              "PAGES yes\\|port shown\n.*CONNECTED yes\n.*SCREEN \\|4\\|3x8\\|3\n.*CLEARED 7\n.*RUN 0");
}

}  // namespace
