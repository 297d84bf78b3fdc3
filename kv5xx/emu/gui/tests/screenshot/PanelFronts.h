#pragma once
// What devemu's window shows for each panel model, as the screenshot test
// checks it: the counts of the front's parts that a picture shows (black
// screens, keypad keys, board slots) and the window's size, which the test
// reads from the style and the window's own QML (the model's front-area
// size plus the window's footer) rather than keeping a copy of it.

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <optional>

namespace WindowShot {

struct PanelFront {
  const char* model;  // the device type's name, as the records store it
  int screens;        // black screen rectangles
  int keypadKeys;     // keys of the keypad, 0 for a front without one
  int boardSlots;     // slots for plug-in boards, 0 for a front without any
  // DECT controllers on the boards: the KV514's test stores a DECT board
  // (four controllers) in its first slot.
  int dectControllers;
};

// The row of the model, or null for a model the table does not hold.
const PanelFront* FindPanelFront(const QString& model);

// The window of a model: the front on top, the window's footer under it.
struct WindowLayout {
  QSize window;
  int footerHeight = 0;

  // The front's part of a window found at `window`.
  QRect FrontOf(const QRect& window) const { return window.adjusted(0, 0, 0, -footerHeight); }
};

// The window for the model: the style's front-area width and height of the
// model plus the window's footer under the front. A type without an area
// entry takes the KV550 width and the KV514 height, as the window does.
// Empty when a file cannot be read or lacks an entry it needs; `why` says
// which.
std::optional<WindowLayout> WindowLayoutOf(const QString& model, const QString& styleQml, const QString& windowQml,
                                           QString& why);

}  // namespace WindowShot
