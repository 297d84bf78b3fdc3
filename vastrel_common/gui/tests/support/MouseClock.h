#pragma once
// Mouse presses and releases sent to the window as the platform sends them,
// with time stamps on the clock of QTest's own mouse events. QTest moves
// that clock on by a double-click interval after every release and by a
// millisecond per event, so its press and release never make a long press
// or a double click; these do. After each release the clock moves on as
// QTest's does, so that the test's next QTest click stands alone.
//
// Thread affinity: GUI thread only.
#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtGui/QWindow>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

namespace TestSupport {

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
  // Moves the pointer to (x, y) of `item` with the buttons pressed so far.
  Q_INVOKABLE void move(QQuickItem* item, qreal x, qreal y, int afterMs = 1) {
    send(item, x, y, Qt::NoButton, QEvent::MouseMove, afterMs);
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
    if (type != QEvent::MouseMove) buttons_.setFlag(button, type == QEvent::MouseButtonPress);
    QTest::lastMouseTimestamp += qMax(1, afterMs);
    qt_handleMouseEvent(window, local, global, buttons_, button, type, Qt::NoModifier, QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
  }

  Qt::MouseButtons buttons_;
};

}  // namespace TestSupport
