// The application factory: every type name it holds builds a message of
// that type, and it refuses every other name.

#include <gtest/gtest.h>

#include <memory>

#include "JsonTestUtil.h"
#include "MessageRows.h"
#include "vastrel_common/json/JsonMsgFactory.h"
#include "vastrel_core/json/CoreMessages.h"
#include "vastrel_core/json/CoreEnums.h"

namespace {

using msg_test::MakeUsable;
using msg_test::Utf8;
using Network::JsonMsg;
using Network::Vastrel::JsonMsgFactory;

// The names in the order of comparison.
const wchar_t* const kNames[] = {
    L"login", L"server_mode", L"connections_state", L"connect", L"setup", L"set-rtp-endpoint",
    L"delete-all-registration", L"delete-registration-by-id", L"req-conversations-list", L"conversations-list",
    L"conversations-list-update", L"intercom-gui-action", L"intercom-gui-actions", L"aggr-partner-info-list",
    L"req-aggr-partner-info-list", L"req-make-sip-call", L"sip-ari-connection", L"sip-assistant-call",
    L"sip-status-list", L"sip-session-info-list", L"abonent-sip-session-info", L"make-sip-call", L"send-dtmf-req",
    L"hangup-sip-calls", L"sip-error", L"req-abonent-sip-session-info", L"req-hangup-sip-calls", L"audio-login",
    L"vu-login", L"audio-connect", L"btn", L"screen", L"led", L"partner-info-list", L"statistics",
    L"dect-unit-presence", L"dect-registration-mode-change", L"dect-unit-call-state", L"dect-partner-info-list",
    L"dect-abonent-own-name", L"dect-abonent-roaming-parameters", L"reset", L"bootloader",
    L"sip-hybrid-on-air-state", L"dect-unregistration", L"commutator-action", L"req-trunk-prx-connections",
    L"trunk-prx-connections", L"trunk-prx-connections-update", L"req-trunk-config", L"trunk-config",
    L"create-icom-connection", L"remove-icom-connection", L"intercom-device-settings", L"user-authorization",
    L"off-partner-request", L"off-partners-request", L"rest-notifications-ready",
};

// Each type is built, written, read, written, read and written again. This catches a name
// registered for the wrong class as well as a class whose output its own reader does not accept.
TEST(AppFactory, EveryTypeNameBuildsItsMessage) {
  const std::vector<std::wstring> names = JsonMsgFactory::TypeNames();
  // Comparing whole vectors also checks the order and the number of names, so a new message type
  // needs its entry in kNames at the matching position.
  ASSERT_EQ(names, std::vector<std::wstring>(std::begin(kNames), std::end(kNames)));
  for (const std::wstring& name : names) {
    // The raw pointer from the factory is owned by the caller, so it goes into a unique_ptr at
    // once.
    std::unique_ptr<JsonMsg> msg(JsonMsgFactory::Instance().Create(name));
    ASSERT_TRUE(msg) << Utf8(name);
    // The type member is what the written text is later recognised by. If it differed from the
    // registered name, reading back would build another message or none.
    EXPECT_EQ(Utf8(msg->type), Utf8(name));
    // Written and read back through the factory as the transport does.
    MakeUsable(*msg);
    // A value other than zero, so that the comparison after the read shows the id was really
    // carried over.
    msg->msgId = 77;
    JSON::Value out;
    ASSERT_TRUE(msg->Serialize(out).IsOk()) << Utf8(name);
    std::unique_ptr<JsonMsg> back(JsonMsg::CreateFromJson(out, &JsonMsgFactory::Instance(), nullptr));
    ASSERT_TRUE(back) << Utf8(name);
    EXPECT_EQ(Utf8(back->type), Utf8(name));
    EXPECT_EQ(back->msgId, 77u);
    // A message written after reading reads back to the same text ("login"
    // reads absent keys as present ones, so the first writing may differ).
    JSON::Value again;
    // This second text is the reference for the comparison below, not the first one in out:
    // reading may add keys or defaults once, but after that the text has to stay stable.
    ASSERT_TRUE(back->Serialize(again).IsOk()) << Utf8(name);
    std::unique_ptr<JsonMsg> third(JsonMsg::CreateFromJson(again, &JsonMsgFactory::Instance(), nullptr));
    ASSERT_TRUE(third) << Utf8(name);
    JSON::Value last;
    ASSERT_TRUE(third->Serialize(last).IsOk()) << Utf8(name);
    // The last text comes from the third message, which was built from again, so equality means
    // that one more read and write changes nothing.
    EXPECT_EQ(msg_test::Canonical(last), msg_test::Canonical(again)) << Utf8(name);
  }
}

// The type text alone would not show which class was built. The casts do, since dynamic_cast gives
// nullptr for any object that is not of the Core class or derived from it.
TEST(AppFactory, TypesOfTheCoreSet) {
  std::unique_ptr<JsonMsg> mode(JsonMsgFactory::Instance().Create(L"server_mode"));
  EXPECT_NE(dynamic_cast<Network::Vastrel::Core::JsonMsgServerMode*>(mode.get()), nullptr);
  std::unique_ptr<JsonMsg> state(JsonMsgFactory::Instance().Create(L"connections_state"));
  EXPECT_NE(dynamic_cast<Network::Vastrel::Core::JsonMsgConnectState*>(state.get()), nullptr);
}

// Names have to match exactly: a capital letter, a trailing space, or a hyphen in place of the
// underscore in "connections_state" is enough to be refused.
TEST(AppFactory, RefusesOtherNames) {
  for (const wchar_t* name : {L"Server_mode", L"server_mode ", L"", L"idle", L"ping", L"error", L"unknown-type",
                              L"connections-state"}) {
    // A refused name gives a null pointer, so code that creates a message from a received name has
    // to test the result before using it.
    std::unique_ptr<JsonMsg> msg(JsonMsgFactory::Instance().Create(name));
    EXPECT_FALSE(msg) << Utf8(name);
  }
}

}  // namespace
