#pragma once
// The colour-scheme hint of the views, the QML singleton `ColorScheme` of
// the module vastrel_common.gui: what Qt 6.8's QStyleHints::colorScheme is
// to newer programs. The views set a requested scheme (0 no preference,
// 1 light, 2 dark) and read the scheme in force: the requested one when it
// is light or dark, else the system's, judged by the lightness of the
// application palette's window colour. colorSchemeChanged is emitted when
// the scheme in force changes (also when the system palette changes it).
//
// Thread affinity: GUI thread.

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace VastrelCommon {
namespace Ui {

class ColorScheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
  Q_PROPERTY(int requested READ requested NOTIFY colorSchemeChanged)

 public:
  enum Value { Unknown = 0, Light = 1, Dark = 2 };
  Q_ENUM(Value)

  explicit ColorScheme(QObject* parent = nullptr);

  // The scheme in force: 1 or 2.
  int colorScheme() const;
  int requested() const { return requested_; }
  // A value other than 1 or 2 means no preference.
  void setColorScheme(int scheme);
  // The system's scheme from the application palette.
  static int systemColorScheme();

 signals:
  void colorSchemeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void announceIfChanged();

  int requested_ = Unknown;
  int inForce_ = Light;
};

}  // namespace Ui
}  // namespace VastrelCommon
