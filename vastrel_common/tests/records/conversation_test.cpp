// The conversation record and its group participants.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "vastrel_common/json/ConversationInfo.h"

namespace {

namespace vcm = VastrelCommon;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;
using S = vcm::IntercomConnectionState;

// A record filled in every member, for the round trip.
vcm::ConversationInfo Full() {
  // specialAbilities stays empty on purpose: the round trip expects its key to be absent, and
  // abilities do not come back under the key they are written to.
  vcm::ConversationInfo c;
  c.connectionId = L"conn";
  c.partnerInfo.ref = {vcm::AbonentType::Group, L"g"};
  c.partnerInfo.name = L"Group G";
  c.selfIntercomState.operationMode = vcm::IntercomOperationMode::Any;
  c.selfIntercomState.connectState = S::Speak;
  c.partnerIntercomState.operationMode = vcm::IntercomOperationMode::OffListen;
  c.partnerIntercomState.connectState = S::Listen;
  c.partnerStatus = vcm::IntercomNetworkStatus::NetConnected;
  c.partnerEnabled = true;
  c.pageSlot = vcm::IntercomSlot{vcm::IntercomSlotType::Slot, {4}};
  c.inGain = 0.5f;
  c.outGain = 2.0f;
  c.selfCallState = vcm::IntercomCallState::Dialog;
  c.sipNumbers.resize(1);
  c.sipNumbers[0].number = L"100";
  c.sipAbonent = vcm::SipAbonentInfo{L"d", L"a", L"t", vcm::SipStatus::Online};
  c.telHybridState = vcm::TelHybridState::OffAir;
  c.partnerAutoMuteState = true;
  c.incomingConnectionIndication = vcm::EIncomingConnectionIndication::FlashingIcon;
  c.groupVisualRepresentationType = vcm::GroupVisualRepresentationType::HasReplicationMaster;
  c.lastCalledNumber = vcm::SipCalledNumber{L"5", L"d", L"a"};
  c.canEnterExtensionNumber = true;
  c.isDynamicConnection = true;
  c.dynamicConnectionCreatorId = L"creator";
  c.missedCallIndicationEnabled = false;
  c.partnerSignalDependentStateIndication = true;
  vcm::GroupParticipantInfo member;
  member.id = L"m1";
  member.displayName = L"Member";
  member.deviceType = Vastrel::Core::DeviceType::KV530;
  member.enabled = true;
  member.inGain = 0.25f;
  // The map is optional, so it has to be created before anything is put in it. Its key repeats the
  // member's id.
  c.groupParticipantsInfos.emplace();
  c.groupParticipantsInfos->emplace(L"m1", member);
  return c;
}

TEST(ConversationInfo, WrittenAndReadBack) {
  const vcm::ConversationInfo full = Full();
  JSON::Value out;
  vcm::ToJson(full, out);
  // The connect states are also written as plain texts, next to the full state records.
  EXPECT_EQ(Utf8(out.At(L"SelfState").AsWString()), "Speak");
  EXPECT_EQ(Utf8(out.At(L"PartnerState").AsWString()), "Listen");
  // Empty abilities leave the key out altogether; FindItem reports that as a null pointer.
  EXPECT_EQ(out.FindItem(L"SelfSpecialAbilities"), nullptr);

  vcm::ConversationInfo back;
  ASSERT_TRUE(vcm::FromJson(back, out));
  JSON::Value again;
  vcm::ToJson(back, again);
  // Writing the record a second time compares every written key without naming it. A member that
  // the writer leaves out would be missing from both texts, so some fields are also checked
  // directly.
  EXPECT_EQ(Canonical(again), Canonical(out));
  // This needs the full state to have been read: the plain "Speak" text carries no operation mode,
  // and Any would be lost.
  EXPECT_EQ(back.selfIntercomState, full.selfIntercomState);
  ASSERT_TRUE(back.groupParticipantsInfos);
  EXPECT_EQ(Utf8(back.groupParticipantsInfos->at(L"m1").displayName), "Member");
  EXPECT_FALSE(back.missedCallIndicationEnabled);
}

TEST(ConversationInfo, WhatDoesNotComeBack) {
  vcm::ConversationInfo c;
  c.specialAbilities.first = {vcm::EConnectionSpecialAbility::HangUp};
  c.doShowCallStateIndicator = false;
  JSON::Value out;
  vcm::ToJson(c, out);
  // Both sides are written once either has an ability. The empty side becomes a list holding one
  // empty text, not an empty list.
  EXPECT_EQ(Canonical(out.At(L"SelfSpecialAbilities")), Canonical(L"[[\"HangUp\"],[\"\"]]"));
  // The member was set to false but the key is written as true, so JSON does not carry this
  // setting.
  EXPECT_TRUE(out.At(L"DoShowCallStateIndicator").AsBool());
  vcm::ConversationInfo back;
  ASSERT_TRUE(vcm::FromJson(back, out));
  // The writer uses SelfSpecialAbilities and the reader looks for SpecialAbilities, so a record's
  // own output brings no abilities back.
  EXPECT_TRUE(back.specialAbilities.Empty());
  EXPECT_TRUE(back.doShowCallStateIndicator);
  // Read from the key the peers send.
  ASSERT_TRUE(vcm::FromJson(back, Json(L"{\"SpecialAbilities\":[[\"OnAir\"]]}")));
  EXPECT_EQ(back.specialAbilities.first, (std::set<vcm::EConnectionSpecialAbility>{vcm::EConnectionSpecialAbility::OnAir}));
}

TEST(ConversationInfo, Readings) {
  struct Row {
    const char* name;
    const wchar_t* in;
    bool ok;
    // A function per row lets each case look only at the members it is about.
    std::function<void(const vcm::ConversationInfo&)> check;
  };
  const Row rows[] = {
      {"legacy states under OffListenDialog", L"{\"SelfState\":\"Dialog\",\"PartnerState\":\"Tap\"}", true,
       [](const vcm::ConversationInfo& c) {
         // Plain states are checked against OffListenDialog, which allows Off, Listen and Dialog.
         // Dialog is therefore kept, while the partner's Tap is refused and becomes the mode's
         // home state, Off.
         EXPECT_EQ(c.selfIntercomState.connectState, S::Dialog);
         EXPECT_EQ(c.partnerIntercomState.connectState, S::Off);
         // The plain form sets Cycle, although an IntercomState read from an empty object has
         // Classic.
         EXPECT_EQ(c.selfIntercomState.stateControlMode, vcm::IntercomStateControlMode::Cycle);
         EXPECT_EQ(c.partnerIntercomState.operationMode, vcm::IntercomOperationMode::OffListenDialog);
       }},
      {"one full state alone is ignored",
       L"{\"SelfIntercomState\":{\"OperationMode\":\"Any\",\"ConnectState\":\"Tap\"},\"SelfState\":\"Listen\"}", true,
       [](const vcm::ConversationInfo& c) { EXPECT_EQ(c.selfIntercomState.connectState, S::Listen); }},
      {"gains default to 1", L"{}", true,
       [](const vcm::ConversationInfo& c) {
         // A conversation's missing gains read as 1, unlike a participant's missing gain, which
         // reads as 0 in a later row.
         EXPECT_EQ(c.inGain, 1.0f);
         EXPECT_EQ(c.outGain, 1.0f);
         EXPECT_FALSE(c.pageSlot || c.telHybridState || c.sipAbonent || c.groupParticipantsInfos);
         EXPECT_TRUE(c.incomingCallIndicationEnabled);
       }},
      {"hybrid state by name", L"{\"TelHybridState\":\"OnAir\"}", true,
       [](const vcm::ConversationInfo& c) { EXPECT_EQ(c.telHybridState, vcm::TelHybridState::OnAir); }},
      {"hybrid state that is no text reads OffAir", L"{\"TelHybridState\":5}", true,
       [](const vcm::ConversationInfo& c) { EXPECT_EQ(c.telHybridState, vcm::TelHybridState::OffAir); }},
      {"participants: first id wins, wrong shapes skipped",
       L"{\"GroupParticipantsInfos\":[{\"Id\":\"a\",\"Info\":{\"DisplayName\":\"first\",\"IcomState\":{}}},"
       L"{\"Id\":\"a\",\"Info\":{\"DisplayName\":\"second\",\"IcomState\":{}}},{\"Id\":7,\"Info\":{}},"
       L"{\"Id\":\"b\",\"Info\":[]},3]}",
       true,
       [](const vcm::ConversationInfo& c) {
         // A failed ASSERT leaves only this lambda, which is enough to keep the lines below from
         // using an empty optional.
         ASSERT_TRUE(c.groupParticipantsInfos);
         // Five elements leave one entry. The second "a" does not overwrite the first; the numeric
         // id, the Info that is an array and the bare 3 are skipped without an error.
         ASSERT_EQ(c.groupParticipantsInfos->size(), 1u);
         EXPECT_EQ(Utf8(c.groupParticipantsInfos->at(L"a").displayName), "first");
         EXPECT_EQ(c.groupParticipantsInfos->at(L"a").inGain, 0.0f);
       }},
      {"sip numbers: empty array", L"{\"SipNumbers\":[]}", true,
       [](const vcm::ConversationInfo& c) { EXPECT_TRUE(c.sipNumbers.empty()); }},
      {"a page slot the slot reader refuses", L"{\"PageSlot\":{\"SlotType\":\"Slot\"},\"ConnectionId\":\"c\"}", false,
       [](const vcm::ConversationInfo& c) { EXPECT_TRUE(c.connectionId.empty()); }},
      {"an incoming indication by name", L"{\"IncomingConnectionIndication\":\"Off\"}", true,
       [](const vcm::ConversationInfo& c) {
         EXPECT_EQ(c.incomingConnectionIndication, vcm::EIncomingConnectionIndication::Off);
       }},
  };
  for (const Row& row : rows) {
    vcm::ConversationInfo c;
    // EXPECT rather than ASSERT, so the row's check runs even if the result is wrong. It matters
    // for refused input too: the bad PageSlot gives false, and the "c" of ConnectionId must not
    // have reached the record.
    EXPECT_EQ(vcm::FromJson(c, Json(row.in)), row.ok) << row.name;
    row.check(c);
  }
}

// Some shapes raise instead of returning false or being skipped. SipNumbers that is an object
// raises, though an empty array is fine. An empty Info object raises as well, where the array Info
// in the table above only costs its element. Callers therefore need to handle both a false result
// and JSON::Exception.
TEST(ConversationInfo, DirectLookupsRaise) {
  for (const wchar_t* in : {L"{\"SipNumbers\":{}}", L"{\"GroupParticipantsInfos\":[{\"Id\":\"a\",\"Info\":{}}]}"}) {
    vcm::ConversationInfo c;
    EXPECT_THROW(vcm::FromJson(c, Json(in)), JSON::Exception) << Utf8(in);
  }
}

}  // namespace
