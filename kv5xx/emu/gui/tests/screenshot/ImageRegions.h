#pragma once
// Regions of a screenshot: the connected pieces (edge to edge, not corner
// to corner) of one colour among the pixels a test picks, each with its
// bounding box and its pixel count, so that a check can tell a filled
// rectangle from a ring or a line of the same colour; thin lines of one
// colour; the window's box and its commonest colour.

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtGui/QImage>
#include <functional>

namespace WindowShot {

struct ImageRegion {
  QRect bounds;
  qsizetype pixels = 0;
  QRgb colour = 0;

  // Every pixel of the bounding box belongs to the region.
  bool IsFilledRect() const { return pixels == qsizetype(bounds.width()) * bounds.height(); }
};

// The regions of one colour among the pixels inside `area` (clipped to the
// image) for which `picked` is true; the image is in QImage::Format_RGB32.
QList<ImageRegion> FindRegions(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& picked);

// The lines one pixel high and exactly `length` pixels long inside `area`:
// runs of one colour along a row that neither the pixels beside them nor
// any pixel just above or below them continue.
QList<QRect> HorizontalRuns(const QImage& image, const QRect& area, int length);

// The smallest rectangle that holds every pixel unlike the top-left one;
// null when the image is one colour.
QRect ContentBox(const QImage& image);

// The most frequent colour inside `area` and the share of its pixels
// (0 to 1).
QRgb MostFrequentColour(const QImage& image, const QRect& area, double& share);

}  // namespace WindowShot
