// The trunk, intercom-connection and commutator messages: JSON in, fields,
// JSON out.

#include <gtest/gtest.h>

#include "MessageRows.h"
#include "vastrel_common/json/TrunkMessages.h"

namespace {

namespace nv = Network::Vastrel;
namespace vcm = VastrelCommon;
using msg_test::As;
using msg_test::Utf8;
using Network::JsonMsg;

// Checks the trunk, intercom-connection and commutator messages, both through rows of JSON text
// and through objects filled by hand, written and read back. The rows concentrate on input that is
// incomplete or not recognized, where each key has its own rule: a default, an absent value or a
// failed message. The round trips use values that differ from the defaults, so that a lost member
// shows. The reference texts declared here are put together with a message head to build the rows'
// input and expected output.
const std::wstring kNewRef = L"{\"Type\":\"Abonent\",\"Id\":\"\"}";
const std::wstring kRefA = L"{\"Type\":\"Abonent\",\"Id\":\"a\"}";
const std::wstring kRefB = L"{\"Type\":\"Group\",\"Id\":\"b\"}";

// The common base gives no access to the role, so the concrete type is found by trying casts. A
// pointer dynamic_cast gives null on a mismatch and lets the next one try; whatever is left is
// taken as a proxy-connections message. Both request messages are expected to match the first
// cast.
vcm::TrunkRole RoleOf(JsonMsg& m) {
  if (auto* request = dynamic_cast<nv::JsonMsgTrunkRequest*>(&m)) return request->role;
  if (auto* config = dynamic_cast<nv::JsonMsgTrunkConfig*>(&m)) return config->role;
  return As<nv::JsonMsgTrunkProxyConnections>(m).role;
}

TEST(TrunkMessages, RoleInEveryTrunkMessage) {
  for (const wchar_t* type :
       {L"req-trunk-config", L"req-trunk-prx-connections", L"trunk-config", L"trunk-prx-connections"}) {
    // The row names repeat for each of the four message types, so the trace is what tells in a
    // failure which type was being read.
    SCOPED_TRACE(Utf8(type));
    // The object is left open on purpose: each row adds its own keys and the closing brace.
    const std::wstring head = L"{\"msg\":\"" + std::wstring(type) + L"\",\"msg_id\":1";
    // A missing role and an unknown one are kept apart. No key gives Unknown, while "partner",
    // which differs from the known name only in case, gives Master.
    msg_test::RunRows({
        {"Partner", head + L",\"TrunkId\":\"t1\",\"Role\":\"Partner\"}", nullptr,
         [](JsonMsg& m) { EXPECT_EQ(RoleOf(m), vcm::TrunkRole::Partner); }, L""},
        {"no role", head + L"}", nullptr, [](JsonMsg& m) { EXPECT_EQ(RoleOf(m), vcm::TrunkRole::Unknown); }, L""},
        {"unknown role", head + L",\"Role\":\"partner\"}", nullptr,
         [](JsonMsg& m) { EXPECT_EQ(RoleOf(m), vcm::TrunkRole::Master); }, L""},
    });
  }
  // A role missing from the input is still written, under the name "Unknown", so the output has
  // one key more than the input.
  msg_test::RunRows({
      {"request out", L"{\"msg\":\"req-trunk-prx-connections\",\"msg_id\":1,\"TrunkId\":\"t1\"}", nullptr, nullptr,
       L"{\"msg\":\"req-trunk-prx-connections\",\"msg_id\":1,\"TrunkId\":\"t1\",\"Role\":\"Unknown\"}"},
  });
}

TEST(TrunkMessages, TrunkConfigDefaults) {
  msg_test::RunRows({
      {"channels without a codec name", L"{\"msg\":\"trunk-config\",\"msg_id\":1,\"AudioIoCount\":2}", nullptr,
       [](JsonMsg& m) {
         auto& c = As<nv::JsonMsgTrunkConfig>(m);
         // With "AudioIoCount" 2 and no codec name the format falls back to PCM16Fixed and takes
         // its channel count from that key. Nothing in the input gives a sampling rate, so it
         // stays 0.
         EXPECT_EQ(c.rtpAudioFormat.GetCodecType(), media::AudioCodecType::PCM16Fixed);
         EXPECT_EQ(c.rtpAudioFormat.GetNumChans(), 2u);
         EXPECT_EQ(c.rtpAudioFormat.GetSampleFreq(), 0u);
         EXPECT_EQ(c.rtpAudioDataLength, 1u);
         EXPECT_EQ(c.streamingProtocol, Vastrel::Core::StreamingProtocol::RtpOverUdp);
         // The expected parameters are asked for by device type and not spelled out, so this line
         // follows that function if its values for a trunk change.
         EXPECT_EQ(c.rtpIoSyncParams, Vastrel::Core::GetDefaultRtpIoSyncParams(Vastrel::Core::DeviceType::Trunk));
         EXPECT_TRUE(c.abonents.empty());
       },
       L""},
      {"neither key", L"{\"msg\":\"trunk-config\",\"msg_id\":1}", nullptr,
       [](JsonMsg& m) { EXPECT_EQ(As<nv::JsonMsgTrunkConfig>(m).rtpAudioFormat.GetNumChans(), 0u); }, L""},
      {"a codec by name", L"{\"msg\":\"trunk-config\",\"msg_id\":1,\"AudioIoCount\":1,\"RtpAudioCodecType\":\"OPUS\"}",
       nullptr,
       [](JsonMsg& m) {
         auto& c = As<nv::JsonMsgTrunkConfig>(m);
         EXPECT_EQ(c.rtpAudioFormat.GetCodecType(), media::AudioCodecType::OPUS);
         // The input names the codec and nothing else, yet the format must come with a parameter
         // object. Only its presence is checked, not its content.
         EXPECT_NE(c.rtpAudioFormat.GetCodecParameters(), nullptr) << "the codec's default parameters";
       },
       L""},
      {"unknown streaming protocol", L"{\"msg\":\"trunk-config\",\"msg_id\":1,\"StreamingProtocol\":\"rtpovertcp\"}",
       nullptr,
       [](JsonMsg& m) {
         // "rtpovertcp" matches RtpOverTcp in all but case and is still unknown, so the result is
         // the default protocol, UDP, without an error.
         EXPECT_EQ(As<nv::JsonMsgTrunkConfig>(m).streamingProtocol, Vastrel::Core::StreamingProtocol::RtpOverUdp);
       },
       L""},
      {"abonents that are no array", L"{\"msg\":\"trunk-config\",\"msg_id\":1,\"Abonents\":5}",
       "access array[] size for non-array object", nullptr, L""},
  });
  // This object is never read into, so the checks show the values a new message starts with,
  // whereas the rows show what holds after a read.
  nv::JsonMsgTrunkConfig fresh;
  EXPECT_EQ(fresh.rtpIoSyncParams.scheme, Network::SyncScheme::NoSync);
  EXPECT_EQ(fresh.rtpIoSyncParams.resamplerType, Network::ResamplerType::Bez6);
  EXPECT_EQ(fresh.rtpAudioDataLength, 1u);
}

TEST(TrunkMessages, TrunkConfigRoundTrip) {
  nv::JsonMsgTrunkConfig config;
  config.msgId = 4;
  config.trunkId = L"t";
  config.role = vcm::TrunkRole::Partner;
  config.title = L"Trunk one";
  // Format, protocol, data length and role all differ from the defaults seen above, such as
  // PCM24Fixed against PCM16Fixed or 5 against 1. A member that was not carried over would
  // therefore fail its check.
  config.rtpAudioFormat = media::AudioFormat(media::AudioCodecType::PCM24Fixed, 48000, 2);
  config.streamingProtocol = Vastrel::Core::StreamingProtocol::RtpOverTcp;
  config.rtpAudioDataLength = 5;
  config.rtpIoSyncParams = {Network::SyncScheme::PtpOn, Network::ResamplerType::Lg6};
  // The numbers 3 and 7 are neither consecutive nor equal to the positions 0 and 1, so a reader
  // that numbered the entries by position would be noticed. The second entry has only its number,
  // with an empty title and a new reference.
  config.abonents = {{3, L"first", {vcm::AbonentType::Group, L"g"}}, {7, L"", {}}};
  JSON::Value out;
  ASSERT_TRUE(config.Serialize(out).IsOk());
  // The written name is checked on its own, because the round trip would also pass with a wrong
  // spelling that the reader happens to share.
  EXPECT_EQ(Utf8(out.At(L"StreamingProtocol").AsWString()), "RtpOverTcp");

  nv::JsonMsgTrunkConfig back;
  ASSERT_TRUE(back.Deserialize(out).IsOk());
  EXPECT_EQ(back.trunkId, L"t");
  EXPECT_EQ(back.role, vcm::TrunkRole::Partner);
  EXPECT_EQ(back.title, L"Trunk one");
  EXPECT_EQ(back.rtpAudioFormat, config.rtpAudioFormat);
  EXPECT_EQ(back.streamingProtocol, Vastrel::Core::StreamingProtocol::RtpOverTcp);
  EXPECT_EQ(back.rtpAudioDataLength, 5u);
  EXPECT_EQ(back.rtpIoSyncParams, config.rtpIoSyncParams);
  ASSERT_EQ(back.abonents.size(), 2u);
  EXPECT_EQ(back.abonents[0].audioIoNum, 3u);
  EXPECT_EQ(back.abonents[0].title, L"first");
  EXPECT_EQ(back.abonents[0].linkedAboRef, config.abonents[0].linkedAboRef);
  EXPECT_EQ(back.abonents[1].audioIoNum, 7u);
}

TEST(TrunkMessages, ProxyConnections) {
  nv::JsonMsgTrunkProxyConnectionsUpdate update;
  update.msgId = 5;
  update.trunkId = L"t";
  nv::JsonMsgTrunkProxyConnections::ConnectionInfo connection;
  connection.trunkAboIoNum = 2;
  connection.proxyAbonentInfo.netStatus = vcm::IntercomNetworkStatus::NetConnected;
  connection.proxyAbonentInfo.isIgnoringConnection = true;
  // The two references differ in type and id, so a changed order or a repeated element fails the
  // comparison of the lists.
  connection.partnerRefs = {{vcm::AbonentType::Abonent, L"p1"}, {vcm::AbonentType::Group, L"p2"}};
  update.connections = {connection};
  // The members are given in order: the channel number, the proxy's reference and the partner
  // list, which is left empty for the check on the output.
  update.deletedConnections = {{9, {vcm::AbonentType::Abonent, L"gone"}, {}}};
  JSON::Value out;
  ASSERT_TRUE(update.Serialize(out).IsOk());
  EXPECT_TRUE(out.At(L"DeletedConnections").GetElements()[0].At(L"PartnerRefs").IsArray()) << "empty lists too";

  // Reading goes through the factory here, so the class is picked from the JSON and not named by
  // the test. The result belongs to the caller, and the unique_ptr releases it.
  std::unique_ptr<JsonMsg> back(JsonMsg::CreateFromJson(out, &nv::JsonMsgFactory::Instance(), nullptr));
  ASSERT_TRUE(back);
  auto& read = As<nv::JsonMsgTrunkProxyConnectionsUpdate>(*back);
  ASSERT_EQ(read.connections.size(), 1u);
  EXPECT_EQ(read.connections[0].trunkAboIoNum, 2u);
  EXPECT_EQ(read.connections[0].proxyAbonentInfo.netStatus, vcm::IntercomNetworkStatus::NetConnected);
  EXPECT_TRUE(read.connections[0].proxyAbonentInfo.isIgnoringConnection);
  EXPECT_EQ(read.connections[0].partnerRefs, connection.partnerRefs);
  ASSERT_EQ(read.deletedConnections.size(), 1u);
  EXPECT_EQ(read.deletedConnections[0].trunkAboIoNum, 9u);
  EXPECT_EQ(read.deletedConnections[0].proxyAbonentRef.id, L"gone");
  // The list was written as an empty array and comes back as an empty list.
  EXPECT_TRUE(read.deletedConnections[0].partnerRefs.empty());

  // A connection without members reads as defaults, with channel number 0 and no partners. A
  // "PartnerRefs" that is present but no array fails the whole message, even though it sits inside
  // a list element.
  msg_test::RunRows({
      {"connection without its members",
       L"{\"msg\":\"trunk-prx-connections\",\"msg_id\":1,\"Connections\":[{}]}", nullptr,
       [](JsonMsg& m) {
         auto& c = As<nv::JsonMsgTrunkProxyConnections>(m);
         ASSERT_EQ(c.connections.size(), 1u);
         EXPECT_EQ(c.connections[0].trunkAboIoNum, 0u);
         EXPECT_TRUE(c.connections[0].partnerRefs.empty());
       },
       L""},
      {"partner refs that are no array",
       L"{\"msg\":\"trunk-prx-connections-update\",\"msg_id\":1,\"DeletedConnections\":[{\"PartnerRefs\":{}}]}",
       "access array[] size for non-array object", nullptr, L""},
  });
}

TEST(TrunkMessages, IntercomConnections) {
  msg_test::RunRows({
      {"create with a slot",
       L"{\"msg\":\"create-icom-connection\",\"msg_id\":1,\"Self\":" + kRefA + L",\"Partner\":" + kRefB +
           L",\"ConnectionType\":\"GroupConnection\",\"SelfSlot\":4}",
       nullptr,
       [](JsonMsg& m) {
         auto& c = As<nv::JsonMsgCreateIntercomConnection>(m);
         // Comparing with an optional checks two things at once: that a slot is present and that
         // it is 4.
         EXPECT_EQ(c.selfSlot, std::optional<uint32_t>(4));
         EXPECT_EQ(c.partner.id, L"b");
         EXPECT_EQ(c.connectionType, vcm::IntercomConnectionType::GroupConnection);
       },
       L"{\"msg\":\"create-icom-connection\",\"msg_id\":1,\"Self\":" + kRefA + L",\"Partner\":" + kRefB +
           L",\"ConnectionType\":\"GroupConnection\",\"SelfSlot\":4}"},
      {"create without a slot", L"{\"msg\":\"create-icom-connection\",\"msg_id\":1,\"ConnectionType\":\"x\"}", nullptr,
       [](JsonMsg& m) {
         auto& c = As<nv::JsonMsgCreateIntercomConnection>(m);
         // An absent slot gets no key in the output, so it stays distinct from slot 0. The text
         // "4" in the next row also counts as absent and is not converted.
         EXPECT_FALSE(c.selfSlot.has_value());
         // The unknown name "x" is replaced by PartnerConnection, and the output carries that
         // name, not the one received.
         EXPECT_EQ(c.connectionType, vcm::IntercomConnectionType::PartnerConnection);
       },
       L"{\"msg\":\"create-icom-connection\",\"msg_id\":1,\"Self\":" + kNewRef + L",\"Partner\":" + kNewRef +
           L",\"ConnectionType\":\"PartnerConnection\"}"},
      {"create with a slot that is no number", L"{\"msg\":\"create-icom-connection\",\"msg_id\":1,\"SelfSlot\":\"4\"}",
       nullptr, [](JsonMsg& m) { EXPECT_FALSE(As<nv::JsonMsgCreateIntercomConnection>(m).selfSlot.has_value()); },
       L""},
      {"remove", L"{\"msg\":\"remove-icom-connection\",\"msg_id\":2,\"ConnectionId\":\"c\"}", nullptr, nullptr,
       L"{\"msg\":\"remove-icom-connection\",\"msg_id\":2,\"ConnectionId\":\"c\",\"RequesterId\":\"\"}"},
  });
}

TEST(TrunkMessages, CommutatorAction) {
  // The head has no closing brace, so head + L"}" is the smallest message and other rows append
  // their keys first.
  const std::wstring head = L"{\"msg\":\"commutator-action\",\"msg_id\":1";
  // Each section of the action is optional and is written only if it is present, so a message with
  // the envelope alone comes back as the envelope alone.
  msg_test::RunRows({
      {"blocked alone, empty", head + L",\"BlockedAbonents\":[]}", nullptr,
       [](JsonMsg& m) {
         auto& a = As<nv::JsonMsgCommutatorAction>(m);
         // An empty list and a missing one mean different things here. "BlockedAbonents" given as
         // [] must be present, hold nothing and be written again as [].
         ASSERT_TRUE(a.blockedAbonents.has_value());
         EXPECT_TRUE(a.blockedAbonents->empty());
         // The || asks each optional whether it has a value, not what it contains, so a section
         // that was present but empty would fail this check as well.
         EXPECT_FALSE(a.abonentsRowStates || a.abonentSlotStates || a.connectedAbonents || a.disconnectedAbonents ||
                      a.tappedAbonentInfo);
       },
       head + L",\"BlockedAbonents\":[]}"},
      {"nothing", head + L"}", nullptr, nullptr, head + L"}"},
      {"connected with a source alone", head + L",\"ConnectedAbonents\":{\"Source\":" + kRefA + L"}}", nullptr,
       [](JsonMsg& m) {
         auto& a = As<nv::JsonMsgCommutatorAction>(m);
         ASSERT_TRUE(a.connectedAbonents.has_value());
         EXPECT_EQ(a.connectedAbonents->source.id, L"a");
         // In this single pair a missing destination becomes a new reference and is written out.
         // In the list of disconnected pairs the same gap fails the message, as the next row
         // shows, so the two readers cannot share one rule.
         EXPECT_EQ(a.connectedAbonents->destination, vcm::IntercomAbonentRef());
       },
       head + L",\"ConnectedAbonents\":{\"Source\":" + kRefA + L",\"Destination\":" + kNewRef + L"}}"},
      {"disconnected without a destination", head + L",\"DisconnectedAbonents\":[{\"Source\":" + kRefA + L"}]}",
       "key not found in object{} for item access", nullptr, L""},
      {"disconnected, two pairs",
       head + L",\"DisconnectedAbonents\":[{\"Source\":" + kRefA + L",\"Destination\":" + kRefB + L"},{\"Source\":" +
           kRefB + L",\"Destination\":" + kRefA + L"}]}",
       nullptr,
       [](JsonMsg& m) {
         auto& a = As<nv::JsonMsgCommutatorAction>(m);
         ASSERT_TRUE(a.disconnectedAbonents.has_value());
         ASSERT_EQ(a.disconnectedAbonents->size(), 2u);
         // The second pair is the first one reversed. Swapped ends, or the first pair read twice,
         // would give the wrong ids here.
         EXPECT_EQ((*a.disconnectedAbonents)[1].source.id, L"b");
         EXPECT_EQ((*a.disconnectedAbonents)[1].destination.id, L"a");
       },
       head + L",\"DisconnectedAbonents\":[{\"Source\":" + kRefA + L",\"Destination\":" + kRefB +
           L"},{\"Source\":" + kRefB + L",\"Destination\":" + kRefA + L"}]}"},
      {"tapped without a state", head + L",\"TappedAbonentInfo\":{\"Ref\":" + kRefA + L"}}", nullptr,
       [](JsonMsg& m) { EXPECT_FALSE(As<nv::JsonMsgCommutatorAction>(m).tappedAbonentInfo.has_value()); },
       head + L"}"},
      {"tapped", head + L",\"TappedAbonentInfo\":{\"Ref\":" + kRefA +
                     L",\"State\":{\"IcomState\":\"Listen\",\"OutGain\":-6.5}}}",
       nullptr,
       [](JsonMsg& m) {
         auto& a = As<nv::JsonMsgCommutatorAction>(m);
         // "Ref" alone is not enough for this section: without "State", as in the row before, it
         // reads as absent without an error and is not written.
         ASSERT_TRUE(a.tappedAbonentInfo.has_value());
         EXPECT_EQ(a.tappedAbonentInfo->ref.id, L"a");
         EXPECT_EQ(a.tappedAbonentInfo->state.icomState, vcm::IntercomConnectionState::Listen);
         // -6.5 can be held exactly as a binary fraction, so it also comes back as the same digits
         // in the output text.
         EXPECT_FLOAT_EQ(a.tappedAbonentInfo->state.outGain, -6.5f);
       },
       head + L",\"TappedAbonentInfo\":{\"Ref\":" + kRefA +
           L",\"State\":{\"IcomState\":\"Listen\",\"OutGain\":-6.5}}}"},
      {"tapped with an unknown state", head + L",\"TappedAbonentInfo\":{\"Ref\":{},\"State\":{\"IcomState\":\"x\"}}}",
       nullptr,
       [](JsonMsg& m) {
         auto& a = As<nv::JsonMsgCommutatorAction>(m);
         ASSERT_TRUE(a.tappedAbonentInfo.has_value());
         // An empty "Ref" object is enough for the section to be present. The unknown state "x"
         // reads as Off, and the missing gain as 0.
         EXPECT_EQ(a.tappedAbonentInfo->state.icomState, vcm::IntercomConnectionState::Off);
         EXPECT_EQ(a.tappedAbonentInfo->state.outGain, 0.0f);
       },
       L""},
      {"rows and slots",
       head + L",\"AbonentsRowStates\":[{\"SlotType\":\"Destination\",\"SelectedPageNumber\":2}],"
              L"\"AbonentSlotStates\":[{\"SlotType\":\"Source\",\"AbonentId\":\"a\",\"NewSlot\":3}]}",
       nullptr,
       [](JsonMsg& m) {
         auto& a = As<nv::JsonMsgCommutatorAction>(m);
         // Both optionals have to hold a value before the dereferences below, since reading
         // through an empty std::optional is undefined. The assert ends the check early in that
         // case.
         ASSERT_TRUE(a.abonentsRowStates && a.abonentSlotStates);
         ASSERT_EQ(a.abonentsRowStates->size(), 1u);
         EXPECT_EQ((*a.abonentsRowStates)[0].slotType, vcm::CommutatorSlotType::Destination);
         // The page number is itself optional, as is the new slot further down, so the comparison
         // fails for a missing number as well as for a wrong one.
         EXPECT_EQ((*a.abonentsRowStates)[0].selectedPageNumber, std::optional<uint32_t>(2));
         ASSERT_EQ(a.abonentSlotStates->size(), 1u);
         EXPECT_EQ((*a.abonentSlotStates)[0].abonentId, L"a");
         EXPECT_EQ((*a.abonentSlotStates)[0].newSlot, std::optional<uint32_t>(3));
       },
       L""},
      {"row states that are no array", head + L",\"AbonentsRowStates\":\"x\"}",
       "access array[] size for non-array object", nullptr, L""},
  });
}

}  // namespace
