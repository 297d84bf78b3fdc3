/*
 * Keeps a panel screen as an unscaled 32-bit image and shows it enlarged on a Qt Quick item.
 * Regions come in through takeRegion() or drawRegion(), which unpack them into image_; a repaint
 * call then turns image coordinates into item coordinates and schedules an update, and paint()
 * copies the touched part of the image to the item. Writing and repainting are separate steps:
 * takeRegion() does both, while a caller of drawRegion() or setPixel() has to ask for the repaint
 * itself. Item size decides the image size, and the scale affects only drawing.
 */
#include "vastrel_common/gui/ScreenSurface.h"

#include <QtQml/qqmlinfo.h>

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vastrel_common/gui/ScreenRegion.h"

namespace VastrelCommon {
namespace Ui {

namespace {

constexpr int kDefaultWidth = 128;
constexpr int kDefaultHeight = 64;
// A side of the image is bounded, so that a stray size in QML cannot ask
// for gigabytes; a screen scaled up many times stays far below it.
constexpr int kMaxSide = 4096;

// qRgb() keeps just the low eight bits of a component, so 256 would turn into 0; clamped, it
// becomes 255, and -5 becomes 0.
int Channel(int value) { return std::clamp(value, 0, 255); }

}  // namespace

ScreenSurface::ScreenSurface(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // Screen pixels stay sharp: no smoothing when the image is scaled.
  setAntialiasing(false);
  setSmooth(false);
  setOpaquePainting(true);
  // The fill covers whatever paint() leaves undrawn, which is the whole item when the scale draws
  // nothing.
  setFillColor(eraseColor_);
  // The implicit size has to be set before clear(), which takes the image's size from the item's
  // width and height.
  setImplicitSize(kDefaultWidth, kDefaultHeight);
  clear();
}

void ScreenSurface::setScreenScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  emit screenScaleChanged();
  repaintWhole();
}

// Needs no repaint: the image stores finished colours, so the new one shows only in regions
// unpacked from now on.
void ScreenSurface::setDrawColor(const QColor& color) {
  if (color == drawColor_) return;
  drawColor_ = color;
  emit drawColorChanged();
}

void ScreenSurface::setEraseColor(const QColor& color) {
  if (color == eraseColor_) return;
  eraseColor_ = color;
  // Besides the fill, the new colour is used for the clear bits of later regions and for ground
  // gained by a resize.
  setFillColor(color);
  emit eraseColorChanged();
}

// The data is converted before the image is touched, so a refused list leaves no half-written
// region. True means the data was readable; a region wholly outside the image also returns true.
bool ScreenSurface::drawRegion(int x, int y, int w, int h, const QVariant& data) {
  QString reason;
  const std::optional<QByteArray> bytes = ScreenRegionBytes(data, &reason);
  if (!bytes) {
    qmlWarning(this) << "screen region " << x << "," << y << " " << w << "x" << h << " refused: " << reason;
    return false;
  }
  UnpackScreenRegion(image_, x, y, w, h, *bytes, drawColor_.rgb(), eraseColor_.rgb());
  return true;
}

void ScreenSurface::setRegionSource(QObject* source) {
  if (source == regionSource_) return;
  // The old connection must go first, or regions from the former source would still be drawn.
  QObject::disconnect(regionConnection_);
  regionConnection_ = {};
  regionSource_ = source;
  if (source) {
    const QMetaObject* from = source->metaObject();
    // The lookup is by text, so both signatures must match the normalised form Qt stores, without
    // const, references or spaces. A mismatch gives -1 and leaves the surface unconnected, with no
    // warning.
    const int signal = from->indexOfSignal("screenRegionUpdated(QString,int,int,int,int,int,QVariantList)");
    const int slot = metaObject()->indexOfSlot("takeRegion(QString,int,int,int,int,int,QVariantList)");
    if (signal >= 0 && slot >= 0)
      regionConnection_ = QObject::connect(source, from->method(signal), this, metaObject()->method(slot));
  }
  emit regionSourceChanged();
}

// Filters later regions only; pixels of the former screen stay until they are overwritten or
// cleared.
void ScreenSurface::setScreenId(int screenId) {
  if (screenId == screenId_) return;
  screenId_ = screenId;
  emit screenIdChanged();
}

void ScreenSurface::setDeviceId(const QString& deviceId) {
  if (deviceId == deviceId_) return;
  deviceId_ = deviceId;
  emit deviceIdChanged();
}

void ScreenSurface::takeRegion(const QString& device_id, int screen_id, int x, int y, int w, int h,
                               const QVariantList& data) {
  if (screen_id != screenId_ || (!device_id.isEmpty() && device_id != deviceId_)) return;
  if (drawRegion(x, y, w, h, QVariant(data))) repaintRegion(x, y, w, h);
}

void ScreenSurface::setPixel(int x, int y, int r, int g, int b) {
  if (!image_.rect().contains(x, y)) return;
  reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = qRgb(Channel(r), Channel(g), Channel(b));
}

void ScreenSurface::clear() {
  QImage fresh = erasedImage(itemPixels());
  // Compared before the move, and announced after it, so that handlers of imageSizeChanged already
  // read the new image.
  const bool resized = fresh.size() != image_.size();
  image_ = std::move(fresh);
  if (resized) emit imageSizeChanged();
  repaintWhole();
}

// The whole item by its rectangle: an update without one would be narrowed
// to the next update's rectangle if that came before the paint.
void ScreenSurface::repaintWhole() { update(boundingRect().toAlignedRect()); }

void ScreenSurface::repaintRegion(int x, int y, int w, int h) {
  const QRect area = ClipScreenRect(image_.rect(), x, y, w, h);
  if (area.isEmpty() || !scaleDraws()) return;
  // Rounded outwards, so that item pixels partly covered by the region are refreshed too. At scale
  // 1.5 a region at x 3, 10 wide, spans 4.5 to 19.5 and updates columns 4 to 19.
  const QRect target = scaled(area).toAlignedRect() & QRect(QPoint(0, 0), itemPixels());
  if (!target.isEmpty()) update(target);
}

void ScreenSurface::paint(QPainter* painter) {
  if (image_.isNull() || !scaleDraws()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Only the image pixels under the area being painted are drawn.
  QRectF painted(0, 0, width(), height());
  if (painter->hasClipping()) painted &= painter->clipBoundingRect();
  if (painted.isEmpty()) return;
  // Image coordinates, bounded like the image's sides.
  const auto imageEdge = [this](double edge) { return std::clamp(edge / scale_, 0.0, double{kMaxSide}); };
  // Near edges round down and far edges up, so partly exposed image pixels are included. At scale
  // 2 an exposed span from 10 to 21 gives columns 5 to 10, drawn at 10 to 22; drawing whole image
  // pixels keeps the grid the same for partial and full repaints.
  const auto left = static_cast<int>(std::floor(imageEdge(painted.left())));
  const auto top = static_cast<int>(std::floor(imageEdge(painted.top())));
  const auto right = static_cast<int>(std::ceil(imageEdge(painted.right())));
  const auto bottom = static_cast<int>(std::ceil(imageEdge(painted.bottom())));
  const QRect source = ClipScreenRect(image_.rect(), left, top, right - left, bottom - top);
  if (source.isEmpty()) return;
  painter->drawImage(scaled(source), image_, QRectF(source));
}

void ScreenSurface::componentComplete() {
  QQuickPaintedItem::componentComplete();
  updateAvailable(window() != nullptr);
}

void ScreenSurface::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  // Window changes before completion are skipped here, because componentComplete() reads the
  // window itself.
  if (change == ItemSceneChange && isComponentComplete()) updateAvailable(value.window != nullptr);
}

void ScreenSurface::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) resizeImage();
}

// Rounds each side to whole pixels: 127.6 gives 128, 5000 gives 4096, and a negative or non-finite
// length gives 0.
QSize ScreenSurface::itemPixels() const {
  const auto side = [](double length) {
    return std::isfinite(length) ? static_cast<int>(std::clamp(std::round(length), 0.0, double{kMaxSide})) : 0;
  };
  return QSize(side(width()), side(height()));
}

// The image takes the item's new size and keeps the pixels both sizes hold;
// new ground is erased.
void ScreenSurface::resizeImage() {
  const QSize size = itemPixels();
  if (size == image_.size()) return;
  QImage resized = erasedImage(size);
  // A zero side gives a null image with no rows to copy into; what the old image held is then
  // gone, even if the item grows again.
  if (!resized.isNull()) {
    const int rows = std::min(size.height(), image_.height());
    const auto rowBytes = static_cast<size_t>(std::min(size.width(), image_.width())) * sizeof(QRgb);
    // Copied row by row, since images of different widths have different line lengths. Growing
    // from 128 to 200 columns copies 512 bytes a row.
    for (int row = 0; row < rows; ++row) std::memcpy(resized.scanLine(row), image_.constScanLine(row), rowBytes);
  }
  image_ = std::move(resized);
  emit imageSizeChanged();
  repaintWhole();
}

// NaN fails the first test; infinity passes it and is caught by the second.
bool ScreenSurface::scaleDraws() const { return scale_ > 0 && std::isfinite(scale_); }

QRectF ScreenSurface::scaled(const QRect& area) const {
  return QRectF(area.x() * scale_, area.y() * scale_, area.width() * scale_, area.height() * scale_);
}

QImage ScreenSurface::erasedImage(const QSize& size) const {
  // setPixel() and the region unpacking write whole QRgb values into the lines, so the format must
  // stay 32 bits a pixel.
  QImage image(size, QImage::Format_RGB32);
  if (!image.isNull()) image.fill(eraseColor_);
  return image;
}

void ScreenSurface::updateAvailable(bool inWindow) {
  if (inWindow == available_) return;
  available_ = inWindow;
  emit availableChanged();
}

}  // namespace Ui
}  // namespace VastrelCommon
