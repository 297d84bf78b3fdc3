#pragma once
// A translation catalogue installed in the application for a test, as the
// programs install theirs: `InstalledCatalogue` for the life of an object
// (C++ tests), `QmlCatalogue` as a context property that QML tests install
// and remove by path, retranslating their engine on each change so that
// bound texts follow at once.
//
// Thread affinity: GUI thread only (the application's translators and the
// QML engine belong to it).
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTranslator>
#include <QtQml/QQmlEngine>

#include <optional>

namespace TestSupport {

class InstalledCatalogue {
 public:
  // Loads the catalogue at `path` (a resource path) and installs it.
  explicit InstalledCatalogue(const QString& path);
  ~InstalledCatalogue();
  InstalledCatalogue(const InstalledCatalogue&) = delete;
  InstalledCatalogue& operator=(const InstalledCatalogue&) = delete;

  // Whether the catalogue loaded and is installed.
  bool loaded() const { return loaded_; }

 private:
  QTranslator translator_;
  bool loaded_ = false;
};

class QmlCatalogue : public QObject {
  Q_OBJECT
 public:
  // The engine to retranslate. Qt Quick Test makes an engine per test file,
  // so each new one replaces the last; one gone already is left alone.
  void setEngine(QQmlEngine* engine) { engine_ = engine; }

  // Installs the catalogue at `path` (a resource path) in place of any
  // installed before; false when it does not load.
  Q_INVOKABLE bool install(const QString& path);
  // Removes the installed catalogue, if any.
  Q_INVOKABLE void remove();

 private:
  void retranslate();

  QPointer<QQmlEngine> engine_;
  std::optional<InstalledCatalogue> installed_;
};

}  // namespace TestSupport
