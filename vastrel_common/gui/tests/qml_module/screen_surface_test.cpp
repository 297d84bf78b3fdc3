// The native surface of a panel screen: regions of screen memory unpacked
// into its image in every form the bridge and QML hand them over, clipped
// at the image's edges for any coordinates, bad data refused; clears and
// resizes; the image drawn scaled pixel for pixel; only the changed
// rectangle repainted; availability while in a window.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtQml/QJSEngine>
#include <QtQuick/QQuickWindow>

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QmlWindow.h"
#include "vastrel_common/gui/ScreenSurface.h"

namespace {

using VastrelCommon::Ui::ScreenSurface;

const QRgb kLit = qRgb(211, 211, 211);
const QRgb kDark = qRgb(0, 0, 0);

using Pixels = std::set<std::pair<int, int>>;

Pixels Block(int x, int y, int w, int h) {
  Pixels pixels;
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column) pixels.insert({column, row});
  }
  return pixels;
}

Pixels operator+(Pixels a, const Pixels& b) {
  a.insert(b.begin(), b.end());
  return a;
}

Pixels operator-(Pixels a, const Pixels& b) {
  for (const auto& pixel : b) a.erase(pixel);
  return a;
}

// The lit pixels of the image; any pixel neither lit nor dark makes the
// answer wrong by adding (-1, -1).
Pixels LitPixels(const QImage& image) {
  Pixels lit;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (pixel == kLit) {
        lit.insert({x, y});
      } else if (pixel != kDark) {
        lit.insert({-1, -1});
      }
    }
  }
  return lit;
}

std::string Describe(const Pixels& pixels) {
  std::string text;
  for (const auto& [x, y] : pixels) text += std::to_string(x) + "," + std::to_string(y) + " ";
  return text;
}

QVariant Ints(std::initializer_list<int> values) {
  QVariantList list;
  for (int value : values) list.append(value);
  return list;
}

QVariant Repeated(int count, int value) { return QVariantList(count, value); }

QJSEngine& Js() {
  static QJSEngine engine;
  return engine;
}

// A JavaScript value as QML passes it to a `var` parameter.
QVariant Script(const char* source) { return QVariant::fromValue(Js().evaluate(QString::fromLatin1(source))); }

struct RegionCase {
  const char* name;
  Pixels before;  // lit before the region comes
  int x, y, w, h;
  QVariant data;
  bool taken;
  Pixels lit;  // after it
};

TEST(ScreenSurface, UnpacksRegionsIntoItsImage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const RegionCase cases[] = {
      {"bit 0 the band's top row, bit 7 its bottom", {}, 0, 0, 2, 8, Ints({1, 128}), true, {{0, 0}, {1, 7}}},
      {"the rest of the rectangle is darkened", Block(0, 0, 8, 8), 0, 0, 2, 8, Ints({1, 128}), true,
       Block(2, 0, 6, 8) + Pixels{{0, 0}, {1, 7}}},
      {"band 1 starts at position w", {}, 0, 0, 3, 16, Ints({0, 0, 0, 1, 0, 0x80}), true, {{0, 8}, {2, 15}}},
      {"a partial last band uses its low bits", {}, 0, 0, 1, 10, Ints({0, 0xFF}), true, {{0, 8}, {0, 9}}},
      {"-128 lights row 7 only", {}, 5, 0, 1, 8, Ints({-128}), true, {{5, 7}}},
      {"only the low eight bits count", {}, 0, 0, 2, 1, Ints({0x101, -1}), true, {{0, 0}, {1, 0}}},
      {"a short list leaves the rest dark", Block(0, 0, 8, 8), 0, 0, 2, 8, Ints({0xFF}), true,
       Block(0, 0, 8, 8) - Block(1, 0, 1, 8)},
      {"a QByteArray", {}, 0, 0, 2, 8, QByteArray("\x01\x80", 2), true, {{0, 0}, {1, 7}}},
      {"a JavaScript array", {}, 0, 0, 2, 8, Script("[1, -128]"), true, {{0, 0}, {1, 7}}},
      {"JavaScript whole numbers of any size", {}, 0, 0, 2, 1, Script("[257, -255]"), true, {{0, 0}, {1, 0}}},
      {"null and undefined are missing bytes", Block(0, 0, 3, 1), 0, 0, 3, 8, Script("[null, undefined, 128]"),
       true, {{2, 7}}},
      {"a JavaScript ArrayBuffer", {}, 0, 0, 2, 8, Script("new Uint8Array([1, 128]).buffer"), true, {{0, 0}, {1, 7}}},
      {"doubles from C++", {}, 0, 0, 2, 8, QVariantList{1.0, 128.0}, true, {{0, 0}, {1, 7}}},
      {"beyond the right edge", {}, 250, 0, 8, 8, Repeated(8, 1), true, {}},
      {"across the right edge", {}, 124, 0, 8, 8, Repeated(8, 1), true, Block(124, 0, 4, 1)},
      {"left of the image", {}, -2, 1, 4, 8, Repeated(4, 1), true, {{0, 1}, {1, 1}}},
      {"below the image", {}, 0, 62, 1, 16, Ints({3, 255}), true, {{0, 62}, {0, 63}}},
      {"far left, as wide as can be", {}, INT_MIN, 0, INT_MAX, 8, Repeated(8, 255), true, {}},
      {"the widest region over the image", {}, -5, 0, INT_MAX, 8, Repeated(10, 255), true, Block(0, 0, 5, 8)},
      {"far below", {}, 0, INT_MAX - 3, 1, 8, Repeated(1, 255), true, {}},
      {"no columns", {}, 0, 0, 0, 8, Ints({255}), true, {}},
      {"negative rows", {}, 0, 0, 1, -8, Ints({255}), true, {}},
      {"a text is refused", Block(0, 0, 8, 8), 0, 0, 2, 8, QVariant(QStringLiteral("1,128")), false, Block(0, 0, 8, 8)},
      {"a map is refused", Block(0, 0, 8, 8), 0, 0, 2, 8, QVariantMap{{"0", 1}}, false, Block(0, 0, 8, 8)},
      {"a text element is refused", Block(0, 0, 8, 8), 0, 0, 2, 8, QVariantList{1, QStringLiteral("x")}, false,
       Block(0, 0, 8, 8)},
      {"a fraction is refused", Block(0, 0, 8, 8), 0, 0, 2, 8, QVariantList{1, 1.5}, false, Block(0, 0, 8, 8)},
      {"NaN is refused", Block(0, 0, 8, 8), 0, 0, 2, 8, QVariantList{nan, 1}, false, Block(0, 0, 8, 8)},
      {"a JavaScript object is refused", Block(0, 0, 8, 8), 0, 0, 2, 8, Script("({ length: 2 })"), false,
       Block(0, 0, 8, 8)},
      {"undefined data is refused", Block(0, 0, 8, 8), 0, 0, 2, 8, QVariant(), false, Block(0, 0, 8, 8)},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenSurface surface;
    ASSERT_EQ(surface.imageSize(), QSize(128, 64));
    ASSERT_EQ(LitPixels(surface.image()), Pixels{});
    for (const auto& [x, y] : c.before) surface.setPixel(x, y, 211, 211, 211);
    EXPECT_EQ(surface.drawRegion(c.x, c.y, c.w, c.h, c.data), c.taken);
    const Pixels lit = LitPixels(surface.image());
    EXPECT_EQ(lit, c.lit) << "lit: " << Describe(lit) << "\nexpected: " << Describe(c.lit);
  }
}

TEST(ScreenSurface, PixelsOutsideTheImageAreDropped) {
  ScreenSurface surface;
  for (const auto& [x, y] : Pixels{{-1, 0}, {128, 0}, {0, -1}, {0, 64}, {INT_MIN, INT_MAX}}) {
    surface.setPixel(x, y, 211, 211, 211);
  }
  surface.setPixel(127, 63, 211, 211, 211);
  EXPECT_EQ(LitPixels(surface.image()), (Pixels{{127, 63}}));
  // Components beyond a byte are held to it.
  surface.setPixel(0, 0, 300, -4, 255);
  EXPECT_EQ(surface.image().pixel(0, 0), qRgb(255, 0, 255));
}

// A clear makes a new image of the item's size in the erase colour; a
// resize keeps what both sizes hold.
TEST(ScreenSurface, ClearsAndFollowsTheItemsSize) {
  ScreenSurface surface;
  surface.drawRegion(0, 0, 128, 64, Repeated(128 * 8, 255));
  ASSERT_EQ(LitPixels(surface.image()), Block(0, 0, 128, 64));

  surface.setSize(QSizeF(256, 32));
  EXPECT_EQ(surface.imageSize(), QSize(256, 32));
  EXPECT_EQ(LitPixels(surface.image()), Block(0, 0, 128, 32)) << "kept, and the new columns erased";

  surface.clear();
  EXPECT_EQ(surface.imageSize(), QSize(256, 32));
  EXPECT_EQ(LitPixels(surface.image()), Pixels{});

  surface.setEraseColor(Qt::blue);
  surface.clear();
  EXPECT_EQ(surface.image().pixel(255, 31), qRgb(0, 0, 255));
  surface.drawRegion(0, 0, 1, 8, Ints({0}));
  EXPECT_EQ(surface.image().pixel(0, 0), qRgb(0, 0, 255)) << "a dark pixel in the erase colour";

  // No size, no image: regions are dropped until the item has a size.
  surface.setSize(QSizeF(0, 0));
  EXPECT_TRUE(surface.image().isNull());
  EXPECT_TRUE(surface.drawRegion(0, 0, 1, 8, Ints({255})));
  surface.setSize(QSizeF(1e12, 1e12));
  EXPECT_EQ(surface.imageSize(), QSize(4096, 4096)) << "a side is bounded";
}

struct PaintCase {
  const char* name;
  double scale;
  QRect clip;   // null: no clip
  Pixels lit;   // painted in the draw colour
  Pixels dark;  // painted in the erase colour; every other pixel untouched
};

// The image drawn onto a painter as the scene graph asks for it: scaled,
// nearest pixel, only under the clip.
TEST(ScreenSurface, PaintsTheImageScaledPixelForPixel) {
  const PaintCase cases[] = {
      {"scale 1", 1, {}, {{0, 0}, {1, 7}}, Block(0, 0, 16, 16) - Pixels{{0, 0}, {1, 7}}},
      {"scale 2", 2, {}, Block(0, 0, 2, 2) + Block(2, 14, 2, 2),
       Block(0, 0, 16, 16) - Block(0, 0, 2, 2) - Block(2, 14, 2, 2)},
      {"scale 2 under a clip", 2, QRect(1, 1, 3, 3), Block(1, 1, 1, 1), Block(1, 1, 3, 3) - Block(1, 1, 1, 1)},
      {"scale 0 draws nothing", 0, {}, {}, {}},
  };
  const QRgb untouched = qRgb(255, 0, 0);
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenSurface surface;
    surface.setSize(QSizeF(16, 16));
    surface.setScreenScale(c.scale);
    ASSERT_TRUE(surface.drawRegion(0, 0, 2, 8, Ints({1, 128})));
    QImage target(16, 16, QImage::Format_RGB32);
    target.fill(untouched);
    {
      QPainter painter(&target);
      if (!c.clip.isNull()) painter.setClipRect(c.clip);
      surface.paint(&painter);
    }
    Pixels lit, dark;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QRgb pixel = target.pixel(x, y);
        if (pixel == kLit) lit.insert({x, y});
        if (pixel == kDark) dark.insert({x, y});
      }
    }
    EXPECT_EQ(lit, c.lit) << Describe(lit);
    EXPECT_EQ(dark, c.dark) << Describe(dark);
  }
}

// A surface made in QML in a shown window, counting its availability
// changes in the window's `availableChanges`.
class SurfaceWindow : public QmlWindow {
 public:
  SurfaceWindow()
      : QmlWindow(R"(
property int availableChanges: 0
ScreenSurface {
    objectName: "surface"
    x: 10; y: 10; width: 256; height: 64
    screenScale: 2
    onAvailableChanged: ++availableChanges
})") {}
  ScreenSurface* surface() const { return qobject_cast<ScreenSurface*>(find("surface")); }
};

TEST(ScreenSurface, AvailableWhileInAWindow) {
  SurfaceWindow view;
  ScreenSurface* surface = view.surface();
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(surface->available());
  EXPECT_EQ(view.window()->property("availableChanges").toInt(), 1) << "the handler saw the first change";
  surface->setParentItem(nullptr);
  EXPECT_FALSE(surface->available());
  EXPECT_EQ(view.window()->property("availableChanges").toInt(), 2);
  surface->setParentItem(view.window()->contentItem());
  EXPECT_TRUE(surface->available());
}

// The window shows the region scaled, and a repaint of a region changes
// only its scaled rectangle: a pixel written without a repaint stays unseen.
TEST(ScreenSurface, RepaintsOnlyTheScaledRectangle) {
  SurfaceWindow view;
  ScreenSurface* surface = view.surface();
  ASSERT_NE(surface, nullptr);
  QImage frame = view.window()->grabWindow();
  ASSERT_EQ(frame.pixel(10, 10), kDark);

  surface->drawRegion(0, 0, 2, 8, Ints({1, 128}));
  surface->setPixel(20, 20, 211, 211, 211);  // no repaint asked for
  surface->repaintRegion(0, 0, 2, 8);
  frame = view.window()->grabWindow();
  EXPECT_EQ(frame.pixel(10, 10), kLit);
  EXPECT_EQ(frame.pixel(11, 11), kLit);
  EXPECT_EQ(frame.pixel(12, 24), kLit) << "(1, 7) at scale 2";
  EXPECT_EQ(frame.pixel(12, 10), kDark);
  EXPECT_EQ(frame.pixel(10 + 40, 10 + 40), kDark) << "outside the repainted rectangle";

  surface->repaintWhole();
  frame = view.window()->grabWindow();
  EXPECT_EQ(frame.pixel(10 + 40, 10 + 40), kLit);

  // A clear repaints everything, even when a region's repaint follows it
  // before the paint.
  surface->clear();
  surface->drawRegion(100, 0, 1, 8, Ints({1}));
  surface->repaintRegion(100, 0, 1, 8);
  frame = view.window()->grabWindow();
  EXPECT_EQ(frame.pixel(10 + 200, 10), kLit);
  EXPECT_EQ(frame.pixel(10 + 40, 10 + 40), kDark);
  EXPECT_EQ(frame.pixel(10, 10), kDark);
}

}  // namespace
