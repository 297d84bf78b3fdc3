#pragma once
// Kv5xx::Ui::ValidatedValue: one number of the settings that is checked
// against an interval, with the result of its last check and the notice
// that reports a failed one. Kv5xx::Ui::ValidationNoticeTranslator is the
// translation context of that notice (the catalogue looks the text up under
// its class name); it has nothing of its own.
//
// Thread affinity: GUI thread only, like the settings that own them.

#include <QObject>
#include <QString>
#include <functional>

namespace Kv5xx::Ui {

class ValidationNoticeTranslator : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
};

struct ValidatedValue {
  int value = 0;
  int lowerBound = 0;
  int upperBound = 0;
  bool valid = false;
  // Empty when the last check passed.
  QString notice;
  ValidationNoticeTranslator translator;
  // Called when `value` changed and when `notice` changed.
  std::function<void()> valueChanged;
  std::function<void()> noticeChanged;

  // Checks `value` against [lo, hi]: sets `valid` and the notice, and calls
  // noticeChanged when the notice text changed.
  void Validate(int lo, int hi);
  // The check against the value's own interval.
  void ValidateOwnBounds() { Validate(lowerBound, upperBound); }
};

}  // namespace Kv5xx::Ui
