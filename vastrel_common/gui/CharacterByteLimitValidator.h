#pragma once
// A text validator that accepts a text only when every character's code point
// fits into `length` bytes: with the default of 2 it admits the Basic
// Multilingual Plane (up to U+FFFF) and refuses everything above, such as
// emoji. Text fields whose contents must stay within 16-bit characters call
// userValidate on every change and put the previous text back on false.
//
// `length` takes values up to 4 (a larger value is ignored); 0 and below
// admit only U+0000, 3 and 4 admit every code point. The text is encoded as
// UTF-32 and the bytes of each character above `length` must be zero. A
// lone surrogate counts as U+FFFD, also at the end of a text: the encoder
// keeps nothing from one check to the next, so an answer never depends on
// the text checked before. The validator never changes the text it checks.
//
// Thread affinity: GUI thread (one validator per view).

#include <QtCore/QString>
#include <QtCore/QStringEncoder>
#include <QtGui/QValidator>
#include <QtQml/qqmlregistration.h>

namespace VastrelCommon {
namespace Ui {

class CharacterByteLimitValidator : public QValidator {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int length READ length WRITE setLength)

 public:
  explicit CharacterByteLimitValidator(QObject* parent = nullptr);

  // Acceptable when every character fits, else Invalid; never Intermediate.
  State validate(QString& input, int& pos) const override;
  Q_INVOKABLE bool userValidate(QString input) const;

  int length() const { return length_; }
  void setLength(int length);

 private:
  int length_ = 2;
  // Little-endian UTF-32, so that byte i of a character is bits 8i to 8i+7.
  mutable QStringEncoder encoder_;
};

}  // namespace Ui
}  // namespace VastrelCommon
