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

namespace {

// Mouse presses and releases sent to the window as the platform sends them,
// with time stamps on the clock of QTest's own mouse events. QTest moves
// that clock on by a double-click interval after every release and by a
// millisecond per event, so its press and release never make a long press
// or a double click; these do. After each release the clock moves on as
// QTest's does, so that the test's next QTest click stands alone.
class MouseClock : public QObject {
  Q_OBJECT
 public:
  // Presses `button` at (x, y) of `item`, `afterMs` after the last event.
  Q_INVOKABLE void press(QQuickItem* item, qreal x, qreal y, int button, int afterMs = 1) {
    send(item, x, y, Qt::MouseButton(button), QEvent::MouseButtonPress, afterMs);
  }
  // Releases `button` at (x, y) of `item`, `afterMs` after the last event.
  Q_INVOKABLE void release(QQuickItem* item, qreal x, qreal y, int button, int afterMs = 1) {
    send(item, x, y, Qt::MouseButton(button), QEvent::MouseButtonRelease, afterMs);
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
  }
  // Two short taps 50 ms apart at (x, y): a double click to the platform.
  Q_INVOKABLE void doubleTap(QQuickItem* item, qreal x, qreal y, int button) {
    send(item, x, y, Qt::MouseButton(button), QEvent::MouseButtonPress, 1);
    send(item, x, y, Qt::MouseButton(button), QEvent::MouseButtonRelease, 20);
    send(item, x, y, Qt::MouseButton(button), QEvent::MouseButtonPress, 50);
    release(item, x, y, button, 20);
  }

 private:
  void send(QQuickItem* item, qreal x, qreal y, Qt::MouseButton button, QEvent::Type type, int afterMs) {
    if (!item || !item->window()) return;
    QWindow* window = item->window();
    const QPointF local = item->mapToScene(QPointF(x, y));
    const QPointF global = window->mapToGlobal(local.toPoint());
    buttons_.setFlag(button, type == QEvent::MouseButtonPress);
    QTest::lastMouseTimestamp += qMax(1, afterMs);
    qt_handleMouseEvent(window, local, global, buttons_, button, type, Qt::NoModifier, QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
  }

  Qt::MouseButtons buttons_;
};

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
  MouseClock clock_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(panel_qml, Setup)

#include "panel_qml_main.moc"
