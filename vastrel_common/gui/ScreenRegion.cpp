#include "vastrel_common/gui/ScreenRegion.h"

#include <QtQml/QJSValue>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VastrelCommon {
namespace Ui {

namespace {

// The low eight bits of one element, 0 for a missing one (null, undefined),
// nothing for an element that is no whole number.
std::optional<uint8_t> ElementByte(const QVariant& element) {
  switch (element.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      return uint8_t{0};
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::Long:
    case QMetaType::LongLong:
      return static_cast<uint8_t>(element.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      return static_cast<uint8_t>(element.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
      // JavaScript numbers arrive as doubles; a whole one of any size
      // keeps its low eight bits, as a shift in JavaScript would.
      const double value = element.toDouble();
      if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
      double low = std::fmod(value, 256.0);
      if (low < 0) low += 256.0;
      return static_cast<uint8_t>(low);
    }
    default:
      if (element.metaType() == QMetaType::fromType<QJSValue>()) {
        const QJSValue value = element.value<QJSValue>();
        if (value.isUndefined() || value.isNull()) return uint8_t{0};
        if (value.isNumber()) return ElementByte(QVariant(value.toNumber()));
      }
      return std::nullopt;
  }
}

std::optional<QByteArray> ListBytes(const QVariantList& list, QString* reason) {
  QByteArray bytes(list.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < list.size(); ++i) {
    const std::optional<uint8_t> byte = ElementByte(list[i]);
    if (!byte) {
      if (reason) *reason = QStringLiteral("element %1 is no whole number").arg(i);
      return std::nullopt;
    }
    bytes[i] = static_cast<char>(*byte);
  }
  return bytes;
}

}  // namespace

std::optional<QByteArray> ScreenRegionBytes(const QVariant& data, QString* reason) {
  const QMetaType type = data.metaType();
  if (type == QMetaType::fromType<QByteArray>()) return data.toByteArray();
  if (type == QMetaType::fromType<QVariantList>()) {
    return ListBytes(*static_cast<const QVariantList*>(data.constData()), reason);
  }
  if (type == QMetaType::fromType<QJSValue>()) {
    // An array becomes a list, an ArrayBuffer a QByteArray; anything else
    // is refused below.
    const QJSValue value = data.value<QJSValue>();
    if (value.isArray()) return ListBytes(value.toVariant().toList(), reason);
    const QVariant plain = value.toVariant();
    if (plain.metaType() == QMetaType::fromType<QByteArray>()) return plain.toByteArray();
  } else if (type != QMetaType::fromType<QString>() && data.canConvert<QVariantList>()) {
    // Other sequences (QList<int>, std::vector<int>, ...) through their
    // conversion to a list.
    return ListBytes(data.toList(), reason);
  }
  if (reason) {
    *reason = QStringLiteral("the region data is no list of bytes (%1)")
                  .arg(QString::fromLatin1(type.isValid() ? type.name() : "undefined"));
  }
  return std::nullopt;
}

QRect ClipScreenRect(const QRect& bounds, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0 || bounds.isEmpty()) return {};
  const int64_t left = std::max<int64_t>(x, bounds.left());
  const int64_t top = std::max<int64_t>(y, bounds.top());
  const int64_t right = std::min<int64_t>(int64_t{x} + w, int64_t{bounds.left()} + bounds.width());
  const int64_t bottom = std::min<int64_t>(int64_t{y} + h, int64_t{bounds.top()} + bounds.height());
  if (right <= left || bottom <= top) return {};
  return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
               static_cast<int>(bottom - top));
}

QRect UnpackScreenRegion(QImage& image, int x, int y, int w, int h, const QByteArray& bytes, QRgb lit, QRgb dark) {
  if (image.depth() != 32) return {};
  const QRect area = ClipScreenRect(image.rect(), x, y, w, h);
  if (area.isEmpty()) return {};
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  const int64_t count = bytes.size();
  const int64_t width = area.width();
  // The region's own column of the first column written.
  const int64_t firstColumn = int64_t{area.left()} - x;
  for (int row = area.top(); row <= area.bottom(); ++row) {
    const int64_t offset = int64_t{row} - y;
    const int bit = static_cast<int>(offset & 7);
    const int64_t start = (offset >> 3) * w + firstColumn;
    // The columns of this row with a byte; a short list leaves the rest dark.
    const int64_t present = std::clamp<int64_t>(count - start, 0, width);
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(row)) + area.left();
    int64_t column = 0;
    for (; column < present; ++column) line[column] = ((data[start + column] >> bit) & 1) ? lit : dark;
    for (; column < width; ++column) line[column] = dark;
  }
  return area;
}

}  // namespace Ui
}  // namespace VastrelCommon
