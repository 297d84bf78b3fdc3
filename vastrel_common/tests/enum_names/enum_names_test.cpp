// The name tables of the application message set both ways, their
// defaults, the first-name-wins rule, the alias table, the speak-state
// helpers, the integer-list readers and the numbered keys.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "vastrel_common/json/EnumNames.h"
#include "vastrel_core/json/CoreJson.h"

namespace {

namespace vcm = VastrelCommon;
using msg_test::ExpectNames;
using msg_test::Json;
using msg_test::Utf8;

// The empty enum value handed to NameTableOf serves to pick the table by its type. The numbers are
// written out rather than taken from the enumerators, so renumbering an enumerator fails here even
// if its name stays the same.
TEST(EnumNames, EveryTableMapsBothWays) {
  // The second name of value 0, GatewayChannel, is left out here and checked in the alias test.
  ExpectNames(vcm::NameTableOf(vcm::AbonentType{}), {{0, L"Abonent"}, {1, L"Group"}});
  // Disabled stands apart at 240, so 5 to 239 have no name; the next test uses 5 as its unnamed
  // value.
  ExpectNames(vcm::NameTableOf(vcm::IntercomConnectionState{}),
              {{0, L"Off"}, {1, L"Listen"}, {2, L"Speak"}, {3, L"Dialog"}, {4, L"Tap"}, {240, L"Disabled"}});
  ExpectNames(vcm::NameTableOf(vcm::IntercomNetworkStatus{}), {{0, L"NetDisconnected"}, {1, L"NetConnected"}});
  ExpectNames(vcm::NameTableOf(vcm::DectCtrlType{}), {{0, L"KV516"}, {1, L"KV516N"}, {2, L"KV516N2"}});
  ExpectNames(vcm::NameTableOf(vcm::Kv514BoardType{}), {{0, L"None"}, {1, L"AES"}, {2, L"Analog"}, {3, L"Dante"},
                                                        {4, L"Dante_Ex"}, {5, L"DECT"}, {6, L"MIC"}});
  ExpectNames(vcm::NameTableOf(vcm::IntercomRole{}),
              {{0, L"Default"}, {1, L"Master"}, {2, L"Program"}, {3, L"ReplicationMaster"},
               {4, L"TelephoneHybridAir"}, {5, L"Assistant"}, {6, L"Reporter"}, {7, L"InGroupSource"},
               {8, L"InGroupDestination"}, {9, L"InGroupExternal"}, {10, L"InGroupOut"}, {11, L"InGroupMaster"}});
  ExpectNames(vcm::NameTableOf(vcm::IntercomCommutationType{}), {{0, L"Admin"}, {1, L"Intercom"}});
  ExpectNames(vcm::NameTableOf(vcm::EFreeChannelSlotType{}), {{0, L"Temporary"}, {1, L"Permanent"}, {2, L"Invisible"}});
  // Shares three names with the free-channel type above, but one number higher: Temporary is 0
  // there and 1 here. The numbers of the two enums cannot be exchanged, only the names.
  ExpectNames(vcm::NameTableOf(vcm::SlotType{}), {{0, L"Slot"}, {1, L"Temporary"}, {2, L"Permanent"}, {3, L"Invisible"}});
  ExpectNames(vcm::NameTableOf(vcm::DectRegistrationMode{}), {{0, L"Roaming"}, {1, L"Direct"}, {2, L"Unknown"}});
  ExpectNames(vcm::NameTableOf(vcm::Kv514MicBoardGainAdjustingMode{}),
              {{0, L"ImmediateGainUpdate"}, {1, L"ZeroCrossingGainUpdate"}});
  ExpectNames(vcm::NameTableOf(vcm::SipCallState{}), {{0, L"NONE"}, {1, L"CALLING"}, {2, L"INCOMING"}, {3, L"EARLY"},
                                                      {4, L"CONNECTING"}, {5, L"CONFIRMED"}, {6, L"DISCONNECTED"}});
  ExpectNames(vcm::NameTableOf(vcm::SipStatus{}),
              {{0, L"Disabled"}, {1, L"SipRegError"}, {2, L"Online"}, {3, L"Connecting"}, {4, L"Conversation"}});
  // The numbers jump from 3 to 129. The three names ending in 6 are their plain counterparts plus
  // 128, as UDP 1 and UDP6 129, and 4 is unnamed.
  ExpectNames(vcm::NameTableOf(vcm::SipTransportType{}), {{0, L"UNSPECIFIED"}, {1, L"UDP"}, {2, L"TCP"}, {3, L"TLS"},
                                                          {129, L"UDP6"}, {130, L"TCP6"}, {131, L"TLS6"}});
  ExpectNames(vcm::NameTableOf(vcm::IntercomCallState{}), {{0, L"Initial"}, {1, L"OutgoingCall"}, {2, L"IncomingCall"},
                                                           {3, L"NoAnswer"}, {4, L"MissedCall"}, {5, L"Dialog"}});
  ExpectNames(vcm::NameTableOf(vcm::IntercomDialogMode{}), {{0, L"ListeningDialog"}, {1, L"TappingDialog"}});
  ExpectNames(vcm::NameTableOf(vcm::HybridOnAirState{}), {{0, L"OnAir"}, {1, L"OffAir"}});
  ExpectNames(vcm::NameTableOf(vcm::TrunkOperationMode{}), {{0, L"Conference"}, {1, L"Proxy"}});
  ExpectNames(vcm::NameTableOf(vcm::TrunkRole{}), {{0, L"Master"}, {1, L"Partner"}, {2, L"Unknown"}});
  ExpectNames(vcm::NameTableOf(vcm::IntercomConnectionType{}), {{0, L"PartnerConnection"}, {1, L"GroupConnection"}});
  ExpectNames(vcm::Ui::NameTableOf(vcm::Ui::Kv5xxDeviceClass{}), {{0, L"Hardware"}, {1, L"Emulator"}});
  ExpectNames(vcm::Ui::NameTableOf(vcm::Ui::UiLanguage{}), {{0, L"en"}, {1, L"ru"}});
  ExpectNames(vcm::NameTableOf(vcm::PageSwitchingMode{}), {{0, L"Cycle"}, {1, L"Shift"}, {2, L"Combined"}});
  ExpectNames(vcm::NameTableOf(vcm::Kv5xxIsolatedPageMode{}), {{0, L"None"},
                                                               {1, L"SwitchSelfConnectionStateToDefault"},
                                                               {2, L"SwitchPartnerIgnoringStateInConnections"}});
  ExpectNames(vcm::NameTableOf(vcm::WindowBehavior{}), {{0, L"Ordinary"}, {1, L"Modal"}, {2, L"StaysOnTop"}});
}

// A value without a name gives the empty text, a name outside the table 0;
// the comparison is exact.
TEST(EnumNames, DefaultsAndExactComparison) {
  using Vastrel::Core::FromName;
  using Vastrel::Core::ToName;
  struct Row {
    const char* what;
    std::wstring got;
    const wchar_t* expected;
  };
  // Most of the unnamed values are the first number after the end of their table, such as role 12
  // after 11. Connection state 5 and transport 4 fall inside a gap instead, and the TLS6, UDP6 and
  // Disabled rows show that names beyond a gap are still found.
  const Row names[] = {
      {"SipCallState 7", ToName(vcm::SipCallState(7)), L""},
      {"AbonentType 7", vcm::AbonentTypeToStr(vcm::AbonentType(7)), L""},
      {"connection state 5", vcm::IntercomConnectionStateToStr(vcm::IntercomConnectionState(5)), L""},
      {"network status 2", vcm::IntercomNetworkStatusToStr(vcm::IntercomNetworkStatus(2)), L""},
      {"DECT controller 3", vcm::DectCtrlTypeToStr(vcm::DectCtrlType(3)), L""},
      {"board type 7", vcm::Kv514BoardTypeToStr(vcm::Kv514BoardType(7)), L""},
      {"role 12", ToName(vcm::IntercomRole(12)), L""},
      {"transport 4", ToName(vcm::SipTransportType(4)), L""},
      {"TLS6", ToName(vcm::SipTransportType(131)), L"TLS6"},
      {"UDP6", ToName(vcm::SipTransportType(129)), L"UDP6"},
      {"Disabled", vcm::IntercomConnectionStateToStr(vcm::IntercomConnectionState::Disabled), L"Disabled"},
  };
  for (const Row& row : names) EXPECT_EQ(Utf8(row.got), Utf8(row.expected)) << row.what;

  struct ValueRow {
    const char* what;
    // Wide enough for the values of all the enums, so one table can hold results of different
    // types.
    int64_t got;
    int64_t expected;
  };
  // A result of 0 is ambiguous, since 0 is also a valid value: "abonent" and the real alias
  // GatewayChannel both give 0. The rows with more weight are those whose near match has another
  // number, such as "Group " giving 0 against "Group" giving 1, or "mic" giving 0 although MIC is
  // 6.
  const ValueRow values[] = {
      {"abonent, small a", int64_t(vcm::StrToAbonentType(L"abonent")), 0},
      {"Group with a blank", int64_t(vcm::StrToAbonentType(L"Group ")), 0},
      {"GatewayChannel", int64_t(vcm::StrToAbonentType(L"GatewayChannel")), 0},
      {"Group", int64_t(vcm::StrToAbonentType(L"Group")), 1},
      {"empty text", int64_t(vcm::StrToIntercomConnectionState(L"")), 0},
      {"tap in lower case", int64_t(vcm::StrToIntercomConnectionState(L"tap")), 0},
      {"NetConnected", int64_t(vcm::StrToIntercomNetworkStatus(L"NetConnected")), 1},
      {"unknown network status", int64_t(vcm::StrToIntercomNetworkStatus(L"Connected")), 0},
      {"KV516N2", int64_t(vcm::StrToDectCtrlType(L"KV516N2")), 2},
      {"unknown DECT controller", int64_t(vcm::StrToDectCtrlType(L"KV516X")), 0},
      {"Dante_Ex", int64_t(vcm::StrToKv514BoardType(L"Dante_Ex")), 4},
      {"unknown board", int64_t(vcm::StrToKv514BoardType(L"mic")), 0},
      {"TLS6", int64_t(FromName<vcm::SipTransportType>(L"TLS6")), 131},
      {"SCTP", int64_t(FromName<vcm::SipTransportType>(L"SCTP")), 0},
      {"InGroupReturn is no name of the table", int64_t(FromName<vcm::IntercomRole>(L"InGroupReturn")), 0},
  };
  for (const ValueRow& row : values) EXPECT_EQ(row.got, row.expected) << row.what;

  // The optional form tells an unknown name from value 0.
  EXPECT_FALSE(Vastrel::Core::TryFromName<vcm::TrunkRole>(L"master").has_value());
  // Master is itself value 0, so plain FromName would answer the same for "master" and "Master".
  EXPECT_EQ(Vastrel::Core::TryFromName<vcm::TrunkRole>(L"Master"), vcm::TrunkRole::Master);
}

// Here one value has two names that can both be read, unlike the plain table in the next test,
// where the second name of a value is dropped.
TEST(EnumNames, AliasTableWritesTheFirstNameAndReadsAll) {
  const auto& table = vcm::NameTableOf(vcm::AbonentType{});
  EXPECT_EQ(Utf8(table.ToName(vcm::AbonentType::Abonent)), "Abonent");
  // An unknown name would give Abonent as well, so this line alone does not show that the alias is
  // known. The AllNames check below does.
  EXPECT_EQ(table.FromName(L"GatewayChannel"), vcm::AbonentType::Abonent);
  EXPECT_EQ(table.AllNames(), (std::vector<std::wstring>{L"Abonent", L"GatewayChannel", L"Group"}));
}

// The table mechanism: a value given twice keeps its first name, a name
// given to two values keeps the lower value.
TEST(EnumNames, FirstEntryWins) {
  enum class E : int32_t { A = 0, B = 1, C = 2 };
  // The entries are out of value order on purpose. B must keep "first" because it was listed
  // first, not because of any sorting of the texts.
  const cmn::EnumNameTable<E> twiceForOneValue({{E::B, L"first"}, {E::B, L"second"}, {E::A, L"zero"}});
  EXPECT_EQ(Utf8(twiceForOneValue.ToName(E::B)), "first");
  // "second" was dropped, so it reads as an unknown name and falls back to value 0, which is A.
  // The optional form on the next line confirms that it is not found at all.
  EXPECT_EQ(twiceForOneValue.FromName(L"second"), E::A);
  EXPECT_FALSE(twiceForOneValue.TryFromName(L"second").has_value());
  // C is listed before B, so listing order would pick C; the expected B shows that the lower value
  // decides.
  const cmn::EnumNameTable<E> oneNameTwice({{E::C, L"same"}, {E::B, L"same"}});
  EXPECT_EQ(oneNameTwice.FromName(L"same"), E::B);
  // C still writes its name, so this table does not round-trip: C is written as "same" and read
  // back as B.
  EXPECT_EQ(Utf8(oneNameTwice.ToName(E::C)), "same");
}

// Taking the speaking part away leaves the listening part if there was one: Dialog becomes Listen,
// while Speak alone becomes Off. States that do not speak come back unchanged, Disabled included,
// and no result in the table is itself a speaking state, so applying the function twice changes
// nothing more.
TEST(SpeakStates, IsSpeakStateAndRemoveSpeakState) {
  using S = vcm::IntercomConnectionState;
  struct Row {
    S state;
    bool speaks;
    S withoutSpeak;
  };
  const Row rows[] = {
      {S::Off, false, S::Off},       {S::Listen, false, S::Listen}, {S::Speak, true, S::Off},
      {S::Dialog, true, S::Listen},  {S::Tap, false, S::Tap},       {S::Disabled, false, S::Disabled},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(vcm::IsSpeakState(row.state), row.speaks) << int(row.state);
    EXPECT_EQ(vcm::RemoveSpeakState(row.state), row.withoutSpeak) << int(row.state);
  }
}

TEST(IntegerLists, GetUInt32Array) {
  struct Row {
    const wchar_t* json;
    bool ok;
    std::vector<uint32_t> list;
  };
  // Reading stops at the first element that is not a whole number from 0 to 4294967295, and what
  // was read before it stays in the list: [1,2,"x",4] gives 1 and 2 with a false result, and 4 is
  // never taken. A caller that ignores the result would work with a shortened list. 1.5 is
  // refused, not rounded. An empty array is a success, whereas a missing key gives the same empty
  // list with false.
  const Row rows[] = {
      {L"{}", false, {}},
      {L"{\"k\":[1,2,\"x\",4]}", false, {1, 2}},
      {L"{\"k\":[1,-1]}", false, {1}},
      {L"{\"k\":[]}", true, {}},
      {L"{\"k\":[0,4294967295]}", true, {0, 4294967295u}},
      {L"{\"k\":[4294967296]}", false, {}},
      {L"{\"k\":[1.5]}", false, {}},
      {L"{\"k\":7}", false, {}},
      {L"[1,2]", false, {}},
  };
  for (const Row& row : rows) {
    // Starts with 99 so that each row also proves the old content is cleared, even when the key is
    // missing or the root is not an object.
    std::vector<uint32_t> list{99};
    EXPECT_EQ(vcm::GetUInt32Array(Json(row.json), L"k", list), row.ok) << Utf8(row.json);
    EXPECT_EQ(list, row.list) << Utf8(row.json);
  }
  // A fresh value is enough: the call turns it into an object and adds the key.
  JSON::Value object;
  vcm::SetUInt32Array(object, L"Slots", {3, 4294967295u});
  EXPECT_EQ(msg_test::Canonical(object), msg_test::Canonical(L"{\"Slots\":[3,4294967295]}"));
  // A second write under the same key replaces the list instead of adding to it. The empty list
  // stays as [], which GetUInt32Array reads as a success; removing the key would make it read as a
  // failure.
  vcm::SetUInt32Array(object, L"Slots", {});
  EXPECT_EQ(msg_test::Canonical(object), msg_test::Canonical(L"{\"Slots\":[]}"));
}

TEST(IndexedKeys, PrefixAndDecimalIndex) {
  EXPECT_EQ(Utf8(vcm::MakeIndexedKey(L"sip-dom-", 0)), "sip-dom-0");
  EXPECT_EQ(Utf8(vcm::MakeIndexedKey(L"sip-dom-", 12)), "sip-dom-12");
  EXPECT_EQ(Utf8(vcm::MakeIndexedKey(L"gain-in-", 3)), "gain-in-3");
  // The largest 32-bit index shows that the number is treated as unsigned; read as signed it would
  // come out as -1.
  EXPECT_EQ(Utf8(vcm::MakeIndexedKey(L"gain-in-", 4294967295u)), "gain-in-4294967295");
}

}  // namespace
