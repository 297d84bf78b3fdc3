#pragma once
// Kv5xx::Ui::WindowFrame (QML: EmuWindowFrame): what a top-level window's own
// properties do not tell QML about its place on the screen.
// - The frame the window manager draws around the window (title bar and
//   borders), as Qt reports it once the window is mapped; zero before that
//   and on a platform without frames. The margins are those of the window
//   in its normal (windowed) state: a maximised, full-screen or minimised
//   window's frame is not taken.
// - The room of its screen: the screen's available area in the window's
//   device-independent pixels, rounded inwards at an interface scale that
//   is not 1, so that a window filling it stays on the screen in native
//   pixels (Qt rounds a logical size to the nearest native pixel, and the
//   screen's logical size is rounded the same way: 1366 pixels at scale 1.5
//   read as 911, and a window 911 wide is 1367 pixels).
// The margins are rounded outwards the same way: a 20-pixel title bar at
// scale 1.75 reads as 11, and a window placed 11 below the screen's top
// edge stands at pixel 19, its title bar one pixel above the screen.
//
// Life cycle: made by QML; follows the window it is given (and that
// window's screen) until it is given another or the window dies.
//
// Thread affinity: the GUI thread.

#include <QMargins>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace Kv5xx::Ui {

class WindowFrame : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(EmuWindowFrame)
  Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(int left READ left NOTIFY marginsChanged)
  Q_PROPERTY(int top READ top NOTIFY marginsChanged)
  Q_PROPERTY(int right READ right NOTIFY marginsChanged)
  Q_PROPERTY(int bottom READ bottom NOTIFY marginsChanged)
  Q_PROPERTY(QRect room READ room NOTIFY roomChanged)

 public:
  explicit WindowFrame(QObject* parent = nullptr);
  ~WindowFrame() override;

  QWindow* window() const { return window_; }
  void setWindow(QWindow* window);
  int left() const { return margins_.left(); }
  int top() const { return margins_.top(); }
  int right() const { return margins_.right(); }
  int bottom() const { return margins_.bottom(); }
  QRect room() const { return room_; }

  // The largest logical length whose native length stays within the native
  // length that `logical` was rounded from at `scale`, whichever that was.
  static int InwardLength(int logical, qreal scale);
  // The least logical length whose native length reaches the largest
  // native length that `logical` was rounded from at `scale`.
  static int OutwardLength(int logical, qreal scale);

 signals:
  void windowChanged();
  void marginsChanged();
  void roomChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followScreen();
  void takeMargins();
  void takeRoom();

  QPointer<QWindow> window_;
  QMargins margins_;
  QRect room_;
  QMetaObject::Connection screenChange_;
  QMetaObject::Connection roomChange_;
};

}  // namespace Kv5xx::Ui
