// The front messages: JSON in, fields, JSON out.

#include <gtest/gtest.h>

#include "MessageRows.h"
#include "vastrel_common/json/FrontMessages.h"

namespace {

namespace nv = Network::Vastrel;
namespace vcm = VastrelCommon;
using msg_test::As;
using Network::JsonMsg;

// Keys with a plain member are always written, with 0 when they were absent, while optional
// members appear in the output only if a usable value was read. That is why the first screen row
// writes no device_id and the second one does. The Abonent and Partner references of a gui action
// are written even if the input had neither.
TEST(FrontMessages, JsonInFieldsJsonOut) {
  // For the led, red 300 keeps its low eight bits, 300 - 256 = 44, and the absent blue becomes 0.
  // Enum texts are matched against known names: the call state "Ringing" is not one of them and
  // reads as Initial, but a state given as the number 3 is not text at all and fails the message.
  // A bool accepts numbers, so a SelfAutoMuteState of 0 is written back as false.
  msg_test::RunRows({
      {"led", L"{\"msg\":\"led\",\"msg_id\":1,\"led_id\":4,\"red\":300,\"green\":255}", nullptr,
       [](JsonMsg& m) { EXPECT_EQ(As<nv::JsonMsgLed>(m).red, 44); },
       L"{\"msg\":\"led\",\"msg_id\":1,\"led_id\":4,\"red\":44,\"green\":255,\"blue\":0}"},
      {"screen", L"{\"msg\":\"screen\",\"msg_id\":1,\"screen_id\":2,\"y\":8,\"width\":128,\"height\":64}", nullptr,
       [](JsonMsg& m) { EXPECT_FALSE(As<nv::JsonMsgScreen>(m).deviceId); },
       L"{\"msg\":\"screen\",\"msg_id\":1,\"screen_id\":2,\"x\":0,\"y\":8,\"width\":128,\"height\":64}"},
      {"screen with a device", L"{\"msg\":\"screen\",\"msg_id\":1,\"device_id\":\"d\"}", nullptr, nullptr,
       L"{\"msg\":\"screen\",\"msg_id\":1,\"screen_id\":0,\"x\":0,\"y\":0,\"width\":0,\"height\":0,\"device_id\":\"d\"}"},
      {"btn", L"{\"msg\":\"btn\",\"msg_id\":1,\"btn_id\":70000,\"direction_id\":2,\"action\":1,\"device_id\":\"d\"}",
       nullptr, nullptr,
       L"{\"msg\":\"btn\",\"msg_id\":1,\"btn_id\":70000,\"direction_id\":2,\"action\":1,\"device_id\":\"d\"}"},
      {"btn id above 2147483647", L"{\"msg\":\"btn\",\"msg_id\":1,\"btn_id\":3000000000}", nullptr,
       [](JsonMsg& m) { EXPECT_EQ(As<nv::JsonMsgButtonEvent>(m).btnId, 0u); },
       L"{\"msg\":\"btn\",\"msg_id\":1,\"btn_id\":0,\"direction_id\":0,\"action\":0}"},
      {"device settings", L"{\"msg\":\"intercom-device-settings\",\"msg_id\":1,"
                          L"\"free-channel-inactivity-timeout-sec\":-5,\"allow-off-partner\":1,"
                          L"\"allow-channel-wise-mic-gain\":\"yes\",\"server-1-audio-log-path\":\"../x\","
                          L"\"disable-auto-gain-control\":false}",
       nullptr,
       [](JsonMsg& m) {
         auto& s = As<nv::JsonMsgIntercomDeviceSettings>(m);
         // The timeout of -5 is not taken, and the member stays unset rather than becoming 0, so
         // its key is missing from the output.
         EXPECT_FALSE(s.freeChannelInactivityTimeoutSec);
         // The number 1 counts as true and is written back as a real bool.
         EXPECT_EQ(s.allowOffPartner, true);
         // The text "yes" is not converted to a bool. Unset is not the same as false:
         // disable-auto-gain-control was received as false and is therefore written.
         EXPECT_FALSE(s.allowChannelWiseMicGain);
       },
       L"{\"msg\":\"intercom-device-settings\",\"msg_id\":1,\"allow-off-partner\":true,"
       L"\"server-1-audio-log-path\":\"../x\",\"disable-auto-gain-control\":false}"},
      {"gui action", L"{\"msg\":\"intercom-gui-action\",\"msg_id\":1,\"ConnectionId\":\"c1\",\"SelfState\":\"Dialog\","
                     L"\"AbonentInGain\":2}",
       nullptr,
       [](JsonMsg& m) {
         auto& a = As<nv::JsonMsgIntercomGuiAction>(m);
         EXPECT_EQ(a.selfState, vcm::IntercomConnectionState::Dialog);
         // The input has the integer 2, but the member is a float, so the output is written as
         // 2.0.
         EXPECT_EQ(a.abonentInGain, 2.0f);
         // These are tests for presence, not for value. An ignoreConnection that had been read as
         // false would count as set and make this check fail.
         EXPECT_FALSE(a.selfDialogMode || a.selfCallState || a.abonentOutGain || a.slot || a.ignoreConnection);
       },
       L"{\"msg\":\"intercom-gui-action\",\"msg_id\":1,\"ConnectionId\":\"c1\",\"SelfState\":\"Dialog\","
       L"\"AbonentInGain\":2.0,\"Abonent\":{\"Type\":\"Abonent\",\"Id\":\"\"},"
       L"\"Partner\":{\"Type\":\"Abonent\",\"Id\":\"\"}}"},
      {"gui action with every member", L"{\"msg\":\"intercom-gui-action\",\"msg_id\":1,\"ConnectionId\":\"c\","
                                       L"\"Abonent\":{\"Id\":\"a\"},\"Partner\":{\"Type\":\"Group\",\"Id\":\"p\"},"
                                       L"\"SelfState\":\"Tap\",\"SelfDialogMode\":\"TappingDialog\","
                                       L"\"SelfCallState\":\"Ringing\",\"AbonentOutGain\":0.5,"
                                       L"\"PartnerAutoMuteState\":true,\"SelfAutoMuteState\":0,"
                                       L"\"DoShowCallStateIndicator\":true,\"IgnoreConnection\":false,"
                                       L"\"Slot\":{\"SlotType\":\"Slot\",\"Slots\":[3]}}",
       nullptr, [](JsonMsg& m) { EXPECT_EQ(As<nv::JsonMsgIntercomGuiAction>(m).selfCallState, vcm::IntercomCallState::Initial); },
       L"{\"msg\":\"intercom-gui-action\",\"msg_id\":1,\"ConnectionId\":\"c\","
       L"\"Abonent\":{\"Type\":\"Abonent\",\"Id\":\"a\"},\"Partner\":{\"Type\":\"Group\",\"Id\":\"p\"},"
       L"\"SelfState\":\"Tap\",\"SelfDialogMode\":\"TappingDialog\",\"SelfCallState\":\"Initial\","
       L"\"AbonentOutGain\":0.5,\"PartnerAutoMuteState\":true,\"SelfAutoMuteState\":false,"
       L"\"DoShowCallStateIndicator\":true,\"IgnoreConnection\":false,\"Slot\":{\"SlotType\":\"Slot\",\"Slots\":[3]}}"},
      {"gui action with a state that is no text", L"{\"msg\":\"intercom-gui-action\",\"msg_id\":1,\"SelfState\":3}",
       "access 'wstring' value for non-string object", nullptr, L""},
      {"gui actions: a record that cannot be read is left out",
       L"{\"msg\":\"intercom-gui-actions\",\"msg_id\":1,\"Actions\":[{\"ConnectionId\":\"a\"},{\"SelfState\":3},"
       L"{\"ConnectionId\":\"b\"}]}",
       nullptr,
       [](JsonMsg& m) {
         // The record with a SelfState of 3 would fail a single gui action, but inside the list it
         // costs only itself: the records before and after it are kept.
         auto& a = As<nv::JsonMsgIntercomGuiActions>(m);
         // Three records were sent and two remain. The check has to stop on any other size, since
         // the next line indexes the second element.
         ASSERT_EQ(a.actions.size(), 2u);
         // The record "b" was third in the input and moves up to index 1, so positions in this
         // list do not match positions in the received array.
         EXPECT_EQ(a.actions[1].connectionId, L"b");
       },
       L"{\"msg\":\"intercom-gui-actions\",\"msg_id\":1,\"Actions\":[{\"ConnectionId\":\"a\","
       L"\"Abonent\":{\"Type\":\"Abonent\",\"Id\":\"\"},\"Partner\":{\"Type\":\"Abonent\",\"Id\":\"\"}},"
       L"{\"ConnectionId\":\"b\",\"Abonent\":{\"Type\":\"Abonent\",\"Id\":\"\"},"
       L"\"Partner\":{\"Type\":\"Abonent\",\"Id\":\"\"}}]}"},
      {"gui actions without a list", L"{\"msg\":\"intercom-gui-actions\",\"msg_id\":1}", nullptr, nullptr,
       L"{\"msg\":\"intercom-gui-actions\",\"msg_id\":1,\"Actions\":[]}"},
      {"gui actions without msg_id", L"{\"msg\":\"intercom-gui-actions\",\"Actions\":[]}",
       "key not found in object{} for item access", nullptr, L""},
  });
}

}  // namespace
