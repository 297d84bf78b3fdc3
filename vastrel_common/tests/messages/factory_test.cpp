// The application factory: every type name it holds builds a message of
// that type, and it refuses every other name.

#include <gtest/gtest.h>

#include <memory>

#include "JsonTestUtil.h"
#include "vastrel_common/json/JsonMsgFactory.h"
#include "vastrel_core/json/CoreMessages.h"

namespace {

using msg_test::Utf8;
using Network::JsonMsg;
using Network::Vastrel::JsonMsgFactory;

TEST(AppFactory, EveryTypeNameBuildsItsMessage) {
  const std::vector<std::wstring> names = JsonMsgFactory::TypeNames();
  ASSERT_FALSE(names.empty());
  for (const std::wstring& name : names) {
    std::unique_ptr<JsonMsg> msg(JsonMsgFactory::Instance().Create(name));
    ASSERT_TRUE(msg) << Utf8(name);
    EXPECT_EQ(Utf8(msg->type), Utf8(name));
    // Written and read back through the factory as the transport does.
    msg->msgId = 77;
    JSON::Value out;
    ASSERT_TRUE(msg->Serialize(out).IsOk()) << Utf8(name);
    std::unique_ptr<JsonMsg> back(JsonMsg::CreateFromJson(out, &JsonMsgFactory::Instance(), nullptr));
    ASSERT_TRUE(back) << Utf8(name);
    EXPECT_EQ(Utf8(back->type), Utf8(name));
    EXPECT_EQ(back->msgId, 77u);
  }
}

TEST(AppFactory, TypesOfTheCoreSet) {
  std::unique_ptr<JsonMsg> mode(JsonMsgFactory::Instance().Create(L"server_mode"));
  EXPECT_NE(dynamic_cast<Network::Vastrel::Core::JsonMsgServerMode*>(mode.get()), nullptr);
  std::unique_ptr<JsonMsg> state(JsonMsgFactory::Instance().Create(L"connections_state"));
  EXPECT_NE(dynamic_cast<Network::Vastrel::Core::JsonMsgConnectState*>(state.get()), nullptr);
}

TEST(AppFactory, RefusesOtherNames) {
  for (const wchar_t* name : {L"Server_mode", L"server_mode ", L"", L"idle", L"ping", L"error", L"unknown-type",
                              L"connections-state"}) {
    std::unique_ptr<JsonMsg> msg(JsonMsgFactory::Instance().Create(name));
    EXPECT_FALSE(msg) << Utf8(name);
  }
}

}  // namespace
