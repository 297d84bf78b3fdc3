// The common components in a real QML engine (Qt Quick Test, offscreen), in
// the controls style the emulator uses (Fusion): the tst_*.qml files of this
// folder. Context property "catalogue": installs the module's Russian
// catalogue (and removes it again) and retranslates the engine.
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTranslator>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

namespace {

class Catalogue : public QObject {
  Q_OBJECT
 public:
  void setEngine(QQmlEngine* engine) { engine_ = engine; }

  // Installs the catalogue at `path` (a resource path); false when it does
  // not load.
  Q_INVOKABLE bool install(const QString& path) {
    remove();
    if (!translator_.load(path)) return false;
    installed_ = QCoreApplication::installTranslator(&translator_);
    if (engine_) engine_->retranslate();
    return installed_;
  }
  Q_INVOKABLE void remove() {
    if (!installed_) return;
    QCoreApplication::removeTranslator(&translator_);
    installed_ = false;
    if (engine_) engine_->retranslate();
  }

 private:
  // Each test file has an engine of its own, gone before the last remove().
  QPointer<QQmlEngine> engine_;
  QTranslator translator_;
  bool installed_ = false;
};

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
  Catalogue catalogue_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(components_qml, Setup)

#include "components_qml_main.moc"
