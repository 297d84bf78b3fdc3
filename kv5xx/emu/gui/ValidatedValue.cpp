/*
 * Checks a number against an inclusive interval; a repeated failure calls noticeChanged again only
 * when the text, bounds included, differs.
 */
#include "kv5xx/emu/gui/ValidatedValue.h"

namespace Kv5xx::Ui {

void ValidatedValue::Validate(int lo, int hi) {
  valid = lo <= value && value <= hi;
  const QString newNotice =
      valid ? QString() : ValidationNoticeTranslator::tr("Must be in interval between %1 and %2").arg(lo).arg(hi);
  if (newNotice == notice) return;
  notice = newNotice;
  if (noticeChanged) noticeChanged();
}

}  // namespace Kv5xx::Ui
