#pragma once
// The builder behind the value lists of EnumConvert and EnumTranslator: one
// item per key of a meta-enum of the namespace VastrelCommon::Ui, found by
// name and walked in declaration order, with the text (and, where asked, the
// role) of each value.
//
// Thread affinity: none of its own; the text functions decide.

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

namespace VastrelCommon {
namespace Ui {

using EnumTextOf = QString (*)(int);

// {"number": number, "string": text}.
QVariantMap MakeEnumListItem(int number, const QString& text);

// One item per key of the namespace's enumeration `enumName` whose value is
// not in `excluded`, in declaration order; with `role`, each item also
// carries "role". An unknown name gives the empty list.
QVariantList BuildEnumList(const char* enumName, const QSet<int>& excluded, EnumTextOf text,
                           EnumTextOf role = nullptr);

// Ascending lower-cased "string", compared code unit by code unit; equal
// texts in no particular order.
QVariantList SortedByText(QVariantList list);

template <typename Enum>
QSet<int> EnumValueSet(const QList<Enum>& values) {
  QSet<int> set;
  for (Enum value : values) set.insert(static_cast<int>(value));
  return set;
}

}  // namespace Ui
}  // namespace VastrelCommon
