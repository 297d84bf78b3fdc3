#pragma once
// A region of a panel's screen memory and its unpacking into a pixel image.
//
// The panel sends its monochrome screen as rectangles of memory: the
// rectangle is cut into bands of eight rows, each band one byte a column
// from left to right, bit 0 of a byte the band's top row. Only the low
// eight bits of a value count, so the signed bytes (-128 to 127) the panel
// bridge hands to QML give the same bits as the raw ones.
//
// Thread affinity: none (plain functions on the caller's data).

#include <QtCore/QByteArray>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <optional>

namespace VastrelCommon {
namespace Ui {

// The bytes of a region in whichever form QML or C++ hands them over: a
// QByteArray, a list of numbers (QVariantList, a JavaScript array) or a
// sequence of integers. A null or undefined element stands for a missing
// byte (0). Anything else - a text, a map, an element that is no whole
// number - is refused with the reason in `reason`.
std::optional<QByteArray> ScreenRegionBytes(const QVariant& data, QString* reason);

// Writes the region (`w` columns by `h` rows at `x`, `y`) into `image`: a
// set bit as `lit`, a clear bit or a byte missing from `bytes` as `dark`.
// Pixels outside the image are dropped, never wrapped into another row;
// any coordinates are safe. `image` must be 32 bits a pixel. Returns the
// rectangle of the image written (empty when nothing was).
QRect UnpackScreenRegion(QImage& image, int x, int y, int w, int h, const QByteArray& bytes, QRgb lit, QRgb dark);

// The part of the rectangle `x`, `y`, `w`, `h` that lies inside `bounds`,
// computed without overflow for any coordinates.
QRect ClipScreenRect(const QRect& bounds, int x, int y, int w, int h);

}  // namespace Ui
}  // namespace VastrelCommon
