#pragma once
// GoogleTest printers for Qt values, so that a failed comparison shows the
// texts and values instead of their bytes.

#include <QString>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QVariant& value, std::ostream* out) {
  *out << value.metaType().name() << '(' << value.toString().toStdString() << ')';
}
