// The debug-log viewer in a real QML engine (Qt Quick Test, offscreen, the
// Fusion style the emulator uses) over a fake logger: the tst_*.qml files of
// this folder. The type FakeDebugLogger comes from the import
// "DebugLogTest 1.0"; the context property "catalogue" installs and removes
// a catalogue (the module's Russian one) and retranslates the engine.
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include "FakeDebugLogger.h"
#include "TranslationCatalogue.h"

namespace {

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() {
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    qmlRegisterType<FakeDebugLogger>("DebugLogTest", 1, 0, "FakeDebugLogger");
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    catalogue_.setEngine(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("catalogue"), &catalogue_);
  }
  void cleanupTestCase() { catalogue_.remove(); }

 private:
  TestSupport::QmlCatalogue catalogue_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(debuglog_qml, Setup)

#include "debuglog_qml_main.moc"
