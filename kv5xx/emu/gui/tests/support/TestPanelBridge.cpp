/*
 * Wraps the real bridge's calls so that a test can see them, and turns a list of numbers from QML
 * into the raw bytes its screen update takes.
 */
#include "TestPanelBridge.h"

#include <QtCore/QVariant>
#include <cstdint>
#include <vector>

namespace TestSupport {

int TestPanelBridge::startMonitorDevice(QString dev_id) {
  monitorRequests_.append(dev_id);
  return Kv5xx::QmlKv5xxBridge::startMonitorDevice(dev_id);
}

void TestPanelBridge::resetDectCtrId() {
  emit resetDectCtrIdCalled();
  Kv5xx::QmlKv5xxBridge::resetDectCtrId();
}

void TestPanelBridge::sendRegion(QString deviceId, int screenId, int x, int y, int w, int h, QVariantList bytes) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(bytes.size()));
  // The cast keeps the low eight bits: 255 stays 255, 256 becomes 0.
  for (const QVariant& byte : bytes) raw.push_back(static_cast<uint8_t>(byte.toInt()));
  updateScreenRegion(deviceId, screenId, x, y, w, h, raw.data(), raw.size());
}

}  // namespace TestSupport
