#pragma once
// TestSupport::PanelQmlSetup: the set-up of a Qt Quick Test program over the
// panel views (QUICK_TEST_MAIN_WITH_SETUP): the Fusion controls style the
// emulator uses, the program's QML modules on the import path and the
// context property "panelBridge", a TestPanelBridge with the device id the
// program chooses (none by default). A program that gives its tests more
// context properties derives and adds them in addContextProperties.
//
// Life cycle: made by the test main before the application and the engine,
// lives until the program ends; the bridge lives as long.
//
// Thread affinity: GUI thread only.
#include <QtCore/QObject>
#include <QtCore/QString>

#include "TestPanelBridge.h"

class QQmlContext;
class QQmlEngine;

namespace TestSupport {

class PanelQmlSetup : public QObject {
  Q_OBJECT
 public:
  explicit PanelQmlSetup(const QString& deviceId = {});

  TestPanelBridge& bridge() { return bridge_; }

 public slots:
  void applicationAvailable();
  void qmlEngineAvailable(QQmlEngine* engine);

 protected:
  virtual void addContextProperties(QQmlContext* /*context*/) {}

 private:
  TestPanelBridge bridge_;
};

}  // namespace TestSupport
