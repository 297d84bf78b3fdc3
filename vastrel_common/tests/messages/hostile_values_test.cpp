// Every value of every application message replaced, one at a time, by a
// value of another kind (null, a bool, numbers beyond every width, texts,
// arrays, objects), read through the receive path: the message is either
// dropped or read, never a crash, an escaping exception or a sanitizer
// report; and a message that was read writes a text that reads back (not
// always to the same values: numbers written unsigned and read signed, and
// keys written under one name and read under another, change on the way).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "JsonTestUtil.h"
#include "MessageRows.h"
#include "json/transport/JsonMsg.h"
#include "vastrel_common/json/JsonMsgFactory.h"
#include "vastrel_core/json/CoreEnums.h"
#include "vastrel_core/json/CoreMessages.h"

namespace {

using msg_test::Json;
using msg_test::MakeUsable;
using msg_test::Utf8;
using Network::JsonMsg;
using Network::Vastrel::JsonMsgFactory;

const wchar_t* const kHostile[] = {
    L"null", L"true", L"-1", L"4294967296", L"-9223372036854775808", L"1e300", L"\"x\"", L"[]",
    L"[1,\"a\",{},null]", L"{}",
};

// Records inside the lists, which the messages' own defaults leave empty,
// by the type names of the messages that carry them.
struct Filled {
  std::vector<std::wstring> types;
  const wchar_t* members;
};
const Filled kFilledMembers[] = {
    {{L"conversations-list", L"conversations-list-update"},
    L"\"Conversations\":[{\"ConnectionId\":\"c\",\"PartnerInfo\":{\"Ref\":{\"Type\":\"Abonent\",\"Id\":\"p\"},"
    L"\"Name\":\"n\",\"SipStatus\":\"Online\",\"DesktopSystemName\":\"Linux\"},"
    L"\"SelfIntercomState\":{\"ConnectState\":\"Dialog\",\"OperationMode\":\"Any\"},\"PartnerIntercomState\":{},"
    L"\"PageSlot\":{\"SlotType\":\"Slot\",\"Slots\":[1,2]},\"SpecialAbilities\":[[\"HangUp\"],[\"OnAir\"]],"
    L"\"SipNumbers\":[{\"Number\":\"1\",\"IsDefault\":true}],\"SipAbonent\":{\"DeviceId\":\"d\",\"Status\":\"Online\"},"
    L"\"TelHybridState\":\"OnAir\",\"LastCalledNumber\":{\"Number\":\"5\"},\"IncomingConnectionIndication\":\"Off\","
    L"\"GroupParticipantsInfos\":[{\"Id\":\"m\",\"Info\":{\"Id\":\"m\",\"DeviceType\":\"KV542\",\"IcomState\":{},"
    L"\"InGain\":1.5}}]}],\"DeletedConversations\":[{\"Type\":\"Group\",\"Id\":\"x\"}]"},
    {{L"intercom-gui-actions"},
    L"\"Actions\":[{\"ConnectionId\":\"c\",\"Abonent\":{\"Id\":\"a\"},\"Partner\":{\"Id\":\"p\"},"
    L"\"SelfState\":\"Dialog\",\"SelfDialogMode\":\"TappingDialog\",\"SelfCallState\":\"Dialog\","
    L"\"AbonentInGain\":1,\"AbonentOutGain\":2,\"PartnerAutoMuteState\":true,"
    L"\"Slot\":{\"SlotType\":\"Slot\",\"Slots\":[3]}}]"},
    {{L"aggr-partner-info-list", L"dect-partner-info-list", L"off-partners-request"},
    L"\"PartnerInfos\":[{\"Self\":{\"Type\":\"Group\",\"Id\":\"g\"},\"PartnerAggrState\":\"Tap\","
    L"\"PartnerAggrNetStatus\":\"NetConnected\",\"PartnerInfo\":{\"Ref\":{\"Id\":\"p\"}},\"SelfIntercomState\":{},"
    L"\"PartnerIntercomState\":{},\"NetworkState\":\"NetConnected\",\"ConnectionId\":\"c\",\"PartnerRef\":{\"Id\":\"p\"}}]"},
    {{L"req-aggr-partner-info-list"}, L"\"QueriedAbonents\":[{\"Id\":\"a\"}]"},
    {{L"dect-unit-presence"},
     L"\"dect-unit-presences\":[{\"dect-unit-type\":\"KV516N\",\"dect-unit-id\":\"1\",\"channel-num\":2}]"},
    {{L"dect-unregistration"}, L"\"Infos\":[{\"UnitId\":\"u\",\"ChannelNum\":1}]"},
    {{L"login", L"connect", L"setup"},
    L"\"max-chans\":2,\"sip-dom-0\":\"d\",\"sip-assist-nums-1\":[\"1\"],\"sip-auto-join-enabled-0\":true,"
    L"\"sip-transport-list\":[{\"Port\":5060,\"PortRangeStart\":4000,\"Type\":\"TLS\"}],"
    L"\"board-info-extended\":[{\"Serial\":\"s\",\"Type\":\"MIC\",\"Presence\":true,\"DectRegMode\":\"Direct\"}],"
    L"\"board-type-specific\":[{\"map_key\":1,\"Name\":\"Kv514MicBoardSpecific\",\"Gain\":3,\"GpoList\":[1,2]}],"
    L"\"registration-mode\":\"Direct\",\"board-revision\":3"},
};

// Each message as its sender writes it, with its lists filled.
std::vector<JSON::Value> Seeds() {
  std::vector<JSON::Value> seeds;
  for (const std::wstring& name : JsonMsgFactory::TypeNames()) {
    std::unique_ptr<JsonMsg> msg(JsonMsgFactory::Instance().Create(name));
    MakeUsable(*msg);
    msg->msgId = 7;
    JSON::Value written;
    EXPECT_TRUE(msg->Serialize(written).IsOk()) << Utf8(name);
    for (const Filled& filled : kFilledMembers) {
      if (std::find(filled.types.begin(), filled.types.end(), name) == filled.types.end()) continue;
      const JSON::Value extra = Json(std::wstring(L"{") + filled.members + L"}");
      for (const auto& [key, value] : extra.GetMembers()) written.Item(std::wstring_view(key)) = value;
    }
    seeds.push_back(std::move(written));
  }
  return seeds;
}

// Calls `visit` for every value below the top object, depth first.
void ForEachValue(JSON::Value& value, const std::function<void(JSON::Value&)>& visit) {
  if (value.IsObject()) {
    std::vector<std::wstring> keys;
    for (const auto& [key, member] : value.GetMembers()) keys.push_back(key);
    for (const std::wstring& key : keys) {
      JSON::Value* member = value.FindItem(key);
      visit(*member);
      ForEachValue(*member, visit);
    }
  } else if (value.IsArray()) {
    for (size_t i = 0; i < value.Size(); ++i) {
      visit(value.Element(i));
      ForEachValue(value.Element(i), visit);
    }
  }
}

std::unique_ptr<JsonMsg> Receive(const JSON::Value& value) {
  return std::unique_ptr<JsonMsg>(JsonMsg::CreateFromJson(value, &JsonMsgFactory::Instance(), nullptr));
}

TEST(HostileValues, EveryValueOfEveryMessageReplaced) {
  size_t cases = 0;
  size_t read = 0;
  for (const JSON::Value& seed : Seeds()) {
    ASSERT_TRUE(Receive(seed)) << Utf8(seed.ToText());
    JSON::Value counting = seed;
    size_t count = 0;
    ForEachValue(counting, [&](JSON::Value&) { ++count; });
    for (size_t target = 0; target < count; ++target) {
      for (const wchar_t* hostile : kHostile) {
        JSON::Value doc = seed;
        size_t at = 0;
        ForEachValue(doc, [&](JSON::Value& v) {
          if (at++ == target) v = Json(hostile);
        });
        ++cases;
        std::unique_ptr<JsonMsg> msg = Receive(doc);
        if (!msg) continue;
        ++read;
        JSON::Value out;
        ASSERT_TRUE(msg->Serialize(out).IsOk()) << Utf8(doc.ToText());
        EXPECT_TRUE(Receive(out)) << "read " << Utf8(doc.ToText()) << "\nwrote " << Utf8(out.ToText());
      }
    }
  }
  // Most replacements leave a readable message: missing and mistyped keys
  // read as their defaults.
  EXPECT_GT(read, cases / 2);
}

}  // namespace
