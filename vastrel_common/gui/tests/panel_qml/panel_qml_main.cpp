// The panel style and components in a real QML engine (Qt Quick Test,
// offscreen), in the controls style the emulator uses (Fusion): the
// tst_*.qml files of this folder. Context properties:
// "screenshotFolder", the folder the gallery is saved to (made before the
// tests run), and "mouseClock", mouse events whose time stamps the test
// chooses.
#include <QtCore/QDir>
#include <QtGui/QWindow>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>
#include <QtTest/QTest>

#include "../support/MouseClock.h"

namespace {

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QString folder = QStringLiteral(PANEL_SCREENSHOT_FOLDER);
    QDir().mkpath(folder);
    engine->rootContext()->setContextProperty(QStringLiteral("screenshotFolder"), folder);
    engine->rootContext()->setContextProperty(QStringLiteral("mouseClock"), &clock_);
  }

 private:
  TestSupport::MouseClock clock_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(panel_qml, Setup)

#include "panel_qml_main.moc"
