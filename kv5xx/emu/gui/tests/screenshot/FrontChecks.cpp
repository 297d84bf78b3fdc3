#include "FrontChecks.h"

#include <algorithm>

#include "ImageRegions.h"

namespace WindowShot {

namespace {

// The smallest panel screen: a screen canvas at scale 1.
constexpr QSize kLeastScreen(128, 64);
// A window whose commonest colour covers more than this share shows
// nothing but its background: even the plainest window, the KV513 front
// stretched over the fallback size, has its framed cells and the footer's
// controls in 2% of it.
constexpr double kMostBackground = 0.99;

// A keypad key (42 pixels wide, corners of radius 3) shows a line one
// pixel high just inside the top of its frame, lighter than the face below
// it, between the rounded corners: one such line per key.
constexpr int kKeyTopLine = 42 - 2 * (3 - 1);
// The keypads' keys are 30 high and at least one pixel apart: a line less
// than 30 pixels below a key's top line lies on that key.
constexpr int kKeyLeastHeight = 30;

// The drop-down boxes of the board slots, filled lighter than the panel
// (their text leaves a few holes in the fill). Each slot's board-type box
// spans the slot (at least 140 pixels wide) inside its frame; a DECT
// board's controllers each have a model box, narrower and lower.
struct BoxShape {
  int leastWidth, mostWidth, leastHeight, mostHeight;
};
constexpr BoxShape kBoardTypeBox{140 - 2, 1000, 16, 40};
constexpr BoxShape kControllerModelBox{40, 140 - 3, 8, 15};
constexpr double kLeastBoxFill = 0.8;

// The boxes of the shape inside the front: regions of one colour lighter
// than the front's background, mostly filled.
int CountLightBoxes(const QImage& image, const QRect& front, const BoxShape& shape) {
  double share = 0;
  const int background = qGray(MostFrequentColour(image, front, share));
  int found = 0;
  for (const ImageRegion& region :
       FindRegions(image, front, [background](QRgb pixel) { return qGray(pixel) > background; })) {
    const QRect& box = region.bounds;
    if (box.width() < shape.leastWidth || box.width() > shape.mostWidth || box.height() < shape.leastHeight ||
        box.height() > shape.mostHeight)
      continue;
    if (double(region.pixels) >= kLeastBoxFill * box.width() * box.height()) ++found;
  }
  return found;
}

QString SizeText(const QSize& size) { return QString("%1x%2").arg(size.width()).arg(size.height()); }

CheckResult Counted(const char* what, int found, int wanted, bool partial) {
  return {partial ? found <= wanted : found == wanted,
          QString("%1: %2 found, %3%4 wanted").arg(what).arg(found).arg(partial ? "at most " : "").arg(wanted)};
}

}  // namespace

bool ShowsPartOfTheFront(const QSize& wanted, const QSize& screen) { return wanted.width() > screen.width(); }

CheckResult CheckWindowSize(const QRect& window, const QSize& wanted, const QSize& screen) {
  const int width = std::min(wanted.width(), screen.width());
  const int bar = ShowsPartOfTheFront(wanted, screen) ? kMostScrollBarHeight : 0;
  const int leastHeight = std::min(wanted.height(), screen.height());
  const int mostHeight = std::min(wanted.height() + bar, screen.height());
  const bool ok = window.isValid() && window.width() == width && window.height() >= leastHeight &&
                  window.height() <= mostHeight;
  const QString wantedText = leastHeight == mostHeight
                                 ? SizeText(QSize(width, leastHeight))
                                 : QString("%1x%2 to %3").arg(width).arg(leastHeight).arg(mostHeight);
  return {ok, QString("window %1 at %2,%3, %4 wanted (the front %5 on a %6 screen)")
                  .arg(SizeText(window.size()))
                  .arg(window.x())
                  .arg(window.y())
                  .arg(wantedText)
                  .arg(SizeText(wanted))
                  .arg(SizeText(screen))};
}

CheckResult CheckNotAllBackground(const QImage& image, const QRect& window) {
  double share = 0;
  const QRgb colour = MostFrequentColour(image, window, share);
  return {share <= kMostBackground, QString("background #%1 covers %2% of the window")
                                        .arg(colour & 0xFFFFFF, 6, 16, QChar('0'))
                                        .arg(share * 100, 0, 'f', 1)};
}

CheckResult CheckScreens(const QImage& image, const QRect& front, int wanted, bool partial) {
  int found = 0;
  for (const ImageRegion& region : FindRegions(image, front, [](QRgb pixel) { return (pixel & 0xFFFFFF) == 0; })) {
    if (region.IsFilledRect() && region.bounds.width() >= kLeastScreen.width() &&
        region.bounds.height() >= kLeastScreen.height())
      ++found;
  }
  return Counted("black screens", found, wanted, partial);
}

CheckResult CheckKeypadKeys(const QImage& image, const QRect& front, int wanted, bool partial) {
  // The topmost line of each key counts; the rows of its shaded face may
  // show lines of the same length further down.
  QList<QRect> keys;
  for (const QRect& line : HorizontalRuns(image, front, kKeyTopLine)) {
    const QRgb colour = image.pixel(line.topLeft());
    if (line.bottom() + 1 > front.bottom()) continue;
    bool lighter = true;
    for (int x = line.left(); x <= line.right() && lighter; ++x)
      lighter = qGray(colour) > qGray(image.pixel(x, line.bottom() + 1));
    const bool sameKey = std::any_of(keys.begin(), keys.end(), [&line](const QRect& key) {
      return key.left() == line.left() && line.top() - key.top() < kKeyLeastHeight;
    });
    if (lighter && !sameKey) keys.append(line);
  }
  return Counted("keypad keys", int(keys.size()), wanted, partial);
}

CheckResult CheckBoardSlots(const QImage& image, const QRect& front, int wanted, bool partial) {
  return Counted("board slots", CountLightBoxes(image, front, kBoardTypeBox), wanted, partial);
}

CheckResult CheckDectControllers(const QImage& image, const QRect& front, int wanted, bool partial) {
  return Counted("DECT controllers", CountLightBoxes(image, front, kControllerModelBox), wanted, partial);
}

}  // namespace WindowShot
