// The SIP messages: JSON in, fields, JSON out.

#include <gtest/gtest.h>

#include "MessageRows.h"
#include "vastrel_common/json/SipMessages.h"

namespace {

namespace nv = Network::Vastrel;
namespace vcm = VastrelCommon;
using msg_test::As;
using Network::JsonMsg;

// Follows the SIP messages from JSON text to typed fields and back. The first test is a table of
// rows covering missing keys, unknown names and values of the wrong kind. The next sends a filled
// session record through Serialize and Deserialize, first in a list and then in a message of its
// own, and the last follows an error code of -1. The two reference texts here serve the rows: one
// is what a new abonent reference writes, the other differs from it in both members.
const std::wstring kNewRef = L"{\"Type\":\"Abonent\",\"Id\":\"\"}";
const std::wstring kGroupRef = L"{\"Type\":\"Group\",\"Id\":\"g1\"}";

TEST(SipMessages, JsonInFieldsJsonOut) {
  // A missing key is mostly no error: an absent abonent is written as the new reference, an absent
  // "Abonents" as an empty array. The exception is sip-error, which fails without "code". Present
  // values of the wrong kind can fail a message too, as with "ConnectionId" 5 or "Abonents" given
  // as an object.
  msg_test::RunRows({
      {"req session info", L"{\"msg\":\"req-abonent-sip-session-info\",\"msg_id\":1,\"Abonent\":" + kGroupRef + L"}",
       nullptr, nullptr,
       L"{\"msg\":\"req-abonent-sip-session-info\",\"msg_id\":1,\"Abonent\":" + kGroupRef + L"}"},
      {"req session info without the abonent", L"{\"msg\":\"req-abonent-sip-session-info\",\"msg_id\":1}", nullptr,
       nullptr, L"{\"msg\":\"req-abonent-sip-session-info\",\"msg_id\":1,\"Abonent\":" + kNewRef + L"}"},
      {"make call", L"{\"msg\":\"make-sip-call\",\"msg_id\":2,\"VtlAbonent\":" + kGroupRef +
                        L",\"DestSipAddr\":\"sip:100@host\"}",
       nullptr,
       [](JsonMsg& m) {
         // Group is not the type a new reference has, so a type that was not read would show here.
         EXPECT_EQ(As<nv::JsonMsgMakeSipCall>(m).abonent.type, vcm::AbonentType::Group);
         EXPECT_EQ(msg_test::Utf8(As<nv::JsonMsgMakeSipCall>(m).destSipAddr), "sip:100@host");
       },
       L"{\"msg\":\"make-sip-call\",\"msg_id\":2,\"VtlAbonent\":" + kGroupRef + L",\"DestSipAddr\":\"sip:100@host\"}"},
      {"req make call with the envelope alone", L"{\"msg\":\"req-make-sip-call\",\"msg_id\":3}", nullptr,
       [](JsonMsg& m) {
         auto& r = As<nv::JsonMsgReqMakeSipCall>(m);
         // Comparing with a newly built reference ties the check to the type's own defaults; the
         // output column then spells them out as type Abonent with an empty id.
         EXPECT_EQ(r.abonent, vcm::IntercomAbonentRef());
         EXPECT_EQ(r.askingAbonent, vcm::IntercomAbonentRef());
         EXPECT_TRUE(r.destSipAddr.empty());
         EXPECT_TRUE(r.connectionId.empty());
       },
       L"{\"msg\":\"req-make-sip-call\",\"msg_id\":3,\"VtlAbonent\":" + kNewRef + L",\"DestSipAddr\":\"\","
       L"\"AskingAbonent\":" + kNewRef + L",\"ConnectionId\":\"\"}"},
      {"req make call", L"{\"msg\":\"req-make-sip-call\",\"msg_id\":3,\"VtlAbonent\":" + kGroupRef +
                            L",\"DestSipAddr\":\"d\",\"AskingAbonent\":{\"Type\":\"Abonent\",\"Id\":\"a\"},"
                            L"\"ConnectionId\":\"c7\"}",
       nullptr, nullptr,
       L"{\"msg\":\"req-make-sip-call\",\"msg_id\":3,\"VtlAbonent\":" + kGroupRef + L",\"DestSipAddr\":\"d\","
       L"\"AskingAbonent\":{\"Type\":\"Abonent\",\"Id\":\"a\"},\"ConnectionId\":\"c7\"}"},
      {"req make call with a number as connection id",
       L"{\"msg\":\"req-make-sip-call\",\"msg_id\":3,\"ConnectionId\":5}",
       "access 'wstring' value for non-string object", nullptr, L""},
      {"hangup", L"{\"msg\":\"hangup-sip-calls\",\"msg_id\":4,\"VtlAbonent\":" + kGroupRef + L"}", nullptr, nullptr,
       L"{\"msg\":\"hangup-sip-calls\",\"msg_id\":4,\"VtlAbonent\":" + kGroupRef + L"}"},
      {"req hangup", L"{\"msg\":\"req-hangup-sip-calls\",\"msg_id\":5,\"AskingAbonent\":" + kGroupRef + L"}",
       nullptr, nullptr,
       L"{\"msg\":\"req-hangup-sip-calls\",\"msg_id\":5,\"VtlAbonent\":" + kNewRef + L",\"AskingAbonent\":" +
           kGroupRef + L"}"},
      {"ari connected as 1", L"{\"msg\":\"sip-ari-connection\",\"msg_id\":6,\"connected\":1}", nullptr,
       [](JsonMsg& m) { EXPECT_TRUE(As<nv::JsonMsgSipAriConnectionState>(m).connected); },
       L"{\"msg\":\"sip-ari-connection\",\"msg_id\":6,\"connected\":true}"},
      {"ari without the key", L"{\"msg\":\"sip-ari-connection\",\"msg_id\":6}", nullptr,
       [](JsonMsg& m) { EXPECT_FALSE(As<nv::JsonMsgSipAriConnectionState>(m).connected); },
       L"{\"msg\":\"sip-ari-connection\",\"msg_id\":6,\"connected\":false}"},
      {"assistant call", L"{\"msg\":\"sip-assistant-call\",\"msg_id\":7,\"CalleeUri\":\"sip:a@b\"}", nullptr, nullptr,
       L"{\"msg\":\"sip-assistant-call\",\"msg_id\":7,\"VtlAbonent\":" + kNewRef + L",\"CalleeUri\":\"sip:a@b\"}"},
      {"sip error 486", L"{\"msg\":\"sip-error\",\"msg_id\":8,\"code\":3,\"txt\":\"busy\",\"SipError\":486}", nullptr,
       [](JsonMsg& m) {
         // 486 is SIP's "Busy Here" and belongs to this message's own key; the general error code
         // 3 travels beside it and must not be mixed up with it.
         EXPECT_EQ(As<nv::JsonMsgSipError>(m).sipError, 486);
         // In the row after this one "SipError" is 4294967295, above 2147483647, the largest
         // signed 32-bit value. It reads as 0 without an error.
         EXPECT_EQ(As<nv::JsonMsgSipError>(m).code, 3u);
       },
       L"{\"msg\":\"sip-error\",\"msg_id\":8,\"code\":3,\"txt\":\"busy\",\"VtlAbonent\":" + kNewRef +
           L",\"SipError\":486}"},
      {"sip error beyond 32 signed bits reads 0",
       L"{\"msg\":\"sip-error\",\"msg_id\":8,\"code\":0,\"txt\":\"\",\"SipError\":4294967295}", nullptr,
       [](JsonMsg& m) { EXPECT_EQ(As<nv::JsonMsgSipError>(m).sipError, 0); }, L""},
      {"sip error without the error's code", L"{\"msg\":\"sip-error\",\"msg_id\":8,\"txt\":\"\",\"SipError\":1}",
       "key not found in object{} for item access", nullptr, L""},
      {"hybrid without the state reads OffAir", L"{\"msg\":\"sip-hybrid-on-air-state\",\"msg_id\":9}", nullptr,
       [](JsonMsg& m) {
         // OffAir is the default for a missing key only; an unknown name has a different result.
         EXPECT_EQ(As<nv::JsonMsgSipHybridOnAirState>(m).hybridOnAirState, vcm::HybridOnAirState::OffAir);
       },
       L"{\"msg\":\"sip-hybrid-on-air-state\",\"msg_id\":9,\"VtlAbonent\":" + kNewRef +
           L",\"HybridOnAirState\":\"OffAir\"}"},
      {"hybrid OnAir", L"{\"msg\":\"sip-hybrid-on-air-state\",\"msg_id\":9,\"HybridOnAirState\":\"OnAir\"}", nullptr,
       [](JsonMsg& m) {
         EXPECT_EQ(As<nv::JsonMsgSipHybridOnAirState>(m).hybridOnAirState, vcm::HybridOnAirState::OnAir);
       },
       L""},
      {"hybrid with an unknown name reads OnAir",
       L"{\"msg\":\"sip-hybrid-on-air-state\",\"msg_id\":9,\"HybridOnAirState\":\"offair\"}", nullptr,
       [](JsonMsg& m) {
         // "offair" in lower case matches no name, and the fallback for that is OnAir, the
         // opposite of what a missing key gives. One common default for both cases would break one
         // of these rows.
         EXPECT_EQ(As<nv::JsonMsgSipHybridOnAirState>(m).hybridOnAirState, vcm::HybridOnAirState::OnAir);
       },
       L""},
      {"status list element with Self alone",
       L"{\"msg\":\"sip-status-list\",\"msg_id\":10,\"Abonents\":[{\"Self\":" + kGroupRef + L"}]}", nullptr,
       [](JsonMsg& m) {
         auto& l = As<nv::JsonMsgSipStatusList>(m);
         // The size is asserted, not just expected, because the lines below index the vector and
         // must not run on an empty one.
         ASSERT_EQ(l.abonents.size(), 1u);
         // Only "Self" was in the input, so Disabled and the index -1 are the values of a new
         // record, and both are written out.
         EXPECT_EQ(l.abonents[0].sipStatus, vcm::SipStatus::Disabled);
         EXPECT_EQ(l.abonents[0].selfIndex, -1);
       },
       L"{\"msg\":\"sip-status-list\",\"msg_id\":10,\"Abonents\":[{\"Self\":" + kGroupRef +
           L",\"SipStatus\":\"Disabled\",\"SelfIndex\":-1}]}"},
      {"status list with an unknown status",
       L"{\"msg\":\"sip-status-list\",\"msg_id\":10,\"Abonents\":[{\"SipStatus\":\"Online\",\"SelfIndex\":2},"
       L"{\"SipStatus\":\"online\"}]}",
       nullptr,
       [](JsonMsg& m) {
         auto& l = As<nv::JsonMsgSipStatusList>(m);
         ASSERT_EQ(l.abonents.size(), 2u);
         EXPECT_EQ(l.abonents[0].sipStatus, vcm::SipStatus::Online);
         EXPECT_EQ(l.abonents[0].selfIndex, 2);
         // An unknown status falls back to Disabled for its own element and leaves the first one
         // intact. An element that is no object, such as the 7 in the next row, fails the whole
         // message instead.
         EXPECT_EQ(l.abonents[1].sipStatus, vcm::SipStatus::Disabled);
       },
       L""},
      {"status list element that is no object fails the message",
       L"{\"msg\":\"sip-status-list\",\"msg_id\":10,\"Abonents\":[{},7]}",
       "access object{} item for non-object object", nullptr, L""},
      {"status list that is no array", L"{\"msg\":\"sip-status-list\",\"msg_id\":10,\"Abonents\":{}}",
       "access array[] size for non-array object", nullptr, L""},
      {"session list without abonents", L"{\"msg\":\"sip-session-info-list\",\"msg_id\":11}", nullptr, nullptr,
       L"{\"msg\":\"sip-session-info-list\",\"msg_id\":11,\"Abonents\":[]}"},
  });
}

// The values set here are meant to be recognizable after the trip: a call id of 4, for example,
// cannot be confused with the -1 of a new record.
TEST(SipMessages, SessionInfoTravelsWhole) {
  nv::JsonMsgSipSessionInfoList list;
  list.msgId = 12;
  vcm::SipAbonentSessionInfo info;
  info.self = {vcm::AbonentType::Group, L"g"};
  info.lastAbonentStatus.status = vcm::SipStatus::Conversation;
  info.lastCallStatus.callState = vcm::SipCallState::CONFIRMED;
  info.lastCallStatus.callId = 4;
  info.lastAccountStatus.accountUri = L"sip:me@host";
  // The untouched second record shows that defaults travel too and that nothing from the first
  // record leaks into its neighbour.
  list.abonents = {info, vcm::SipAbonentSessionInfo()};
  JSON::Value out;
  ASSERT_TRUE(list.Serialize(out).IsOk());

  nv::JsonMsgSipSessionInfoList back;
  // Reading goes into a separate object, so the values checked below can only have come through
  // the JSON.
  ASSERT_TRUE(back.Deserialize(out).IsOk());
  ASSERT_EQ(back.abonents.size(), 2u);
  EXPECT_EQ(back.abonents[0].self, info.self);
  EXPECT_EQ(back.abonents[0].lastAbonentStatus.status, vcm::SipStatus::Conversation);
  EXPECT_EQ(back.abonents[0].lastCallStatus.callState, vcm::SipCallState::CONFIRMED);
  EXPECT_EQ(back.abonents[0].lastCallStatus.callId, 4);
  EXPECT_EQ(back.abonents[0].lastAccountStatus.accountUri, L"sip:me@host");
  EXPECT_EQ(back.abonents[1].lastCallStatus.callId, -1) << "a new record's call id";
  EXPECT_EQ(back.abonents[1].lastAccountStatus.accountId, -1);

  // The same record has to survive as the single member of another message, not only as a list
  // element.
  nv::JsonMsgAbonentSipSessionInfo one;
  one.msgId = 13;
  one.sessionInfo = info;
  JSON::Value oneOut;
  ASSERT_TRUE(one.Serialize(oneOut).IsOk());
  nv::JsonMsgAbonentSipSessionInfo oneBack;
  ASSERT_TRUE(oneBack.Deserialize(oneOut).IsOk());
  EXPECT_EQ(oneBack.sessionInfo.lastCallStatus.callState, vcm::SipCallState::CONFIRMED);
  EXPECT_EQ(oneBack.sessionInfo.self, info.self);

  // Without "SessionInfo" the new record stays.
  nv::JsonMsgAbonentSipSessionInfo bare;
  ASSERT_TRUE(bare.Deserialize(msg_test::Json(L"{\"msg\":\"abonent-sip-session-info\",\"msg_id\":1}")).IsOk());
  // The id is -1 and not 0, so the record's own default was left in place and not replaced by a
  // zeroed one.
  EXPECT_EQ(bare.sessionInfo.lastCallStatus.callId, -1);
}

// Writing and reading are not mirror images for negative codes. -1 goes out as 2^32 - 1 =
// 4294967295, and reading that number back gives 0 because it does not fit a signed 32-bit value.
TEST(SipMessages, NegativeSipErrorIsWrittenAsItsUnsignedBits) {
  nv::JsonMsgSipError error;
  error.msgId = 1;
  error.sipError = -1;
  JSON::Value out;
  ASSERT_TRUE(error.Serialize(out).IsOk());
  EXPECT_EQ(out.At(L"SipError").AsUInt32(), 4294967295u);
  // The test never sets a message name, so it comes from the message type itself.
  EXPECT_EQ(msg_test::Utf8(out.At(L"msg").AsWString()), "sip-error");
  nv::JsonMsgSipError back;
  ASSERT_TRUE(back.Deserialize(out).IsOk());
  EXPECT_EQ(back.sipError, 0);
}

}  // namespace
