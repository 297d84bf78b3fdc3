/*
 * Maps the event store's enumerations to texts and back through static tables. An accessor builds
 * its table on the first call and returns a reference to it, and the initialiser at the end calls
 * the accessors once at program start, so that later calls find the tables ready. Audit actions
 * pass through two tables: AuditActionFromStoreName turns a store text into a code and
 * AuditActionToReplyName turns that code into the client's text, as in user_creation,
 * UserCreation, CreateUser.
 */
#include "vastrel_common/rest_api/EventVocabularies.h"

#include "vastrel_common/json/EnumNames.h"

namespace SystemLogEvents {

// A new audit action needs an entry here and in AuditActionReplyNames: without this one its store
// text reads as NotAuditEvent, without the other its reply name is empty.
const cmn::EnumNameTable<AuditActionType>& AuditActionStoreNames() {
  using A = AuditActionType;
  static const cmn::EnumNameTable<A> table({
      {A::Login, L"login"},
      {A::Logout, L"logout"},
      {A::UserCreation, L"user_creation"},
      {A::UserDeletion, L"user_deletion"},
      {A::UserRoleChange, L"user_role_change"},
      {A::UserNameChange, L"user_name_change"},
      {A::UserPasswordChange, L"user_password_change"},
      {A::UserPasswordReset, L"user_password_reset"},
      {A::AbonentEnableDbLogging, L"abonent_enable_db_logging"},
      {A::LoginDoppelgangerKv5xx, L"login_doppelganger_kv5xx"},
      {A::NotAuditEvent, L"NotAuditEvent"},
  });
  return table;
}

const cmn::EnumNameTable<AuditActionType>& AuditActionReplyNames() {
  using A = AuditActionType;
  // Some texts differ from the enumerators in more than word order, such as Authorization for
  // Login and the capital DB in AbonentEnableDBLogging; clients receive them as spelled here.
  static const cmn::EnumNameTable<A> table({
      {A::Login, L"Authorization"},
      {A::Logout, L"Logout"},
      {A::UserCreation, L"CreateUser"},
      {A::UserDeletion, L"DeleteUser"},
      {A::UserRoleChange, L"ChangeUserRole"},
      {A::UserNameChange, L"ChangeUserName"},
      {A::UserPasswordChange, L"ChangeUserPassword"},
      {A::UserPasswordReset, L"ResetUserPassword"},
      {A::AbonentEnableDbLogging, L"AbonentEnableDBLogging"},
      {A::LoginDoppelgangerKv5xx, L"LoginDoppelgangerKv5xx"},
      {A::NotAuditEvent, L"NotAuditEvent"},
  });
  return table;
}

AuditActionType AuditActionFromStoreName(std::wstring_view name) {
  // The fallback gives every text a code: login gives Login, while LOGIN is not in the store table
  // and gives NotAuditEvent.
  return AuditActionStoreNames().GetValue(name, AuditActionType::NotAuditEvent);
}

const std::wstring& AuditActionToReplyName(AuditActionType type) { return AuditActionReplyNames().GetName(type); }

// The parameter has no name because its value is ignored: its type alone picks the overload, so
// this table comes back whichever code is passed.
const cmn::EnumNameTable<AbonentVariableType>& NameTableOf(AbonentVariableType) {
  using V = AbonentVariableType;
  static const cmn::EnumNameTable<V> table({
      {V::AbonentEnabled, L"AbonentEnabled"},
      {V::AbonentTitle, L"AbonentTitle"},
      {V::AbonentLifetime, L"AbonentLifetime"},
  });
  return table;
}

const cmn::EnumNameTable<ConnectionVariableType>& NameTableOf(ConnectionVariableType) {
  using V = ConnectionVariableType;
  static const cmn::EnumNameTable<V> table({
      {V::ConnectionTitle, L"ConnectionTitle"},
      {V::ConnectionCommutationType, L"ConnectionCommutationType"},
      {V::ConnectionBlockState, L"ConnectionBlockState"},
      {V::ConnectionActivityState, L"ConnectionActivityState"},
      {V::ConnectionAuthor, L"ConnectionAuthor"},
      {V::ConnectionLifetime, L"ConnectionLifetime"},
  });
  return table;
}

const cmn::EnumNameTable<DeviceVariableType>& NameTableOf(DeviceVariableType) {
  using V = DeviceVariableType;
  // GPI and GPO stand here without a number, so a whole store name such as GPI1 matches no entry;
  // the number has to be split off before a lookup.
  static const cmn::EnumNameTable<V> table({
      {V::DeviceEnabled, L"DeviceEnabled"},
      {V::DeviceTitle, L"DeviceTitle"},
      {V::DeviceConnectionState, L"DeviceConnectionState"},
      {V::DeviceType, L"DeviceType"},
      {V::DeviceMicGain, L"DeviceMicGain"},
      {V::DeviceSpeakerGain, L"DeviceSpeakerGain"},
      {V::DeviceHeadsetMicGain, L"DeviceHeadsetMicGain"},
      {V::DeviceHeadsetSpeakerGain, L"DeviceHeadsetSpeakerGain"},
      {V::GPI, L"GPI"},
      {V::GPO, L"GPO"},
      {V::DeviceLifetime, L"DeviceLifetime"},
  });
  return table;
}

const cmn::EnumNameTable<InConnectionVariableType>& NameTableOf(InConnectionVariableType) {
  using V = InConnectionVariableType;
  static const cmn::EnumNameTable<V> table({
      {V::InConnectionAbonentConnectState, L"InConnectionAbonentConnectState"},
      {V::InConnectionAbonentOperationMode, L"InConnectionAbonentOperationMode"},
      {V::InConnectionAbonentRole, L"InConnectionAbonentRole"},
      {V::InConnectionAbonentSlot, L"InConnectionAbonentSlot"},
      {V::InConnectionAbonentPartnerName, L"InConnectionAbonentPartnerName"},
      {V::InConnectionChannelMicGain, L"InConnectionChannelMicGain"},
      {V::InConnectionChannelSpeakerGain, L"InConnectionChannelSpeakerGain"},
      {V::InConnectionAbonentLifetime, L"InConnectionAbonentLifetime"},
  });
  return table;
}

const cmn::EnumNameTable<ServerVariableType>& NameTableOf(ServerVariableType) {
  static const cmn::EnumNameTable<ServerVariableType> table({
      {ServerVariableType::ServerOperationState, L"ServerOperationState"},
  });
  return table;
}

std::wstring DeviceVariableTypeToStr(DeviceVariableType type) { return NameTableOf(type).GetName(type); }

namespace {

// Every table the store's readers and writers use is built here, before the
// program's entry runs, so request threads only ever read them.
[[maybe_unused]] const bool kTablesBuilt = [] {
  AuditActionStoreNames();
  AuditActionReplyNames();
  // The empty braces make a value of zero, which serves just to choose the overload.
  NameTableOf(AbonentVariableType{});
  NameTableOf(ConnectionVariableType{});
  NameTableOf(DeviceVariableType{});
  NameTableOf(InConnectionVariableType{});
  NameTableOf(ServerVariableType{});
  using namespace VastrelCommon;
  // These tables belong to the message set. A vocabulary added later needs its own call in this
  // list, or its table is first built by whichever thread asks for it.
  NameTableOf(IntercomCommutationType{});
  NameTableOf(SlotType{});
  NameTableOf(FreeChannelSlotType{});
  NameTableOf(AbonentKind{});
  NameTableOf(IntercomOperationMode{});
  NameTableOf(AbonentRole{});
  return true;
}();

}  // namespace

}  // namespace SystemLogEvents
