// The screen-row panel fronts in a real QML engine (Qt Quick Test,
// offscreen, Fusion style): the tst_*.qml files of this folder. Context
// properties: "panelBridge", the panel bridge the areas are given, which
// also records the monitoring requests it receives; "fontProbe", which
// tells whether some installed font draws a character.
#include <QtCore/QStringList>
#include <QtGui/QFontDatabase>
#include <QtGui/QRawFont>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include "kv5xx/emu/gui/QmlKv5xxBridge.h"

namespace {

// The panel bridge with the monitoring requests counted.
class TestPanelBridge : public Kv5xx::QmlKv5xxBridge {
  Q_OBJECT
 public:
  Q_INVOKABLE int startMonitorDevice(QString dev_id) {
    monitorRequests_.append(dev_id);
    return Kv5xx::QmlKv5xxBridge::startMonitorDevice(dev_id);
  }
  Q_INVOKABLE QStringList monitorRequests() const { return monitorRequests_; }
  Q_INVOKABLE void forgetMonitorRequests() { monitorRequests_.clear(); }

 private:
  QStringList monitorRequests_;
};

class FontProbe : public QObject {
  Q_OBJECT
 public:
  // The family of an installed font with a glyph for `codePoint`, or "".
  Q_INVOKABLE QString familyWith(uint codePoint) const {
    for (const QString& family : QFontDatabase::families()) {
      const QRawFont raw = QRawFont::fromFont(QFont(family));
      if (raw.isValid() && raw.supportsCharacter(codePoint)) return family;
    }
    return {};
  }
};

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    bridge_.setDeviceId(QStringLiteral("panel-7"));
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->rootContext()->setContextProperty(QStringLiteral("panelBridge"), &bridge_);
    engine->rootContext()->setContextProperty(QStringLiteral("fontProbe"), &probe_);
  }

 private:
  TestPanelBridge bridge_;
  FontProbe probe_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(screen_areas_qml, Setup)

#include "screen_areas_qml_main.moc"
