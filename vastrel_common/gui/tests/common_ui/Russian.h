#pragma once
// The module's Russian catalogue installed for the life of the object, and
// a QString from UTF-8 text for the expectations.
#include <QtCore/QString>

#include "TranslationCatalogue.h"

namespace common_ui_test {

class Russian : public TestSupport::InstalledCatalogue {
 public:
  Russian() : InstalledCatalogue(QStringLiteral(":/vastrel/common/translations/ru_RU.qm")) {}
};

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace common_ui_test
