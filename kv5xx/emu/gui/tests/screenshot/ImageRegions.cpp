/*
 * Measures a screenshot by exact colour: even a slight difference in shade separates two pixels.
 * The functions that take an area clip it to the image first, so an area outside it yields no
 * regions, no runs or a share of 0. They share no state and read pixels through one unchecked
 * accessor, which is why the clipping has to come before the reading.
 */
#include "ImageRegions.h"

#include <QtCore/QHash>
#include <algorithm>
#include <vector>

namespace WindowShot {

namespace {

// Reads the row as 32-bit pixels, so another image depth would give wrong colours. The coordinates
// must lie inside the image.
QRgb PixelAt(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

}  // namespace

QList<ImageRegion> FindRegions(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& picked) {
  QList<ImageRegion> regions;
  const QRect box = area.intersected(image.rect());
  if (box.isEmpty()) return regions;
  const int width = box.width();
  std::vector<char> seen(size_t(width) * size_t(box.height()), 0);
  // Positions count from the box's corner: in a box 5 wide at (10, 20), pixel (12, 21) has index 1
  // * 5 + 2 = 7.
  auto index = [&](int x, int y) { return size_t(y - box.top()) * size_t(width) + size_t(x - box.left()); };
  std::vector<QPoint> stack;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      if (seen[index(x, y)] || !picked(PixelAt(image, x, y))) continue;
      // A flood over the picked pixels from here, with an explicit stack so
      // that a screen-sized region cannot overflow the call stack.
      const QRgb colour = PixelAt(image, x, y);
      ImageRegion region;
      region.colour = colour;
      int left = x, right = x, top = y, bottom = y;
      seen[index(x, y)] = 1;
      stack.push_back(QPoint(x, y));
      while (!stack.empty()) {
        const QPoint at = stack.back();
        stack.pop_back();
        ++region.pixels;
        left = std::min(left, at.x());
        right = std::max(right, at.x());
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.y());
        const QPoint next[] = {at + QPoint(1, 0), at - QPoint(1, 0), at + QPoint(0, 1), at - QPoint(0, 1)};
        for (const QPoint& n : next) {
          if (!box.contains(n) || seen[index(n.x(), n.y())]) continue;
          if (PixelAt(image, n.x(), n.y()) != colour) continue;
          // Marked when pushed, not when popped, so a pixel with several neighbours in the region
          // is stacked and counted once.
          seen[index(n.x(), n.y())] = 1;
          stack.push_back(n);
        }
      }
      // Both corners are inclusive: left 3 and right 5 make a width of 3.
      region.bounds = QRect(QPoint(left, top), QPoint(right, bottom));
      regions.append(region);
    }
  }
  return regions;
}

QList<QRect> HorizontalRuns(const QImage& image, const QRect& area, int length) {
  QList<QRect> runs;
  const QRect box = area.intersected(image.rect());
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right();) {
      const QRgb colour = PixelAt(image, x, y);
      const int start = x;
      bool thin = true;
      for (; x <= box.right() && PixelAt(image, x, y) == colour; ++x) {
        // Looks beyond the area but within the image, so the edge of a taller shape cut by the
        // area is not taken for a thin line. The walk goes on after a hit, so that the next run
        // starts at a new colour.
        if ((y > 0 && PixelAt(image, x, y - 1) == colour) ||
            (y + 1 < image.height() && PixelAt(image, x, y + 1) == colour))
          thin = false;
      }
      if (thin && x - start == length) runs.append(QRect(start, y, length, 1));
    }
  }
  return runs;
}

QRect ContentBox(const QImage& image) {
  if (image.isNull()) return QRect();
  const QRgb background = PixelAt(image, 0, 0);
  // Inverted limits: the first differing pixel sets all four, and right stays -1 if there is none.
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (PixelAt(image, x, y) == background) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QRgb MostFrequentColour(const QImage& image, const QRect& area, double& share) {
  const QRect box = area.intersected(image.rect());
  QHash<QRgb, qsizetype> counts;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) ++counts[PixelAt(image, x, y)];
  QRgb most = 0;
  qsizetype mostCount = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    // Hash order is unspecified, so among equally frequent colours the winner is arbitrary, though
    // the share is the same.
    if (it.value() > mostCount) {
      most = it.key();
      mostCount = it.value();
    }
  }
  const qsizetype all = qsizetype(box.width()) * box.height();
  share = all > 0 ? double(mostCount) / double(all) : 0;
  return most;
}

}  // namespace WindowShot
