/*
 * Swaps the application's translator first and retranslates the QML engine afterwards, so bindings
 * re-evaluate against the new state.
 */
#include "TranslationCatalogue.h"

#include <QtCore/QCoreApplication>

namespace TestSupport {

InstalledCatalogue::InstalledCatalogue(const QString& path) {
  loaded_ = translator_.load(path) && QCoreApplication::installTranslator(&translator_);
}

InstalledCatalogue::~InstalledCatalogue() { QCoreApplication::removeTranslator(&translator_); }

bool QmlCatalogue::install(const QString& path) {
  remove();
  installed_.emplace(path);
  if (!installed_->loaded()) {
    // The earlier catalogue is already removed, so a failed load leaves this object with none
    // installed.
    installed_.reset();
    return false;
  }
  retranslate();
  return true;
}

void QmlCatalogue::remove() {
  if (!installed_) return;
  installed_.reset();
  retranslate();
}

void QmlCatalogue::retranslate() {
  if (engine_) engine_->retranslate();
}

}  // namespace TestSupport
