#pragma once
// TestSupport::TestPanelBridge: the panel bridge the QML view tests hand to
// the views. It is the real bridge with three things added for the tests:
// the monitoring requests it receives are recorded, each reset of its DECT
// id table is also reported as the signal resetDectCtrIdCalled (so that a
// test sees it in order among the bridge's own signals), and the GUI
// controller's feeding calls (screen regions, clears, key lamps, management)
// are open to QML.
//
// Thread affinity: GUI thread only, as the bridge.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include "kv5xx/emu/gui/QmlKv5xxBridge.h"

namespace TestSupport {

class TestPanelBridge : public Kv5xx::QmlKv5xxBridge {
  Q_OBJECT
 public:
  Q_INVOKABLE int startMonitorDevice(QString dev_id);
  Q_INVOKABLE QStringList monitorRequests() const { return monitorRequests_; }
  Q_INVOKABLE void forgetMonitorRequests() { monitorRequests_.clear(); }

  Q_INVOKABLE void resetDectCtrId();

  // `bytes` as the screen memory bytes (0 to 255) of a region.
  Q_INVOKABLE void sendRegion(QString deviceId, int screenId, int x, int y, int w, int h, QVariantList bytes);
  Q_INVOKABLE void sendClear(QString deviceId, int screenId) { clearScreen(deviceId, screenId); }
  Q_INVOKABLE void sendLed(int index, int red, int green, int blue) { updateButtonLed(index, red, green, blue); }
  Q_INVOKABLE void sendManagement(QString deviceId, bool enabled) { emit managementEnabled(deviceId, enabled); }

 signals:
  void resetDectCtrIdCalled();

 private:
  QStringList monitorRequests_;
};

}  // namespace TestSupport
