#pragma once
// The drawing surface of one panel screen, the QML type `ScreenSurface` of
// the module vastrel_common.gui, used by ScreenCanvas: it holds the screen's
// image, unpacks the regions of screen memory the panel sends into it
// (ScreenRegion.h) and draws it `screenScale` times larger, pixel for pixel
// (no smoothing). Unpacking in native code keeps a burst of full regions
// for every screen of a panel within one frame.
//
// The image has the item's size (128 x 64 unless the user sizes the item);
// it starts filled with `eraseColor`, keeps every region written into it and
// is replaced only by clear(), which makes a new erased image at once, so
// regions that come after a clear and before the next paint are kept. When
// the item is resized the image follows and keeps what it holds. Each write
// marks only its own rectangle, scaled, for repainting.
//
// Given a `regionSource` (the panel bridge), the surface takes that
// object's screenRegionUpdated(device_id, screen_id, x, y, w, h, data)
// itself: a region for `screenId` whose device id is empty or `deviceId` is
// written and repainted. Every screen of a panel hears every region, and a
// script handler would copy each region's list of bytes into a script array
// once per screen before it could even look at the screen id; taken here,
// the list is never copied.
//
// `available` is true while the item is in a window; its changes are
// announced once the item is complete, so that handlers set in QML see the
// first one.
//
// Bad region data (a text, an object, an element that is no whole number)
// is refused with a warning and changes nothing.
//
// Thread affinity: GUI thread.

#include <QtQml/qqmlregistration.h>

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQuick/QQuickPaintedItem>

namespace VastrelCommon {
namespace Ui {

class ScreenSurface : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double screenScale READ screenScale WRITE setScreenScale NOTIFY screenScaleChanged)
  Q_PROPERTY(QColor drawColor READ drawColor WRITE setDrawColor NOTIFY drawColorChanged)
  Q_PROPERTY(QColor eraseColor READ eraseColor WRITE setEraseColor NOTIFY eraseColorChanged)
  Q_PROPERTY(bool available READ available NOTIFY availableChanged)
  Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageSizeChanged)
  Q_PROPERTY(QObject* regionSource READ regionSource WRITE setRegionSource NOTIFY regionSourceChanged)
  Q_PROPERTY(int screenId READ screenId WRITE setScreenId NOTIFY screenIdChanged)
  Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)

 public:
  explicit ScreenSurface(QQuickItem* parent = nullptr);

  double screenScale() const { return scale_; }
  // A scale that is not positive and finite draws nothing.
  void setScreenScale(double scale);
  QColor drawColor() const { return drawColor_; }
  void setDrawColor(const QColor& color);
  QColor eraseColor() const { return eraseColor_; }
  // Takes effect at the next clear: the image keeps what it shows.
  void setEraseColor(const QColor& color);
  bool available() const { return available_; }
  QSize imageSize() const { return image_.size(); }
  QObject* regionSource() const { return regionSource_; }
  // An object without the region signal is kept but draws nothing.
  void setRegionSource(QObject* source);
  int screenId() const { return screenId_; }
  void setScreenId(int screenId);
  QString deviceId() const { return deviceId_; }
  void setDeviceId(const QString& deviceId);
  // The screen as it is stored (unscaled), 32 bits a pixel.
  const QImage& image() const { return image_; }

  // Writes a region of screen memory into the image (ScreenRegion.h) and
  // returns whether the data was taken; it does not repaint.
  Q_INVOKABLE bool drawRegion(int x, int y, int w, int h, const QVariant& data);
  // One pixel in the colour given by its components (0 to 255); a pixel
  // outside the image is dropped.
  Q_INVOKABLE void setPixel(int x, int y, int r, int g, int b);
  // A new image of the item's size in `eraseColor`, repainted whole.
  Q_INVOKABLE void clear();
  Q_INVOKABLE void repaintWhole();
  // Repaints the rectangle (image coordinates) where it lies in the image.
  Q_INVOKABLE void repaintRegion(int x, int y, int w, int h);

  void paint(QPainter* painter) override;

 signals:
  void screenScaleChanged();
  void drawColorChanged();
  void eraseColorChanged();
  void availableChanged();
  void imageSizeChanged();
  void regionSourceChanged();
  void screenIdChanged();
  void deviceIdChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private slots:
  // The region source's screenRegionUpdated.
  void takeRegion(const QString& device_id, int screen_id, int x, int y, int w, int h, const QVariantList& data);

 private:
  QSize itemPixels() const;
  // A scale that is positive and finite; any other draws nothing.
  bool scaleDraws() const;
  // Where the image pixels `area` lie on the item, at the scale.
  QRectF scaled(const QRect& area) const;
  // An image of `size` in the erase colour (null for an empty size).
  QImage erasedImage(const QSize& size) const;
  void resizeImage();
  void updateAvailable(bool inWindow);

  QImage image_;
  double scale_ = 1.0;
  QColor drawColor_ = QColor(211, 211, 211);
  QColor eraseColor_ = Qt::black;
  bool available_ = false;
  QPointer<QObject> regionSource_;
  QMetaObject::Connection regionConnection_;
  int screenId_ = 0;
  QString deviceId_;
};

}  // namespace Ui
}  // namespace VastrelCommon
