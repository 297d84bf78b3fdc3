/*
 * Prepares a test program in two steps that Qt Quick Test calls by slot name: the controls style
 * before QML loads, then the import path and bridge for each new engine.
 */
#include "PanelQmlSetup.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>

namespace TestSupport {

PanelQmlSetup::PanelQmlSetup(const QString& deviceId) {
  if (!deviceId.isEmpty()) bridge_.setDeviceId(deviceId);
}

void PanelQmlSetup::applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }

void PanelQmlSetup::qmlEngineAvailable(QQmlEngine* engine) {
  engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine->rootContext()->setContextProperty(QStringLiteral("panelBridge"), &bridge_);
  addContextProperties(engine->rootContext());
}

}  // namespace TestSupport
