#pragma once
// The vocabularies of the event store: the enumerated values that the server
// system writes into its event tables as texts, and the name tables that turn
// them into codes and back. The audit actions have two tables, the store
// names (the column "action" of "audit_events") and the reply names that the
// audit-log reply writes; the variables of "variable_change" have one table
// per entity they belong to.
//
// The commutation types, slot types, free-channel slot types, abonent kinds,
// operation modes and abonent roles of the store are the message set's own
// enumerations (vastrel_common/json/EnumNames.h), with their tables.
//
// A code without a name gives the empty text, a name outside a table no
// code; names compare exactly (case-sensitive, whole text). The tables are
// built before the program's entry runs and only read afterwards.
//
// Thread affinity: none; every lookup may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/EnumNameTable.h"
#include "vastrel_common/json/EnumNames.h"

namespace VastrelCommon {

// The names under which the event store's vocabularies know enumerations of
// the message set (abonent kinds with their list-form table, operation
// modes, abonent roles, free channel slot types).
using AbonentKind = AbonentType;
using IntercomOperationMode = IntercomConnectionState;
using AbonentRole = IntercomRole;
using FreeChannelSlotType = EFreeChannelSlotType;

}  // namespace VastrelCommon

namespace SystemLogEvents {

enum class AuditActionType : int32_t {
  Login = 0,
  Logout = 1,
  UserCreation = 2,
  UserDeletion = 3,
  UserRoleChange = 4,
  UserNameChange = 5,
  UserPasswordChange = 6,
  UserPasswordReset = 7,
  AbonentEnableDbLogging = 8,
  LoginDoppelgangerKv5xx = 9,
  // Also what the audit reader gives an action the store table lacks.
  NotAuditEvent = 10,
};

// "login", "logout", "user_creation", ... as the store writes them.
const cmn::EnumNameTable<AuditActionType>& AuditActionStoreNames();
// "Authorization", "Logout", "CreateUser", ... as the audit-log reply writes them.
const cmn::EnumNameTable<AuditActionType>& AuditActionReplyNames();

// The store name of an action, or NotAuditEvent for a name the table lacks.
AuditActionType AuditActionFromStoreName(std::wstring_view name);
// The reply name, or the empty text for a code without one.
const std::wstring& AuditActionToReplyName(AuditActionType type);

enum class AbonentVariableType : int32_t { AbonentEnabled = 0, AbonentTitle = 1, AbonentLifetime = 2 };

enum class ConnectionVariableType : int32_t {
  ConnectionTitle = 0,
  ConnectionCommutationType = 1,
  ConnectionBlockState = 2,
  ConnectionActivityState = 3,
  ConnectionAuthor = 4,
  ConnectionLifetime = 5,
};

enum class DeviceVariableType : int32_t {
  DeviceEnabled = 0,
  DeviceTitle = 1,
  DeviceConnectionState = 2,
  DeviceType = 3,
  DeviceMicGain = 4,
  DeviceSpeakerGain = 5,
  DeviceHeadsetMicGain = 6,
  DeviceHeadsetSpeakerGain = 7,
  // Numbered variables: GPI1, GPI2, ... in the store, so their names are
  // prefixes.
  GPI = 8,
  GPO = 9,
  DeviceLifetime = 10,
};

enum class InConnectionVariableType : int32_t {
  InConnectionAbonentConnectState = 0,
  InConnectionAbonentOperationMode = 1,
  InConnectionAbonentRole = 2,
  InConnectionAbonentSlot = 3,
  InConnectionAbonentPartnerName = 4,
  InConnectionChannelMicGain = 5,
  InConnectionChannelSpeakerGain = 6,
  InConnectionAbonentLifetime = 7,
};

enum class ServerVariableType : int32_t { ServerOperationState = 0 };

const cmn::EnumNameTable<AbonentVariableType>& NameTableOf(AbonentVariableType);
const cmn::EnumNameTable<ConnectionVariableType>& NameTableOf(ConnectionVariableType);
const cmn::EnumNameTable<DeviceVariableType>& NameTableOf(DeviceVariableType);
const cmn::EnumNameTable<InConnectionVariableType>& NameTableOf(InConnectionVariableType);
const cmn::EnumNameTable<ServerVariableType>& NameTableOf(ServerVariableType);

// The name of a device variable code, as a copy ("GPI" for 8).
std::wstring DeviceVariableTypeToStr(DeviceVariableType type);

}  // namespace SystemLogEvents
