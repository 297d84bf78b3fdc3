// The event vocabularies both ways: every code and name of every table,
// the empty text for a code a table lacks, exact name lookups, the two audit
// tables side by side, the alias table of the abonent kinds.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "vastrel_common/json/EnumNames.h"
#include "vastrel_common/rest_api/EventVocabularies.h"

namespace {

namespace sle = SystemLogEvents;
namespace vcm = VastrelCommon;
using msg_test::ExpectNames;
using msg_test::Utf8;

// The value-initialised enum passed to NameTableOf picks the table by its type; its own value of 0
// plays no part in what is compared. Expected codes are plain numbers, not enumerators, so
// renumbering an enum shows up here instead of silently carrying the expectation along with it.
TEST(EventVocabularies, EveryTableMapsBothWays) {
  ExpectNames(vcm::NameTableOf(vcm::IntercomCommutationType{}), {{0, L"Admin"}, {1, L"Intercom"}});
  ExpectNames(vcm::NameTableOf(vcm::SlotType{}), {{0, L"Slot"}, {1, L"Temporary"}, {2, L"Permanent"}, {3, L"Invisible"}});
  // These three names sit one code lower than in the slot table above, which starts with Slot:
  // Permanent is 2 there and 1 here. A cast from one enum to the other would therefore name the
  // wrong slot.
  ExpectNames(vcm::NameTableOf(vcm::FreeChannelSlotType{}), {{0, L"Temporary"}, {1, L"Permanent"}, {2, L"Invisible"}});
  // The store and reply tables name the same action codes in two spellings, so a new action needs
  // an entry under the same code in both.
  ExpectNames(sle::AuditActionStoreNames(),
              {{0, L"login"}, {1, L"logout"}, {2, L"user_creation"}, {3, L"user_deletion"}, {4, L"user_role_change"},
               {5, L"user_name_change"}, {6, L"user_password_change"}, {7, L"user_password_reset"},
               {8, L"abonent_enable_db_logging"}, {9, L"login_doppelganger_kv5xx"}, {10, L"NotAuditEvent"}});
  // Code 10 is spelled the same in both tables, while code 0 is "login" in the store and
  // "Authorization" in the reply.
  ExpectNames(sle::AuditActionReplyNames(),
              {{0, L"Authorization"}, {1, L"Logout"}, {2, L"CreateUser"}, {3, L"DeleteUser"}, {4, L"ChangeUserRole"},
               {5, L"ChangeUserName"}, {6, L"ChangeUserPassword"}, {7, L"ResetUserPassword"},
               {8, L"AbonentEnableDBLogging"}, {9, L"LoginDoppelgangerKv5xx"}, {10, L"NotAuditEvent"}});
  ExpectNames(sle::NameTableOf(sle::AbonentVariableType{}),
              {{0, L"AbonentEnabled"}, {1, L"AbonentTitle"}, {2, L"AbonentLifetime"}});
  ExpectNames(sle::NameTableOf(sle::ConnectionVariableType{}),
              {{0, L"ConnectionTitle"}, {1, L"ConnectionCommutationType"}, {2, L"ConnectionBlockState"},
               {3, L"ConnectionActivityState"}, {4, L"ConnectionAuthor"}, {5, L"ConnectionLifetime"}});
  // GPI and GPO lack the Device prefix of their neighbours and still take codes 8 and 9, which
  // leaves the lifetime at 10.
  ExpectNames(sle::NameTableOf(sle::DeviceVariableType{}),
              {{0, L"DeviceEnabled"}, {1, L"DeviceTitle"}, {2, L"DeviceConnectionState"}, {3, L"DeviceType"},
               {4, L"DeviceMicGain"}, {5, L"DeviceSpeakerGain"}, {6, L"DeviceHeadsetMicGain"},
               {7, L"DeviceHeadsetSpeakerGain"}, {8, L"GPI"}, {9, L"GPO"}, {10, L"DeviceLifetime"}});
  ExpectNames(sle::NameTableOf(sle::InConnectionVariableType{}),
              {{0, L"InConnectionAbonentConnectState"}, {1, L"InConnectionAbonentOperationMode"},
               {2, L"InConnectionAbonentRole"}, {3, L"InConnectionAbonentSlot"}, {4, L"InConnectionAbonentPartnerName"},
               {5, L"InConnectionChannelMicGain"}, {6, L"InConnectionChannelSpeakerGain"},
               {7, L"InConnectionAbonentLifetime"}});
  ExpectNames(sle::NameTableOf(sle::ServerVariableType{}), {{0, L"ServerOperationState"}});
  // The codes jump from 4 to 240, so a code here cannot serve as a position in the list.
  ExpectNames(vcm::NameTableOf(vcm::IntercomOperationMode{}),
              {{0, L"Off"}, {1, L"Listen"}, {2, L"Speak"}, {3, L"Dialog"}, {4, L"Tap"}, {240, L"Disabled"}});
  ExpectNames(vcm::NameTableOf(vcm::AbonentRole{}),
              {{0, L"Default"}, {1, L"Master"}, {2, L"Program"}, {3, L"ReplicationMaster"}, {4, L"TelephoneHybridAir"},
               {5, L"Assistant"}, {6, L"Reporter"}, {7, L"InGroupSource"}, {8, L"InGroupDestination"},
               {9, L"InGroupExternal"}, {10, L"InGroupOut"}, {11, L"InGroupMaster"}});
  // The list form: both names of the abonent kind 0 read back as 0.
  const auto& kinds = vcm::NameTableOf(vcm::AbonentKind{});
  // A code can give back only one name, so two names on one code cannot both pass a two-way check;
  // this table is read from name to code only.
  EXPECT_EQ(kinds.FindValue(L"Abonent"), vcm::AbonentKind::Abonent);
  EXPECT_EQ(kinds.FindValue(L"GatewayChannel"), vcm::AbonentKind::Abonent);
  EXPECT_EQ(kinds.FindValue(L"Group"), vcm::AbonentKind::Group);
}

TEST(EventVocabularies, MissingCodesAndNames) {
  struct Row {
    const char* what;
    std::wstring got;
    const wchar_t* expected;
  };
  // The lookups run while the array is built, the comparisons later. Mode 5 falls in the gap
  // between 4 and 240 and gives empty text. The audit rows chain two tables: "login" is store code
  // 0, which the reply table calls "Authorization". "Login" is no store name, yet its reply is
  // "NotAuditEvent" and not the empty text that code 11 gets.
  const Row rows[] = {
      {"commutation type 2", vcm::NameTableOf(vcm::IntercomCommutationType{}).GetName(vcm::IntercomCommutationType(2)), L""},
      {"audit action 11", sle::AuditActionToReplyName(sle::AuditActionType(11)), L""},
      {"operation mode 5", vcm::NameTableOf(vcm::IntercomOperationMode{}).GetName(vcm::IntercomOperationMode(5)), L""},
      {"device variable 8", sle::DeviceVariableTypeToStr(sle::DeviceVariableType::GPI), L"GPI"},
      {"device variable 9", sle::DeviceVariableTypeToStr(sle::DeviceVariableType::GPO), L"GPO"},
      {"device variable 10", sle::DeviceVariableTypeToStr(sle::DeviceVariableType(10)), L"DeviceLifetime"},
      {"free channel 0", vcm::NameTableOf(vcm::FreeChannelSlotType{}).GetName(vcm::FreeChannelSlotType(0)), L"Temporary"},
      {"free channel 3", vcm::NameTableOf(vcm::FreeChannelSlotType{}).GetName(vcm::FreeChannelSlotType(3)), L""},
      {"login reply", sle::AuditActionToReplyName(sle::AuditActionFromStoreName(L"login")), L"Authorization"},
      {"logout reply", sle::AuditActionToReplyName(sle::AuditActionFromStoreName(L"logout")), L"Logout"},
      {"unknown action", sle::AuditActionToReplyName(sle::AuditActionFromStoreName(L"Login")), L"NotAuditEvent"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label tells
  // which row failed.
  for (const Row& row : rows) EXPECT_EQ(Utf8(row.got), Utf8(row.expected)) << row.what;

  // Lookups by name are exact.
  const auto& slotTypes = vcm::NameTableOf(vcm::SlotType{});
  // A name that differs only in case yields no value, not a default code.
  EXPECT_FALSE(slotTypes.FindValue(L"temporary"));
  // Trailing space is not trimmed before the comparison.
  EXPECT_FALSE(slotTypes.FindValue(L"Temporary "));
  EXPECT_EQ(slotTypes.FindValue(L"Temporary"), vcm::SlotType::Temporary);
  EXPECT_EQ(vcm::NameTableOf(vcm::FreeChannelSlotType{}).FindValue(L"Temporary"), vcm::FreeChannelSlotType::Temporary);
  // The same text is code 0 here and code 1 in the slot table, so a name can be turned into a
  // number only together with its type.
  EXPECT_EQ(static_cast<int>(*vcm::NameTableOf(vcm::FreeChannelSlotType{}).FindValue(L"Temporary")), 0);
  EXPECT_EQ(static_cast<int>(*slotTypes.FindValue(L"Temporary")), 1);
  // Case matters in this table as well: it holds "Admin".
  EXPECT_FALSE(vcm::NameTableOf(vcm::IntercomCommutationType{}).FindValue(L"admin"));
}

}  // namespace
