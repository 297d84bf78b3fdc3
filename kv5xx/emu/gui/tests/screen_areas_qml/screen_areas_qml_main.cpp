// The screen-row panel fronts in a real QML engine (Qt Quick Test,
// offscreen, Fusion style): the tst_*.qml files of this folder. Context
// properties: "panelBridge", the panel bridge the areas are given
// (TestPanelBridge: it also records the monitoring requests it receives);
// "fontProbe", which tells whether some installed font draws a character.
#include <QtGui/QFontDatabase>
#include <QtGui/QRawFont>
#include <QtQml/QQmlContext>
#include <QtQuickTest/quicktest.h>

#include "PanelQmlSetup.h"

namespace {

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

class Setup : public TestSupport::PanelQmlSetup {
 public:
  Setup() : PanelQmlSetup(QStringLiteral("panel-7")) {}

 protected:
  void addContextProperties(QQmlContext* context) override {
    context->setContextProperty(QStringLiteral("fontProbe"), &probe_);
  }

 private:
  FontProbe probe_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(screen_areas_qml, Setup)

#include "screen_areas_qml_main.moc"
