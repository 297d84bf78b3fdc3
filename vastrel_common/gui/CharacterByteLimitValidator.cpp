/*
 * Judges a text by encoding it as UTF-32 and testing the high bytes of each character;
 * userValidate wraps validate for callers without a cursor position.
 */
#include "vastrel_common/gui/CharacterByteLimitValidator.h"

#include <QtCore/QByteArray>

#include <algorithm>

namespace VastrelCommon {
namespace Ui {

CharacterByteLimitValidator::CharacterByteLimitValidator(QObject* parent)
    : QValidator(parent), encoder_(QStringConverter::Utf32LE, QStringConverter::Flag::Stateless) {}

QValidator::State CharacterByteLimitValidator::validate(QString& input, int& /*pos*/) const {
  // A character fits when its bytes from position length_ up are all zero.
  const int first = std::max(length_, 0);
  if (first >= 4) return Acceptable;
  const QByteArray units = encoder_.encode(input);
  // With a limit of 2, U+1F600 is encoded as 00 F6 01 00: byte 2 is 1, so the text is Invalid. An
  // empty text is Acceptable.
  for (qsizetype unit = 0; unit + 4 <= units.size(); unit += 4) {
    for (int byte = first; byte < 4; ++byte) {
      if (units[unit + byte] != 0) return Invalid;
    }
  }
  return Acceptable;
}

bool CharacterByteLimitValidator::userValidate(QString input) const {
  int pos = 0;
  return validate(input, pos) == Acceptable;
}

void CharacterByteLimitValidator::setLength(int length) {
  if (length <= 4) length_ = length;
}

}  // namespace Ui
}  // namespace VastrelCommon
