// The panel views in a real QML engine (Qt Quick Test, offscreen, Fusion
// style): the tst_*.qml files of this folder. Context properties:
// "panelBridge", the panel bridge the views follow, which also records the
// monitoring requests it receives and lets the tests feed it as the GUI
// controller does; "mouseClock", mouse events whose time stamps the test
// chooses.
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>
#include <cstdint>
#include <vector>

#include "kv5xx/emu/gui/QmlKv5xxBridge.h"
#include "vastrel_common/gui/tests/support/MouseClock.h"

namespace {

// The panel bridge with the controller's feeding calls open to QML and the
// monitoring requests counted.
class TestPanelBridge : public Kv5xx::QmlKv5xxBridge {
  Q_OBJECT
 public:
  Q_INVOKABLE int startMonitorDevice(QString dev_id) {
    monitorRequests_.append(dev_id);
    return Kv5xx::QmlKv5xxBridge::startMonitorDevice(dev_id);
  }
  Q_INVOKABLE QStringList monitorRequests() const { return monitorRequests_; }
  Q_INVOKABLE void forgetMonitorRequests() { monitorRequests_.clear(); }

  // `bytes` as the screen memory bytes (0 to 255) of a region.
  Q_INVOKABLE void sendRegion(QString deviceId, int screenId, int x, int y, int w, int h, QVariantList bytes) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(bytes.size()));
    for (const QVariant& byte : bytes) raw.push_back(static_cast<uint8_t>(byte.toInt()));
    updateScreenRegion(deviceId, screenId, x, y, w, h, raw.data(), raw.size());
  }
  Q_INVOKABLE void sendClear(QString deviceId, int screenId) { clearScreen(deviceId, screenId); }
  Q_INVOKABLE void sendLed(int index, int red, int green, int blue) { updateButtonLed(index, red, green, blue); }
  Q_INVOKABLE void sendManagement(QString deviceId, bool enabled) { emit managementEnabled(deviceId, enabled); }

 private:
  QStringList monitorRequests_;
};

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->rootContext()->setContextProperty(QStringLiteral("panelBridge"), &bridge_);
    engine->rootContext()->setContextProperty(QStringLiteral("mouseClock"), &clock_);
  }

 private:
  TestPanelBridge bridge_;
  TestSupport::MouseClock clock_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(panel_views_qml, Setup)

#include "panel_views_qml_main.moc"
