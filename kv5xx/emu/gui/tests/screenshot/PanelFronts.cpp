#include "PanelFronts.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

namespace WindowShot {

namespace {

// The fronts as their areas are laid out. KV511 stands for both models of
// the screen-only front, Desktop for every type without a front of its own
// (it shows the KV513's).
constexpr PanelFront kFronts[] = {
    {"KV530", 5, 0, 0, 0},   {"KV550", 10, 0, 0, 0}, {"KV550W", 10, 15, 0, 0}, {"KV542", 10, 16, 0, 0},
    {"KV522", 7, 0, 0, 0},   {"KV534", 14, 0, 0, 0}, {"KV518", 5, 0, 0, 0},    {"KV526", 4, 0, 0, 0},
    {"KV520", 1, 0, 0, 0},   {"KV513", 0, 0, 0, 0},  {"KV513QR", 1, 0, 0, 0},  {"KV512", 0, 0, 0, 0},
    {"Desktop", 0, 0, 0, 0}, {"KV514", 1, 0, 4, 4},  {"KV517", 0, 0, 2, 0},    {"KV511", 1, 0, 0, 0},
};

// The window's rule for a type without an area entry of its own.
constexpr char kFallbackWidthOf[] = "KV550";
constexpr char kFallbackHeightOf[] = "KV514";

bool ReadText(const QString& path, QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  text = QString::fromUtf8(file.readAll());
  return true;
}

// The entries "NAME = number" of the QML enumeration `name`; empty when the
// text has no such enumeration.
QHash<QString, int> EnumEntries(const QString& qml, const QString& name) {
  QHash<QString, int> entries;
  const QRegularExpression block("enum\\s+" + name + "\\s*\\{([^}]*)\\}");
  const QRegularExpressionMatch found = block.match(qml);
  if (!found.hasMatch()) return entries;
  static const QRegularExpression entry("(\\w+)\\s*=\\s*(\\d+)");
  for (auto it = entry.globalMatch(found.captured(1)); it.hasNext();) {
    const QRegularExpressionMatch one = it.next();
    entries.insert(one.captured(1), one.captured(2).toInt());
  }
  return entries;
}

}  // namespace

const PanelFront* FindPanelFront(const QString& model) {
  for (const PanelFront& front : kFronts)
    if (model == QLatin1String(front.model)) return &front;
  return nullptr;
}

std::optional<WindowLayout> WindowLayoutOf(const QString& model, const QString& styleQml, const QString& windowQml,
                                           QString& why) {
  QString style, window;
  if (!ReadText(styleQml, style) || !ReadText(windowQml, window)) {
    why = "cannot read " + styleQml + " or " + windowQml;
    return std::nullopt;
  }
  const QHash<QString, int> widths = EnumEntries(style, "AreaWidth");
  const QHash<QString, int> heights = EnumEntries(style, "AreaHeight");
  static const QRegularExpression footerLine("property\\s+int\\s+footerHeight\\s*:\\s*(\\d+)");
  const QRegularExpressionMatch footer = footerLine.match(window);
  const QString widthOf = widths.contains(model) ? model : QString(kFallbackWidthOf);
  const QString heightOf = heights.contains(model) ? model : QString(kFallbackHeightOf);
  if (!widths.contains(widthOf) || !heights.contains(heightOf) || !footer.hasMatch()) {
    why = "no area size of " + model + " in " + styleQml + " or no footer height in " + windowQml;
    return std::nullopt;
  }
  const int footerHeight = footer.captured(1).toInt();
  return WindowLayout{QSize(widths.value(widthOf), heights.value(heightOf) + footerHeight), footerHeight};
}

}  // namespace WindowShot
