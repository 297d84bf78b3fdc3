/*
 * Keeps the scheme in force in step with the request and the system. A new request and a palette
 * change, seen through an event filter on the application, both lead to announceIfChanged, which
 * signals only a real difference.
 */
#include "vastrel_common/gui/ColorScheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace VastrelCommon {
namespace Ui {

ColorScheme::ColorScheme(QObject* parent) : QObject(parent), inForce_(systemColorScheme()) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

int ColorScheme::systemColorScheme() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return Light;
  return QGuiApplication::palette().color(QPalette::Active, QPalette::Window).lightness() < 128 ? Dark : Light;
}

int ColorScheme::colorScheme() const { return inForce_; }

void ColorScheme::setColorScheme(int scheme) {
  const int requested = (scheme == Light || scheme == Dark) ? scheme : Unknown;
  const bool requestChanged = requested != requested_;
  requested_ = requested;
  const int before = inForce_;
  announceIfChanged();
  // The property requested shares this signal, so a new request must be announced even when the
  // scheme in force stays: asking for Dark on a dark system emits here, once.
  if (requestChanged && before == inForce_) emit colorSchemeChanged();
}

void ColorScheme::announceIfChanged() {
  const int now = requested_ == Unknown ? systemColorScheme() : requested_;
  if (now == inForce_) return;
  inForce_ = now;
  emit colorSchemeChanged();
}

bool ColorScheme::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
    announceIfChanged();
  return QObject::eventFilter(watched, event);
}

}  // namespace Ui
}  // namespace VastrelCommon
