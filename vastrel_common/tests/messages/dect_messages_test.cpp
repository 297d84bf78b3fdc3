// The DECT messages: JSON in, fields, JSON out.

#include <gtest/gtest.h>

#include "MessageRows.h"
#include "vastrel_common/json/DectMessages.h"

namespace {

namespace nv = Network::Vastrel;
namespace vcm = VastrelCommon;
using msg_test::As;
using Network::JsonMsg;

// The members of DectRoamingParam as the constructor sets them. The row without that key expects
// exactly these values back, so a changed constructor default has to be changed here too. The
// braces are left to the row, which wraps this text when it builds the expected output.
const std::wstring kRoamingDefaults =
    L"\"RssiThrTxPowerOn\":96,\"RssiForConnect\":95,\"RssiForTimeSlot\":35,\"RssiMinForSearch\":70,"
    L"\"ThrNonSyncForSearch\":2,\"AcrcThrForSearch\":2,\"XcrcThrForSearch\":2,\"ZThrForSearch\":2,"
    L"\"ThrNonSyncForReconnect\":10,\"AcrcThrForReconnect\":10,\"XcrcThrForReconnect\":10,"
    L"\"RssiValDiffForConnect\":5,\"CtrlOptions\":1,\"CtrlOfThreshold\":0,\"TimeoutAfterSuccess\":5,"
    L"\"TimeoutAfterFailure\":5,\"ThrUnackForSearch\":10,\"ThrUnackForReconnect\":10";
// What a DectRoamingParam object reads as when it holds only two keys. RssiForConnect keeps the 80
// it was given. The absent members become 0 and do not keep the constructor's values, so an absent
// RssiThrTxPowerOn gives 0 and not 96. CtrlOptions is 0 as well, although the row sends
// 4294967295, because that number is not taken over.
const std::wstring kRoamingZeros =
    L"\"RssiThrTxPowerOn\":0,\"RssiForConnect\":80,\"RssiForTimeSlot\":0,\"RssiMinForSearch\":0,"
    L"\"ThrNonSyncForSearch\":0,\"AcrcThrForSearch\":0,\"XcrcThrForSearch\":0,\"ZThrForSearch\":0,"
    L"\"ThrNonSyncForReconnect\":0,\"AcrcThrForReconnect\":0,\"XcrcThrForReconnect\":0,"
    L"\"RssiValDiffForConnect\":0,\"CtrlOptions\":0,\"CtrlOfThreshold\":0,\"TimeoutAfterSuccess\":0,"
    L"\"TimeoutAfterFailure\":0,\"ThrUnackForSearch\":0,\"ThrUnackForReconnect\":0";

// A row holds its name, the input, the expected error text or nullptr, a check of the fields or
// nullptr, and the expected output. The output differs from the input wherever reading filled in a
// default, so the pair shows both directions at once.
TEST(DectMessages, JsonInFieldsJsonOut) {
  // An absent list and a list of the wrong kind are different cases: without dect-unit-presences
  // the message reads and writes an empty array, while an object in its place fails the whole
  // message. Mode names are compared with regard to case, so "direct" is unknown and falls back to
  // Roaming. A dect-number of -2 comes back as 4294967294, which is 2^32 - 2, the same 32 bits
  // written unsigned.
  msg_test::RunRows({
      {"presence", L"{\"msg\":\"dect-unit-presence\",\"msg_id\":1,\"dect-unit-presences\":[{\"dect-unit-type\":"
                   L"\"KV516N2\",\"dect-unit-id\":\"17\",\"channel-num\":3},{\"dect-unit-type\":\"KV999\"}]}",
       nullptr,
       [](JsonMsg& m) {
         auto& p = As<nv::JsonMsgDectUnitPresence>(m);
         // The check stops here on a wrong size, because the lines below index both elements.
         ASSERT_EQ(p.presences.size(), 2u);
         EXPECT_EQ(p.presences[0].unitType, vcm::DectCtrlType::KV516N2);
         // The unknown name KV999 reads as KV516 and is also written as KV516, so the received
         // name is lost on the way. The record stays in the list, with an empty id and channel 0
         // for its absent keys.
         EXPECT_EQ(p.presences[1].unitType, vcm::DectCtrlType::KV516);
       },
       L"{\"msg\":\"dect-unit-presence\",\"msg_id\":1,\"dect-unit-presences\":[{\"dect-unit-type\":\"KV516N2\","
       L"\"dect-unit-id\":\"17\",\"channel-num\":3},{\"dect-unit-type\":\"KV516\",\"dect-unit-id\":\"\","
       L"\"channel-num\":0}]}"},
      {"presence without a list", L"{\"msg\":\"dect-unit-presence\",\"msg_id\":1}", nullptr, nullptr,
       L"{\"msg\":\"dect-unit-presence\",\"msg_id\":1,\"dect-unit-presences\":[]}"},
      {"presence list that is no array", L"{\"msg\":\"dect-unit-presence\",\"msg_id\":1,\"dect-unit-presences\":{}}",
       "access array[] size for non-array object", nullptr, L""},
      {"registration mode missing reads Roaming", L"{\"msg\":\"dect-registration-mode-change\",\"msg_id\":1}", nullptr,
       nullptr, L"{\"msg\":\"dect-registration-mode-change\",\"msg_id\":1,\"dect-registration-mode\":\"Roaming\","
                L"\"dect-number\":0}"},
      {"registration mode in lower case", L"{\"msg\":\"dect-registration-mode-change\",\"msg_id\":1,"
                                          L"\"dect-registration-mode\":\"direct\",\"dect-number\":-2}",
       nullptr, nullptr,
       L"{\"msg\":\"dect-registration-mode-change\",\"msg_id\":1,\"dect-registration-mode\":\"Roaming\","
       L"\"dect-number\":4294967294}"},
      {"unit button", L"{\"msg\":\"dect-unit-call-state\",\"msg_id\":1,\"dect-unit-id\":\"u\","
                      L"\"button-number\":3000000000,\"action\":3000000000}",
       nullptr,
       [](JsonMsg& m) {
         // Both keys carry 3000000000, which is above the signed 32-bit maximum of 2147483647. The
         // button number does not accept it and becomes 0.
         EXPECT_EQ(As<nv::JsonMsgDectUnitButtonEvent>(m).buttonNumber, 0);
         // The action takes the full unsigned 32-bit range, so the same number survives here and
         // is written back unchanged.
         EXPECT_EQ(As<nv::JsonMsgDectUnitButtonEvent>(m).action, 3000000000u);
       },
       L"{\"msg\":\"dect-unit-call-state\",\"msg_id\":1,\"dect-unit-id\":\"u\",\"button-number\":0,"
       L"\"action\":3000000000}"},
      {"own name", L"{\"msg\":\"dect-abonent-own-name\",\"msg_id\":1,\"DectUnitId\":\"u\",\"DectAbonentName\":\"n\"}",
       nullptr, nullptr,
       L"{\"msg\":\"dect-abonent-own-name\",\"msg_id\":1,\"DectUnitId\":\"u\",\"DectAbonentName\":\"n\"}"},
      {"roaming without parameters keeps the constructor's",
       L"{\"msg\":\"dect-abonent-roaming-parameters\",\"msg_id\":1}", nullptr, nullptr,
       L"{\"msg\":\"dect-abonent-roaming-parameters\",\"msg_id\":1,\"DectUnitId\":\"\",\"DectRoamingParam\":{" +
           kRoamingDefaults + L"}}"},
      {"roaming reads missing thresholds as 0",
       L"{\"msg\":\"dect-abonent-roaming-parameters\",\"msg_id\":1,\"DectRoamingParam\":{\"RssiForConnect\":80,"
       L"\"CtrlOptions\":4294967295}}",
       nullptr, nullptr,
       L"{\"msg\":\"dect-abonent-roaming-parameters\",\"msg_id\":1,\"DectUnitId\":\"\",\"DectRoamingParam\":{" +
           kRoamingZeros + L"}}"},
      {"partner list", L"{\"msg\":\"dect-partner-info-list\",\"msg_id\":1,\"DectUnitId\":\"u\",\"PartnerInfos\":"
                       L"[{\"PartnerInfo\":{\"Ref\":{\"Id\":\"p\"}},\"NetworkState\":\"NetConnected\"}]}",
       nullptr,
       [](JsonMsg& m) {
         auto& l = As<nv::JsonMsgDectPartnerInfoList>(m);
         ASSERT_EQ(l.partnerInfos.size(), 1u);
         // The id sits two objects deep, in PartnerInfo and then Ref, so this shows that the
         // nested records are read and not only the list element itself.
         EXPECT_EQ(l.partnerInfos[0].partnerInfo.ref.id, L"p");
         EXPECT_EQ(l.partnerInfos[0].networkState, vcm::IntercomNetworkStatus::NetConnected);
       },
       L""},
      {"unregistration", L"{\"msg\":\"dect-unregistration\",\"msg_id\":1,\"Infos\":[{\"UnitId\":\"u\",\"ChannelNum\":2},{}]}",
       nullptr, nullptr,
       L"{\"msg\":\"dect-unregistration\",\"msg_id\":1,\"Infos\":[{\"UnitId\":\"u\",\"ChannelNum\":2},"
       L"{\"UnitId\":\"\",\"ChannelNum\":0}]}"},
      {"delete all", L"{\"msg\":\"delete-all-registration\",\"msg_id\":1}", nullptr, nullptr,
       L"{\"msg\":\"delete-all-registration\",\"msg_id\":1}"},
      {"delete by id without the id", L"{\"msg\":\"delete-registration-by-id\",\"msg_id\":1}", nullptr, nullptr,
       L"{\"msg\":\"delete-registration-by-id\",\"msg_id\":1,\"AbonentId\":\"\"}"},
  });
}

// A newly built message starts with Direct, while a received message without the mode key reads as
// Roaming. The two defaults are separate, and making them equal would break either this test or
// the row for the missing mode.
TEST(DectMessages, NewRegistrationModeMessageWritesDirect) {
  nv::JsonMsgDectRegistrationMode msg;
  // The id is set by hand because the expected text carries msg_id 1.
  msg.msgId = 1;
  JSON::Value out;
  ASSERT_TRUE(msg.Serialize(out).IsOk());
  EXPECT_EQ(msg_test::Canonical(out), msg_test::Canonical(L"{\"msg\":\"dect-registration-mode-change\",\"msg_id\":1,"
                                                          L"\"dect-registration-mode\":\"Direct\",\"dect-number\":0}"));
}

}  // namespace
