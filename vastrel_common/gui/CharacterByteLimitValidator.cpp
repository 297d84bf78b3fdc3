#include "vastrel_common/gui/CharacterByteLimitValidator.h"

#include <QtCore/QList>

namespace VastrelCommon {
namespace Ui {

CharacterByteLimitValidator::CharacterByteLimitValidator(QObject* parent) : QValidator(parent) {}

QValidator::State CharacterByteLimitValidator::validate(QString& input, int& /*pos*/) const {
  if (length_ >= 4) return Acceptable;
  // A code point fits when it is below 256 to the power of length_.
  const char32_t limit = length_ <= 0 ? 1 : char32_t{1} << (8 * length_);
  for (char32_t codePoint : input.toUcs4()) {
    if (codePoint >= limit) return Invalid;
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
