// The debug-log viewer in a real QML engine (Qt Quick Test, offscreen, the
// Fusion style the emulator uses) over a fake logger: the tst_*.qml files of
// this folder. The type FakeDebugLogger comes from the import
// "DebugLogTest 1.0"; the context property "catalogue" installs and removes
// the module's Russian catalogue and retranslates the engine.
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTranslator>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include <memory>

#include "FakeDebugLogger.h"

namespace {

class Catalogue : public QObject {
  Q_OBJECT
 public:
  explicit Catalogue(QQmlEngine* engine) : engine_(engine) {}

  // Whether the Russian catalogue loaded and is installed.
  Q_INVOKABLE bool installRussian() {
    if (!translator_.load(QStringLiteral(":/qt_common_gui/translations/ru_RU.qm"))) return false;
    if (!QCoreApplication::installTranslator(&translator_)) return false;
    engine_->retranslate();
    return true;
  }
  Q_INVOKABLE void remove() {
    QCoreApplication::removeTranslator(&translator_);
    if (engine_) engine_->retranslate();
  }

 private:
  // Qt Quick Test makes an engine per test file.
  QPointer<QQmlEngine> engine_;
  QTranslator translator_;
};

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() {
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    qmlRegisterType<FakeDebugLogger>("DebugLogTest", 1, 0, "FakeDebugLogger");
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    catalogue_ = std::make_unique<Catalogue>(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("catalogue"), catalogue_.get());
  }
 private:
  std::unique_ptr<Catalogue> catalogue_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(debuglog_qml, Setup)

#include "debuglog_qml_main.moc"
