#pragma once
// The checks of one screenshot of devemu's window: each looks at the part of
// the screen the window covers and says whether it holds what the model's
// front should show, with a line of text for the test's output.

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace WindowShot {

struct CheckResult {
  bool ok = false;
  QString text;
};

// The window, the box of everything on the screen but its black root, is
// of `wanted` size: whole on the screen, so that the front can be checked.
// On a screen narrower than that the window is as wide as the screen and
// makes room below the front for the front's scroll bar (at most
// kMostScrollBarHeight pixels); on a lower screen it is as high as the
// screen.
CheckResult CheckWindowSize(const QRect& window, const QSize& wanted, const QSize& screen);

// Whether a window of `wanted` size shows only part of its front on a
// screen of `screen` size (the front scrolls sideways).
bool ShowsPartOfTheFront(const QSize& wanted, const QSize& screen);

inline constexpr int kMostScrollBarHeight = 16;

// The window shows more than its background: the commonest colour leaves a
// fair share of the window to others.
CheckResult CheckNotAllBackground(const QImage& image, const QRect& window);

// The counts below are of the parts the front shows; where the window
// shows only part of its front (`partial`), at most `wanted` of them.

// The front, the window's part above its footer, shows `wanted` black
// screens: filled black rectangles at least as large as the smallest panel
// screen.
CheckResult CheckScreens(const QImage& image, const QRect& front, int wanted, bool partial);

// The front shows `wanted` keypad keys.
CheckResult CheckKeypadKeys(const QImage& image, const QRect& front, int wanted, bool partial);

// The front shows `wanted` board slots.
CheckResult CheckBoardSlots(const QImage& image, const QRect& front, int wanted, bool partial);

// The front shows `wanted` DECT controllers on its boards.
CheckResult CheckDectControllers(const QImage& image, const QRect& front, int wanted, bool partial);

}  // namespace WindowShot
