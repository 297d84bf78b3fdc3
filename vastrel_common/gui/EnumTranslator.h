#pragma once
// Value lists whose items carry, beside "number" and "string" (the display
// text of EnumConvert), a fixed untranslated "role": the QML singleton
// `EnumTranslator` of the module vastrel_common.gui. Commutation types,
// free-channel slot types and device types take the names of the message
// set (a device type the name its records carry), combined variable and
// audit action types the role tables here; a value without one gets "".
//
// The combined-variable and audit-action lists are built once, by the
// constructor, with the translators installed then; the other lists are
// built at each call. Nothing fails: excluded values the enumeration lacks
// are ignored.
//
// Thread affinity: GUI thread (the process-wide instance is built before
// main and only read afterwards).

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <map>

#include "vastrel_common/gui/Enums.h"

namespace VastrelCommon {
namespace Ui {

class EnumTranslator : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  EnumTranslator();
  ~EnumTranslator() override;

  Q_INVOKABLE QVariantList getAllIntercomCommutationType() const;
  // Every combined variable type but the connection ones without a role,
  // ServerOperationState and Unknown.
  Q_INVOKABLE QVariantList getAllCombinedVariableType() const;
  // Every audit action but NotAuditEvent.
  Q_INVOKABLE QVariantList getAllAuditActionsType() const;
  Q_INVOKABLE QVariantList
  getFreeChannelSlotTypesExcept(const QList<VastrelCommon::Ui::EFreeChannelSlotType>& exclude_types) const;
  // Sorted by lower-cased display text.
  Q_INVOKABLE QVariantList
  getDeviceTypesSortedExcept(const QList<VastrelCommon::Ui::DeviceType>& exclude_devices) const;
  Q_INVOKABLE QVariantList getDeviceTypesSortedExcept() const;

  // The role of a combined variable or audit action type; "" for none.
  QString CombinedVariableRole(int value) const;
  QString AuditActionRole(int value) const;

 private:
  std::map<int, QString> combinedVariableRoles_;
  QVariantList combinedVariableTypes_;
  std::map<int, QString> auditActionRoles_;
  QVariantList auditActionTypes_;
};

// Built before main after the converters (see EnumValueMaps.cpp); the lists
// take their combined-variable and audit-action roles from it.
extern EnumTranslator enumTranslatorInstance;

}  // namespace Ui
}  // namespace VastrelCommon
