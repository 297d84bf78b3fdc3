/*
 * Supplies two translated names whose source texts differ only in case, so each is translated
 * separately.
 */
#include "vastrel_common/gui/Helper.h"

namespace VastrelCommon {
namespace Ui {

QString Helper::productName() const { return tr("vastrel"); }
QString Helper::ProductName() const { return tr("Vastrel"); }
bool Helper::isPellago() const { return false; }

}  // namespace Ui
}  // namespace VastrelCommon
