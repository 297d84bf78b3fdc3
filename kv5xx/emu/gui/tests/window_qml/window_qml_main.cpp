// The emulator's window and its components in a real QML engine (Qt Quick
// Test, offscreen): the tst_*.qml files of this folder. The context object
// "QmlKv5xxBridge" is the emulator bridge over a running window-mode brain
// with its storage in a temporary folder, as the GUI controller makes it;
// the window's INI settings live in another temporary folder. `testSupport`
// gives the tests the stored window settings and the gain changes that
// reach the brain.
#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariantMap>
#include <QtGui/QWindow>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickTest/quicktest.h>
#include <memory>
#include <mutex>
#include <vector>

#include "AlsaTestConfig.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "kv5xx/emu/gui/QmlBridge.h"

namespace {

TestSupport::AlsaTestConfig g_alsa;

class TestSupportObject : public QObject {
  Q_OBJECT
 public:
  // Replaces the group "Application_Window" with `values`.
  Q_INVOKABLE void setWindowSettings(const QVariantMap& values) {
    QSettings settings;
    settings.remove(QStringLiteral("Application_Window"));
    settings.beginGroup(QStringLiteral("Application_Window"));
    for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
    settings.endGroup();
    settings.sync();
  }
  Q_INVOKABLE QVariant windowSetting(const QString& key) {
    QSettings settings;
    return settings.value(QStringLiteral("Application_Window/") + key);
  }
  // Asks the window manager itself (wmctrl) to maximise or restore the
  // window, as a double click on its title bar does: the window hears of
  // the new state only from the window manager. False when wmctrl fails.
  Q_INVOKABLE bool askWindowManager(QWindow* window, bool maximised) {
    if (!window) return false;
    const QString id = QStringLiteral("0x") + QString::number(window->winId(), 16);
    const QString action = QLatin1String(maximised ? "add" : "remove") + QStringLiteral(",maximized_vert,maximized_horz");
    return QProcess::execute(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), id,
                                                        QStringLiteral("-b"), action}) == 0;
  }
  // The gain changes posted to the brain: [input, output] each.
  Q_INVOKABLE QVariantList gainChanges() {
    std::lock_guard<std::mutex> lock(mutex);
    return gains;
  }
  Q_INVOKABLE void clearGainChanges() {
    std::lock_guard<std::mutex> lock(mutex);
    gains.clear();
  }

  std::mutex mutex;
  QVariantList gains;
};

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() {
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Kel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vastrel Emulator"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Gui, storageFolder_.path().toStdWString());
    if (!brain_->Init().IsOk()) qFatal("brain init");
    bridge_ = std::make_unique<Kv5xx::QmlBridge>(*brain_);
    if (!brain_->Start().IsOk()) qFatal("brain start");
    brain_->Subscribe(Kv5xx::kEventGainChange, [this](const Sync::Event& event) {
      const auto& gain = static_cast<const Kv5xx::GainChangeEvent&>(event);
      std::lock_guard<std::mutex> lock(support_.mutex);
      support_.gains.push_back(QVariantList{gain.inputGain, gain.outputGain});
    });
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->rootContext()->setContextProperty(QStringLiteral("QmlKv5xxBridge"), bridge_.get());
    engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), &support_);
  }
  void cleanupTestCase() {
    // As the GUI controller goes: the brain stops, the bridge dies with the
    // controllers, then the brain is de-initialised.
    brain_->Stop();
    bridge_.reset();
    brain_->Deinit();
    brain_.reset();
  }

 private:
  QTemporaryDir settingsFolder_;
  QTemporaryDir storageFolder_;
  std::unique_ptr<Kv5xx::Brain> brain_;
  std::unique_ptr<Kv5xx::QmlBridge> bridge_;
  TestSupportObject support_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(emu_gui_window, Setup)

#include "window_qml_main.moc"
