#pragma once
// Kv5xx::GuiController: the brain's controller of the window (id 1). It owns
// what the window needs: the Qt application, the QML engine, the context
// object "QmlKv5xxBridge" (a Kv5xx::QmlBridge) and the translators of the
// three QML modules' catalogues. Run shows the window on the main thread
// and returns when its event loop ends: the window closed, or SIGINT,
// SIGTERM or SIGHUP arrived (they quit the loop as closing the window does,
// so the brain then stops in order).
//
// Languages: only ru_RU has catalogues, one per module, applied in the
// order common module, emulator module, qt_common_gui; each step removes
// the translator, loads and installs the catalogue (ru_RU) or leaves it
// removed (en_US), has the engine re-translate and the bridge rebuild its
// state texts. A catalogue that cannot be loaded is logged and its module
// shows English.
//
// Updates: the constructor subscribes the device, network, work-state and
// audio records and the screen and lamp events; the brain-started handler
// (OnInit) makes the initial load and subscribes the user record and the
// device, RTP and user-authorization events. The handlers decide on the
// brain thread whether anything is to be shown and never touch the bridge:
// they hand the update (GuiUpdates.h) to the main thread (DoInGuiThread
// with the bridge as target), which runs it there in the order handed, once
// the event loop runs. A record change is shown only when the previous and
// the new record differ; a first audio or user record counts as a change.
//
// Life cycle: made by the brain's Init on the main thread (the factory
// CreateGuiController); OnBrainStarted on the brain thread; Run on the main
// thread after the brain has started; destroyed by the brain's Deinit after
// the brain has stopped. The destructor deletes the translators, the
// engine (with the window), the bridge and the application, in that order; functions queued
// to the bridge that never ran are dropped with it. The key subscriptions
// end when the brain stops.
//
// Thread affinity: construction, Run, ChangeUiLanguage's steps and
// destruction on the main thread; OnBrainStarted and the key and event
// handlers on the brain thread, which uses only the bridge's address (a
// target of queued calls). No lock is taken.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "brain/Controller.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/BrainTypes.h"
#include "vastrel_common/gui/Enums.h"

class IDebugLog;
class QGuiApplication;
class QQmlApplicationEngine;
class QQmlError;
class QTranslator;
namespace Storage {
struct NotifyStruct;
}

namespace Kv5xx {

class QmlBridge;

class GuiController : public Core::Controller<Brain, ControllerId>, public IGuiController {
 public:
  // The window's root component.
  static constexpr const char* kRootUrl = "qrc:/qt/qml/emu/gui/qml/Kv5xxEmuApplication.qml";
  static constexpr const char* kWindowIcon = ":/qt/qml/emu/gui/qml/resources/vastrel-emulator.ico";
  // The modules' catalogue folders, in the order they are applied: common
  // module, emulator module, qt_common_gui.
  using CatalogueFolders = std::array<QString, 3>;
  static CatalogueFolders DefaultCatalogueFolders();

  GuiController(Brain& brain, ControllerId id, QUrl rootUrl = QUrl(QString::fromLatin1(kRootUrl)),
                CatalogueFolders catalogues = DefaultCatalogueFolders());
  ~GuiController() override;

  // Runs the window until its event loop ends; its exit code (0 when the
  // window closed or a stop signal arrived), -1 when the root component
  // could not be created.
  int Run(int& argc, char** argv) override;

  // Applies a language to the three translators in order; from any thread
  // (off the main thread every step is queued there).
  void ChangeUiLanguage(VastrelCommon::Ui::UiLanguage language);
  // Queues the bridge's RTP input stream flag: 0 running, 1 stopped, any
  // other value nothing.
  void SetRtpInputState(int value);

  QmlBridge& Bridge() const { return *bridge_; }
  QQmlApplicationEngine* Engine() const { return engine_.get(); }

  // Event 110002: the initial load of the five records and the
  // subscriptions that need it (brain thread, once).
  void OnBrainStarted() override { OnInit(); }
  void OnInit();

 private:
  enum Catalogue { Common = 0, Emulator = 1, QtCommonGui = 2 };
  void Log(const std::wstring& text) const;
  void ApplyLanguage(VastrelCommon::Ui::UiLanguage language, Catalogue catalogue);
  void LoadTranslation(VastrelCommon::Ui::UiLanguage language, Catalogue catalogue);
  QTranslator* TranslatorOf(Catalogue catalogue) const;
  void OnQmlWarnings(const QList<QQmlError>& warnings);
  // Subscriptions of the constructor: the device, network, work-state and
  // audio records and the screen, DECT lamp and lamp events.
  void SubscribeRecordsAndScreens();
  // Record handlers (brain thread): each decides whether the change is to
  // be shown and hands the update to the main thread.
  void OnConfigChanged(const std::vector<Storage::NotifyStruct>& changes);
  void OnNetConfigChanged(const std::vector<Storage::NotifyStruct>& changes);
  void OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& changes);
  void OnAudioConfigChanged(const std::vector<Storage::NotifyStruct>& changes);
  void OnUserConfigChanged(const std::vector<Storage::NotifyStruct>& changes);
  // Event handlers (brain thread).
  void OnDrawOnKv5xxScreenCmdReceived(const Sync::Event& event);
  void OnDrawOnKv514ScreenCmdReceived(const Sync::Event& event);
  void OnSetLed516NCmdReceived(const Sync::Event& event);
  void OnLedCmdReceived(const Sync::Event& event);
  void OnCaptureDeviceState(const Sync::Event& event);
  void OnPlaybackDeviceState(const Sync::Event& event);
  void OnRtpInputEvent(const Sync::Event& event);
  void OnUserAuthorizationRequest(const Sync::Event& event);
  // Runs `f` on the main thread: at once there, else queued.
  void InGuiThread(std::function<void()> f);

  std::shared_ptr<IDebugLog> log_;
  const std::wstring logPrefix_ = L"GuiController: ";
  const QUrl rootUrl_;
  const CatalogueFolders catalogues_;
  std::unique_ptr<QGuiApplication> application_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  std::unique_ptr<QmlBridge> bridge_;
  std::unique_ptr<QTranslator> emulatorTranslator_;
  std::unique_ptr<QTranslator> commonTranslator_;
  std::unique_ptr<QTranslator> qtCommonGuiTranslator_;
};

// The factory the runner installs in the brain.
std::unique_ptr<Core::BaseController> CreateGuiController(Brain& brain, ControllerId id);

}  // namespace Kv5xx
