#pragma once
// The module's Russian catalogue installed for the life of the object, and
// a QString from UTF-8 text for the expectations.
#include <QtCore/QCoreApplication>
#include <QtCore/QString>
#include <QtCore/QTranslator>

namespace common_ui_test {

class Russian {
 public:
  Russian() {
    loaded_ = translator_.load(QStringLiteral(":/vastrel/common/translations/ru_RU.qm")) &&
              QCoreApplication::installTranslator(&translator_);
  }
  ~Russian() { QCoreApplication::removeTranslator(&translator_); }
  Russian(const Russian&) = delete;
  Russian& operator=(const Russian&) = delete;
  bool loaded() const { return loaded_; }

 private:
  QTranslator translator_;
  bool loaded_ = false;
};

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace common_ui_test
