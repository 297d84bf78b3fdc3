#pragma once
// The product's name for the views: the QML singleton `Helper` of the module
// vastrel_common.gui. Each call translates anew, so the text follows the
// translator installed at the time. Code outside the views takes the
// untranslated name from vastrel_common/json/ProductName.h.
//
// Thread affinity: GUI thread.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace VastrelCommon {
namespace Ui {

class Helper : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  Helper() = default;

  // "vastrel", translated.
  Q_INVOKABLE QString productName() const;
  // "Vastrel", translated.
  Q_INVOKABLE QString ProductName() const;
  // This program is never the Pellago edition.
  Q_INVOKABLE bool isPellago() const;
};

}  // namespace Ui
}  // namespace VastrelCommon
