// The board slots, the DECT controllers and the board-based panel fronts in
// a real QML engine (Qt Quick Test, offscreen, Fusion style): the tst_*.qml
// files of this folder. Context property "panelBridge": the panel bridge the
// views are given, which also reports each reset of its DECT id table as the
// signal resetDectCtrIdCalled, so that a test sees it in order among the
// bridge's own signals.
#include <QtCore/QStringList>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include "kv5xx/emu/gui/QmlKv5xxBridge.h"

namespace {

class TestPanelBridge : public Kv5xx::QmlKv5xxBridge {
  Q_OBJECT
 public:
  Q_INVOKABLE void resetDectCtrId() {
    emit resetDectCtrIdCalled();
    Kv5xx::QmlKv5xxBridge::resetDectCtrId();
  }
  Q_INVOKABLE int startMonitorDevice(QString dev_id) {
    monitorRequests_.append(dev_id);
    return Kv5xx::QmlKv5xxBridge::startMonitorDevice(dev_id);
  }
  Q_INVOKABLE QStringList monitorRequests() const { return monitorRequests_; }
  Q_INVOKABLE void forgetMonitorRequests() { monitorRequests_.clear(); }

 signals:
  void resetDectCtrIdCalled();

 private:
  QStringList monitorRequests_;
};

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    bridge_.setDeviceId(QStringLiteral("panel-14"));
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->rootContext()->setContextProperty(QStringLiteral("panelBridge"), &bridge_);
  }

 private:
  TestPanelBridge bridge_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(board_areas_qml, Setup)

#include "board_areas_qml_main.moc"
