// The common components in a real QML engine (Qt Quick Test, offscreen), in
// the controls style the emulator uses (Fusion): the tst_*.qml files of this
// folder. Context property "catalogue": installs the module's Russian
// catalogue (and removes it again) and retranslates the engine.
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include "TranslationCatalogue.h"

namespace {

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    catalogue_.setEngine(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("catalogue"), &catalogue_);
  }
  void cleanupTestCase() { catalogue_.remove(); }

 private:
  TestSupport::QmlCatalogue catalogue_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(components_qml, Setup)

#include "components_qml_main.moc"
