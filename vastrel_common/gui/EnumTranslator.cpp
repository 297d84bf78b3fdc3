/*
 * Builds value lists whose items carry a role name beside the display text. The combined variable
 * and audit action lists are built once in the constructor, with roles from tables held by the
 * object; the other lists are built at each call, with roles taken from the names of the matching
 * core values. Small adapter functions turn an integer into its text or role and are handed to
 * BuildEnumList as plain pointers.
 */
#include "vastrel_common/gui/EnumTranslator.h"

#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/gui/EnumListBuilder.h"
#include "vastrel_common/gui/EnumValueMaps.h"
#include "vastrel_common/json/EnumNames.h"
#include "vastrel_core/json/CoreEnums.h"

namespace VastrelCommon {
namespace Ui {

namespace {

// The core name functions yield wide strings; the conversion copes with both 16-bit and 32-bit
// wchar_t.
QString FromWide(const std::wstring& name) { return QString::fromStdWString(name); }

// The combined variable types the list leaves out: the connection ones
// without a role, ServerOperationState and Unknown.
const QSet<int> kCombinedLeftOut = {30, 14, 15, 16, 18, 19, 20, 29};
// The role table still has a NotAuditEvent entry, so AuditActionRole can name it although the list
// does not offer it.
const QSet<int> kAuditLeftOut = {static_cast<int>(EAuditActionType::NotAuditEvent)};

QString CommutationText(int value) { return IntercomCommutationTypeToStr(static_cast<IntercomCommutationType>(value)); }
// Goes from the integer to the interface value, through the map to the core value, and then to the
// core name. The two enumerations share a name but not necessarily their numbers, so the map step
// cannot be replaced by a cast.
QString CommutationRole(int value) {
  return FromWide(VastrelCommon::IntercomCommutationTypeToStr(static_cast<VastrelCommon::IntercomCommutationType>(
      IntercomCommutationTypeMap.ToCore(static_cast<IntercomCommutationType>(value)))));
}
QString SlotTypeText(int value) { return FreeChannelTypeToStr(static_cast<EFreeChannelSlotType>(value)); }
QString SlotTypeRole(int value) {
  return FromWide(VastrelCommon::FreeChannelSlotTypeToStr(static_cast<VastrelCommon::EFreeChannelSlotType>(
      EFreeChannelSlotTypeMap.ToCore(static_cast<EFreeChannelSlotType>(value)))));
}
QString DeviceTypeText(int value) { return DeviceTypeToStr(static_cast<DeviceType>(value)); }
// Same path as CommutationRole, with the core enumeration in Vastrel::Core.
QString DeviceTypeRole(int value) {
  return FromWide(Vastrel::Core::DeviceTypeToStr(
      static_cast<Vastrel::Core::DeviceType>(DeviceTypeMap.ToCore(static_cast<DeviceType>(value)))));
}
QString CombinedText(int value) { return CombinedTypeToStr(static_cast<CombinedVariableType>(value)); }
// A plain function pointer cannot carry an object, so the role table is reached through the
// process-wide instance.
QString CombinedRole(int value) { return enumTranslatorInstance.CombinedVariableRole(value); }
QString AuditText(int value) { return AuditActionTypeToStr(static_cast<EAuditActionType>(value)); }
QString AuditRole(int value) { return enumTranslatorInstance.AuditActionRole(value); }

// A value without an entry gives an empty string. CombinedVariableRole(8) gives "GPI", while 14
// has no entry and gives an empty string.
QString RoleIn(const std::map<int, QString>& roles, int value) {
  const auto found = roles.find(value);
  return found == roles.end() ? QString() : found->second;
}

}  // namespace

// Each role table must be initialised before the list built from it, because BuildEnumList calls
// back into enumTranslatorInstance to read that table. Members are initialised in the order the
// class declares them, not in the order written here, so the declarations must keep the tables
// first.
EnumTranslator::EnumTranslator()
    : combinedVariableRoles_{{0, "DeviceEnabled"},
                             {1, "DeviceTitle"},
                             {2, "DeviceConnectionState"},
                             {3, "DeviceType"},
                             {4, "DeviceMicGain"},
                             {5, "DeviceSpeakerGain"},
                             {6, "DeviceHeadsetMicGain"},
                             {7, "DeviceHeadsetSpeakerGain"},
                             {8, "GPI"},
                             {9, "GPO"},
                             {10, "DeviceLifetime"},
                             {11, "AbonentEnabled"},
                             {12, "AbonentTitle"},
                             {13, "AbonentLifetime"},
                             {21, "InConnectionAbonentConnectState"},
                             {22, "InConnectionAbonentOperationMode"},
                             {23, "InConnectionAbonentRole"},
                             {24, "InConnectionAbonentSlot"},
                             {25, "InConnectionAbonentLifetime"},
                             {26, "InConnectionAbonentPartnerName"},
                             {27, "InConnectionChannelMicGain"},
                             {28, "InConnectionChannelSpeakerGain"}},
      combinedVariableTypes_(BuildEnumList("CombinedVariableType", kCombinedLeftOut, CombinedText, CombinedRole)),
      auditActionRoles_{{0, "login"},
                        {1, "logout"},
                        {2, "user_creation"},
                        {3, "user_deletion"},
                        {4, "user_role_change"},
                        {5, "user_name_change"},
                        {6, "user_password_change"},
                        {7, "user_password_reset"},
                        {8, "abonent_enable_db_logging"},
                        {9, "login_doppelganger_kv5xx"},
                        {10, "NotAuditEvent"}},
      auditActionTypes_(BuildEnumList("EAuditActionType", kAuditLeftOut, AuditText, AuditRole)) {}

EnumTranslator::~EnumTranslator() = default;

QString EnumTranslator::CombinedVariableRole(int value) const { return RoleIn(combinedVariableRoles_, value); }
QString EnumTranslator::AuditActionRole(int value) const { return RoleIn(auditActionRoles_, value); }

// Leaves nothing out and is built anew at each call, so its texts are those of the moment.
QVariantList EnumTranslator::getAllIntercomCommutationType() const {
  return BuildEnumList("IntercomCommutationType", {}, CommutationText, CommutationRole);
}

// Returns the list made at construction, with the texts it had then.
QVariantList EnumTranslator::getAllCombinedVariableType() const { return combinedVariableTypes_; }

QVariantList EnumTranslator::getAllAuditActionsType() const { return auditActionTypes_; }

// Differs from the EnumConvert method of the same name in that each item also has a "role".
QVariantList EnumTranslator::getFreeChannelSlotTypesExcept(const QList<EFreeChannelSlotType>& exclude_types) const {
  return BuildEnumList("EFreeChannelSlotType", EnumValueSet(exclude_types), SlotTypeText, SlotTypeRole);
}

// Sorting looks at the text only, and each role moves along with its item.
QVariantList EnumTranslator::getDeviceTypesSortedExcept(const QList<DeviceType>& exclude_devices) const {
  return SortedByText(BuildEnumList("DeviceType", EnumValueSet(exclude_devices), DeviceTypeText, DeviceTypeRole));
}

QVariantList EnumTranslator::getDeviceTypesSortedExcept() const { return getDeviceTypesSortedExcept({}); }

}  // namespace Ui
}  // namespace VastrelCommon
