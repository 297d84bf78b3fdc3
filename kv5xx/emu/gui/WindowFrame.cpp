#include "kv5xx/emu/gui/WindowFrame.h"

#include <QEvent>
#include <QScreen>
#include <cmath>

namespace Kv5xx::Ui {

WindowFrame::WindowFrame(QObject* parent) : QObject(parent) {}

WindowFrame::~WindowFrame() {
  if (window_) window_->removeEventFilter(this);
}

void WindowFrame::setWindow(QWindow* window) {
  if (window_ == window) return;
  if (window_) {
    window_->removeEventFilter(this);
    disconnect(screenChange_);
  }
  window_ = window;
  if (window_) {
    window_->installEventFilter(this);
    screenChange_ = connect(window_, &QWindow::screenChanged, this, &WindowFrame::followScreen);
  }
  followScreen();
  takeMargins();
  emit windowChanged();
}

int WindowFrame::InwardLength(int logical, qreal scale) {
  if (scale <= 0 || std::abs(scale - 1.0) < 1e-9) return logical;
  // The least native length that reads as `logical`, and the largest
  // logical length that Qt's rounding keeps within it.
  const double leastNative = std::ceil((logical - 0.5) * scale - 1e-9);
  return static_cast<int>(std::ceil((leastNative + 0.5) / scale - 1e-9)) - 1;
}

int WindowFrame::OutwardLength(int logical, qreal scale) {
  if (scale <= 0 || std::abs(scale - 1.0) < 1e-9 || logical <= 0) return logical;
  // The largest native length that reads as `logical`, and the least
  // logical length that Qt's rounding takes at least that far.
  const double mostNative = std::ceil((logical + 0.5) * scale - 1e-9) - 1;
  return static_cast<int>(std::ceil((mostNative - 0.5) / scale - 1e-9));
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      // Qt learns the frame from the window manager's configure notices,
      // which reach the window as moves and resizes; the state and the
      // exposure tell when the window is windowed and mapped again.
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Expose:
      case QEvent::Show:
      case QEvent::WindowStateChange:
        takeMargins();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void WindowFrame::followScreen() {
  disconnect(roomChange_);
  QScreen* screen = window_ ? window_->screen() : nullptr;
  if (screen) roomChange_ = connect(screen, &QScreen::availableGeometryChanged, this, &WindowFrame::takeRoom);
  takeRoom();
}

void WindowFrame::takeMargins() {
  if (!window_ || !window_->isVisible() || window_->windowStates() != Qt::WindowNoState) return;
  const QMargins logical = window_->frameMargins();
  const qreal scale = window_->devicePixelRatio();
  const QMargins margins(OutwardLength(logical.left(), scale), OutwardLength(logical.top(), scale),
                         OutwardLength(logical.right(), scale), OutwardLength(logical.bottom(), scale));
  if (margins == margins_) return;
  margins_ = margins;
  emit marginsChanged();
}

void WindowFrame::takeRoom() {
  QScreen* screen = window_ ? window_->screen() : nullptr;
  QRect room;
  if (screen) {
    const QRect available = screen->availableGeometry();
    const qreal scale = screen->devicePixelRatio();
    room = QRect(available.topLeft(),
                 QSize(InwardLength(available.width(), scale), InwardLength(available.height(), scale)));
  }
  if (room == room_) return;
  room_ = room;
  emit roomChanged();
}

}  // namespace Kv5xx::Ui
