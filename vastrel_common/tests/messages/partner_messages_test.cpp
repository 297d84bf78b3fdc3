// The partner and conversation messages: JSON in, fields, JSON out.

#include <gtest/gtest.h>

#include "MessageRows.h"
#include "vastrel_common/json/PartnerMessages.h"

namespace {

namespace nv = Network::Vastrel;
namespace vcm = VastrelCommon;
using msg_test::As;
using Network::JsonMsg;

// The lists fail at two levels. A list key that holds something other than an array fails the
// whole message with that message's own error text, while a single unreadable record inside an
// array is dropped and the rest is read. An absent list is no error and reads as empty.
TEST(PartnerMessages, JsonInFieldsJsonOut) {
  // The messages differ in how they write an empty list: aggr-partner-info-list writes an empty
  // array, but req-aggr-partner-info-list leaves its QueriedAbonents key out. References without a
  // Type are written with "Abonent", so an input of only an Id grows by one key on the way
  // through.
  msg_test::RunRows({
      {"partner info list", L"{\"msg\":\"partner-info-list\",\"msg_id\":1,\"intercom_self_state\":3}", nullptr, nullptr,
       L"{\"msg\":\"partner-info-list\",\"msg_id\":1,\"intercom_self_state\":3,\"intercom_partner_state\":0}"},
      {"aggregated partners", L"{\"msg\":\"aggr-partner-info-list\",\"msg_id\":1,\"PartnerInfos\":[{\"Self\":"
                              L"{\"Type\":\"Group\",\"Id\":\"g\"},\"PartnerAggrState\":\"Tap\"},[1],"
                              L"{\"PartnerAggrNetStatus\":5}]}",
       nullptr,
       [](JsonMsg& m) {
         auto& l = As<nv::JsonMsgAggrPartnerInfoList>(m);
         // The array element reads as false and enters as a new record; the
         // element with a state that is no text is left out.
         ASSERT_EQ(l.partnerInfos.size(), 2u);
         // The second record, made from the array element, has nothing but defaults: state Off,
         // NetDisconnected and an empty Abonent reference, as the expected output shows.
         EXPECT_EQ(l.partnerInfos[0].partnerAggrState, vcm::IntercomConnectionState::Tap);
       },
       L"{\"msg\":\"aggr-partner-info-list\",\"msg_id\":1,\"PartnerInfos\":[{\"Self\":{\"Type\":\"Group\",\"Id\":\"g\"},"
       L"\"PartnerAggrState\":\"Tap\",\"PartnerAggrNetStatus\":\"NetDisconnected\"},{\"Self\":{\"Type\":\"Abonent\","
       L"\"Id\":\"\"},\"PartnerAggrState\":\"Off\",\"PartnerAggrNetStatus\":\"NetDisconnected\"}]}"},
      {"aggregated partners: no array", L"{\"msg\":\"aggr-partner-info-list\",\"msg_id\":1,\"PartnerInfos\":7}",
       "wrong 'aggr-partner-info-list' message!", nullptr, L""},
      {"aggregated partners: empty", L"{\"msg\":\"aggr-partner-info-list\",\"msg_id\":1}", nullptr, nullptr,
       L"{\"msg\":\"aggr-partner-info-list\",\"msg_id\":1,\"PartnerInfos\":[]}"},
      {"request: empty list writes no key", L"{\"msg\":\"req-aggr-partner-info-list\",\"msg_id\":1,"
                                            L"\"QueriedAbonents\":[]}",
       nullptr, nullptr, L"{\"msg\":\"req-aggr-partner-info-list\",\"msg_id\":1}"},
      {"request", L"{\"msg\":\"req-aggr-partner-info-list\",\"msg_id\":1,\"QueriedAbonents\":[{\"Id\":\"a\"}]}",
       nullptr, nullptr,
       L"{\"msg\":\"req-aggr-partner-info-list\",\"msg_id\":1,\"QueriedAbonents\":[{\"Type\":\"Abonent\",\"Id\":\"a\"}]}"},
      {"request: no array", L"{\"msg\":\"req-aggr-partner-info-list\",\"msg_id\":1,\"QueriedAbonents\":\"a\"}",
       "JsonMsgReqAggrPartnerInfoList::Deserialize() error", nullptr, L""},
      {"off partner without a connection id", L"{\"msg\":\"off-partner-request\",\"msg_id\":1,\"SelfRef\":{\"Id\":\"s\"}}",
       nullptr, [](JsonMsg& m) { EXPECT_TRUE(As<nv::JsonMsgOffPartnerRequest>(m).notify); },
       L"{\"msg\":\"off-partner-request\",\"msg_id\":1,\"ConnectionId\":\"\",\"PartnerRef\":{\"Type\":\"Abonent\","
       L"\"Id\":\"\"},\"SelfRef\":{\"Type\":\"Abonent\",\"Id\":\"s\"}}"},
      {"off partners", L"{\"msg\":\"off-partners-request\",\"msg_id\":1,\"PartnerInfos\":[{\"ConnectionId\":\"c\"}]}",
       nullptr, nullptr,
       L"{\"msg\":\"off-partners-request\",\"msg_id\":1,\"SelfRef\":{\"Type\":\"Abonent\",\"Id\":\"\"},"
       L"\"PartnerInfos\":[{\"ConnectionId\":\"c\",\"PartnerRef\":{\"Type\":\"Abonent\",\"Id\":\"\"}}]}"},
      {"conversation request", L"{\"msg\":\"req-conversations-list\",\"msg_id\":1,\"Abonent\":{\"Id\":\"a\"}}", nullptr,
       nullptr, L"{\"msg\":\"req-conversations-list\",\"msg_id\":1,\"Abonent\":{\"Type\":\"Abonent\",\"Id\":\"a\"}}"},
      {"conversations without a list", L"{\"msg\":\"conversations-list\",\"msg_id\":1}", nullptr,
       [](JsonMsg& m) {
         auto& l = As<nv::JsonMsgConversationsList>(m);
         // The list itself may be unset, so it is tested before it is dereferenced below. Reading
         // a message without the key sets it to an empty list, unlike a newly built update, where
         // it is still unset.
         ASSERT_TRUE(l.conversations);
         EXPECT_TRUE(l.conversations->empty());
       },
       L"{\"msg\":\"conversations-list\",\"msg_id\":1,\"Abonent\":{\"Type\":\"Abonent\",\"Id\":\"\"},"
       L"\"Conversations\":[]}"},
      {"conversations that are no array", L"{\"msg\":\"conversations-list\",\"msg_id\":1,\"Conversations\":{}}",
       "wrong 'conversations-list' message!", nullptr, L""},
      {"a conversation that cannot be read is left out",
       L"{\"msg\":\"conversations-list\",\"msg_id\":1,\"Conversations\":[{\"ConnectionId\":\"a\"},"
       L"{\"ConnectionId\":\"b\",\"SipNumbers\":5},{\"ConnectionId\":\"c\",\"GroupParticipantsInfos\":"
       L"[{\"Id\":\"m\",\"Info\":{}}]},{\"ConnectionId\":\"d\"}]}",
       nullptr,
       [](JsonMsg& m) {
         auto& l = As<nv::JsonMsgConversationsList>(m);
         // Four conversations arrive and two stay. The one named "b" is dropped because its
         // SipNumbers is the number 5, and "c" because the Info of its group participant is an
         // empty object. One bad nested record is thus enough to lose the whole conversation, but
         // not its neighbours.
         ASSERT_EQ(l.conversations->size(), 2u);
         EXPECT_EQ((*l.conversations)[0].connectionId, L"a");
         // The conversation "d" was fourth in the input and now stands at index 1, which shows
         // that reading went on after the two dropped ones.
         EXPECT_EQ((*l.conversations)[1].connectionId, L"d");
       },
       L""},
      {"update", L"{\"msg\":\"conversations-list-update\",\"msg_id\":1,\"Conversations\":[],"
                 L"\"DeletedConversations\":[{\"Type\":\"Group\",\"Id\":\"g\"}]}",
       nullptr, nullptr,
       L"{\"msg\":\"conversations-list-update\",\"msg_id\":1,\"Abonent\":{\"Type\":\"Abonent\",\"Id\":\"\"},"
       L"\"Conversations\":[],\"DeletedConversations\":[{\"Type\":\"Group\",\"Id\":\"g\"}]}"},
      {"update with deleted ones that are no array",
       L"{\"msg\":\"conversations-list-update\",\"msg_id\":1,\"Conversations\":[],\"DeletedConversations\":3}",
       "wrong 'conversations-list-update' message!", nullptr, L""},
  });
}

// Covers the writing side without any read before it, which the rows above cannot do because they
// all start from received text.
TEST(PartnerMessages, NewMessagesWriteEmptyArrays) {
  nv::JsonMsgConversationsListUpdate update;
  update.msgId = 1;
  // The list is unset at this point, not merely empty.
  EXPECT_FALSE(update.conversations);
  JSON::Value out;
  ASSERT_TRUE(update.Serialize(out).IsOk());
  // Unset conversations are still written as an empty array, so a receiver cannot tell an unset
  // list from an empty one. The DeletedConversations key is likewise written when nothing was
  // deleted.
  EXPECT_EQ(msg_test::Canonical(out),
            msg_test::Canonical(L"{\"msg\":\"conversations-list-update\",\"msg_id\":1,\"Abonent\":{\"Type\":"
                                L"\"Abonent\",\"Id\":\"\"},\"Conversations\":[],\"DeletedConversations\":[]}"));
}

}  // namespace
