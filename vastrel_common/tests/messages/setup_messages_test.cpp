// The application's "setup", "login" and "connect" with their device part:
// JSON in, fields, JSON out.

#include <gtest/gtest.h>

#include "MessageRows.h"
#include "vastrel_common/json/SetupMessages.h"

namespace {

namespace vcm = VastrelCommon;
using msg_test::As;
using msg_test::Merge;
using msg_test::Utf8;
using Network::JsonMsg;
using Network::Vastrel::JsonMsgLogin;
using Network::Vastrel::JsonMsgSetup;

// Exercises the setup, login and connect messages, which combine a core part with a device part.
// For setup, the input and expected texts are assembled from a common beginning and the keys of
// the case at hand, then run as rows; a second test fills a setup by hand, writes it and reads it
// back. The login test adds rows for its own keys and a direct look at serialization and log
// masking. The key "max-chans" ties the two parts together, since it sizes the per-index lists as
// well as the core part's channel arrays.
const std::wstring kSetupBase =
    L"\"msg\":\"setup\",\"msg_id\":1,\"sampling-rate\":0,\"errors\":\"\",\"build-ver\":\"\",\"build-date\":\"\","
    L"\"hw-firmware\":\"\",\"fp-firmware\":\"\"";
// The comma is added only when there are own keys, because a comma before the closing brace would
// not be valid JSON.
std::wstring SetupIn(const std::wstring& own) { return L"{\"msg\":\"setup\",\"msg_id\":1" + (own.empty() ? L"" : L"," + own) + L"}"; }
// The base holds what a setup writes even if the input has only the envelope, such as
// "sampling-rate" 0. SetupOut(L"") therefore states that the device part adds nothing to the
// output.
std::wstring SetupOut(const std::wstring& own) { return Merge(kSetupBase, own); }

TEST(SetupDevicePart, JsonInFieldsJsonOut) {
  // Bad input is handled in two ways. Some values are passed over and leave their field absent, as
  // with "gpi-amount" -1. Others fail the message: "board-revision" as text, "board-type-specific"
  // that is no array, a negative "map_key" even under an unknown name, and "max-chans" 1000, which
  // is above the limit of 256.
  msg_test::RunRows({
      {"scalars", SetupIn(L"\"registration-mode\":\"Direct\",\"UseScreensaver\":1,\"ScreensaverOnTimeS\":60,"
                          L"\"ScreensaverText\":\"zz\",\"gpi-amount\":4,\"gpo-amount\":2,"
                          L"\"custom-slots-layout-columns\":3,\"custom-slots-layout-rows\":5,"
                          L"\"ChanCtrlBlockingMode\":false,\"board-revision\":7,\"rtp-delay-ms\":20,"
                          L"\"rtp-delay-max-ms\":80,\"use-headset\":true,\"headset-speaker-gain\":0.5,"
                          L"\"headset-mic-gain\":1,\"device-speaker-gain\":-2.5,\"device-mic-gain\":3.25,"
                          L"\"info-channel-view\":1,\"info-channel-top-view\":2,\"AbonentPage\":9,"
                          L"\"gpi\":5000000000,\"gpo\":3,\"rtp-buffer-stat-period\":60,\"board-info\":\"b\","
                          L"\"system\":2,\"mobile-device-token\":\"t\",\"apns-is-production\":true"),
       nullptr,
       [](JsonMsg& m) {
         auto& s = As<JsonMsgSetup>(m);
         EXPECT_EQ(s.registrationMode, vcm::DectRegistrationMode::Direct);
         EXPECT_EQ(s.useScreensaver, true);
         // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so the reading, the
         // field and the writing all have to carry 64 bits.
         EXPECT_EQ(s.gpi, 5000000000ull);
         // The gain arrives as the integer 1 and is written as 1.0, so integers are accepted where
         // a fraction is expected.
         EXPECT_EQ(s.headsetMicGain, 1.0f);
         EXPECT_EQ(s.boardRevision, 7u);
         EXPECT_TRUE(s.sipDom.empty());
       },
       SetupOut(L"\"registration-mode\":\"Direct\",\"UseScreensaver\":true,\"ScreensaverOnTimeS\":60,"
                L"\"ScreensaverText\":\"zz\",\"gpi-amount\":4,\"gpo-amount\":2,\"custom-slots-layout-columns\":3,"
                L"\"custom-slots-layout-rows\":5,\"ChanCtrlBlockingMode\":false,\"board-revision\":7,"
                L"\"rtp-delay-ms\":20,\"rtp-delay-max-ms\":80,\"use-headset\":true,\"headset-speaker-gain\":0.5,"
                L"\"headset-mic-gain\":1.0,\"device-speaker-gain\":-2.5,\"device-mic-gain\":3.25,"
                L"\"info-channel-view\":1,\"info-channel-top-view\":2,\"AbonentPage\":9,\"gpi\":5000000000,"
                L"\"gpo\":3,\"rtp-buffer-stat-period\":60,\"board-info\":\"b\",\"system\":2,"
                L"\"mobile-device-token\":\"t\",\"apns-is-production\":true")},
      {"registration mode in lower case is absent", SetupIn(L"\"registration-mode\":\"direct\",\"gpi-amount\":-1"),
       nullptr,
       [](JsonMsg& m) {
         // Names are matched with their case: "Direct" in the row above is read, "direct" gives no
         // value and no error.
         EXPECT_FALSE(As<JsonMsgSetup>(m).registrationMode);
         EXPECT_FALSE(As<JsonMsgSetup>(m).gpiAmount);
       },
       SetupOut(L"")},
      {"per-index entries up to max-chans", SetupIn(L"\"max-chans\":2,\"sip-dom-1\":\"d\",\"sip-dom-5\":\"x\","
                                                    L"\"sip-pwd-0\":\"p\",\"sip-auto-join-enabled-1\":1,"
                                                    L"\"sip-assist-nums-0\":[],\"sip-assist-ids-1\":[\"a\",5,\"b\"],"
                                                    L"\"sip-proxy-list-1\":\"notalist\""),
       nullptr,
       [](JsonMsg& m) {
         auto& s = As<JsonMsgSetup>(m);
         // "max-chans" 2 gives the list entries 0 and 1. "sip-dom-5" lies beyond them and is
         // ignored, and entry 0 exists without a value because only "sip-dom-1" is given.
         ASSERT_EQ(s.sipDom.size(), 2u);
         EXPECT_FALSE(s.sipDom[0]);
         EXPECT_EQ(s.sipDom[1], L"d");
         EXPECT_EQ(s.sipPwd[0], L"p");
         EXPECT_EQ(s.sipAutoJoinEnabled[1], true);
         // An empty array and a missing key are different states. Entry 0 holds an empty list and
         // is written as [], entry 1 holds no list and gets no key.
         ASSERT_TRUE(s.sipAssistNums[0]);
         EXPECT_TRUE(s.sipAssistNums[0]->empty());
         EXPECT_FALSE(s.sipAssistNums[1]);
         // The input is ["a",5,"b"]. Reading ends at the first element that is no text, so "b" is
         // lost together with the 5 while "a" stays.
         EXPECT_EQ(s.sipAssistIds[1], (std::vector<std::wstring>{L"a"}));
         // Text in place of a list gives a list that is present but empty, which is why the output
         // has [] for this key.
         ASSERT_TRUE(s.sipProxyList[1]);
         EXPECT_TRUE(s.sipProxyList[1]->empty());
         // None of the input's keys fills this list; its length comes from "max-chans" alone.
         EXPECT_EQ(s.sipAbonTransport.size(), 2u);
       },
       // The core part reads the same "max-chans" and writes its two mute bits per channel.
       SetupOut(L"\"max-chans\":2,\"mute-in-0\":false,\"mute-in-1\":false,\"mute-out-0\":false,\"mute-out-1\":false,"
                L"\"sip-dom-1\":\"d\",\"sip-pwd-0\":\"p\",\"sip-auto-join-enabled-1\":true,"
                L"\"sip-assist-nums-0\":[],\"sip-assist-ids-1\":[\"a\"],\"sip-proxy-list-1\":[]")},
      {"no max-chans reads no per-index entry", SetupIn(L"\"sip-dom-0\":\"d\""), nullptr,
       [](JsonMsg& m) { EXPECT_TRUE(As<JsonMsgSetup>(m).sipDom.empty()); }, SetupOut(L"")},
      {"max-chans above the bound", SetupIn(L"\"max-chans\":1000,\"sip-dom-0\":\"d\""),
       "'max-chans' 1000 is above the limit of 256 channels", nullptr, L""},
      {"record lists", SetupIn(L"\"sip-transport-list\":[{\"PortRangeStart\":10000,\"Type\":\"TLS6\"},"
                               L"{\"PortRangeStart\":\"x\"},{}],"
                               L"\"board-info-extended\":[{\"Type\":\"MIC\",\"Presence\":true}]"),
       nullptr,
       [](JsonMsg& m) {
         auto& s = As<JsonMsgSetup>(m);
         ASSERT_TRUE(s.sipTransportList);
         // The element whose "PortRangeStart" is no integer is left out.
         ASSERT_EQ(s.sipTransportList->size(), 2u);
         // The number is read from "PortRangeStart", while the expected output carries it as
         // "PortRange".
         EXPECT_EQ((*s.sipTransportList)[0].portRangeStart, 10000);
         EXPECT_EQ((*s.sipTransportList)[0].type, vcm::SipTransportType::TLS6);
         // This is the input's third element, the empty object, moved up by the one left out. Its
         // values are the record's defaults: port 5060, and in the output a range of 4000 and the
         // type UDP.
         EXPECT_EQ((*s.sipTransportList)[1].port, 5060);
         ASSERT_TRUE(s.boardInfoExtended);
         EXPECT_EQ((*s.boardInfoExtended)[0].type, vcm::Kv514BoardType::MIC);
       },
       SetupOut(L"\"sip-transport-list\":[{\"InternalKey\":\"\",\"InternalId\":-1,\"UserName\":\"\","
                L"\"InternalInfo\":\"\",\"Port\":5060,\"PortRange\":10000,\"Type\":\"TLS6\",\"BindAddress\":\"\","
                L"\"PublicAddress\":\"\"},{\"InternalKey\":\"\",\"InternalId\":-1,\"UserName\":\"\","
                L"\"InternalInfo\":\"\",\"Port\":5060,\"PortRange\":4000,\"Type\":\"UDP\",\"BindAddress\":\"\","
                L"\"PublicAddress\":\"\"}],\"board-info-extended\":[{\"Serial\":\"\",\"Type\":\"MIC\","
                L"\"Presence\":true,\"FirmwareVersion\":\"\",\"RFPI\":\"\",\"DectRegMode\":\"Unknown\"}]")},
      {"board-type-specific: the first element of a key wins, nothing is written",
       SetupIn(L"\"board-type-specific\":[{\"map_key\":2,\"Name\":\"Kv514MicBoardSpecific\",\"Gain\":7},"
               L"{\"map_key\":2,\"Name\":\"Kv514MicBoardSpecific\",\"Gain\":9},{\"map_key\":\"1\"},"
               L"{\"map_key\":3,\"Name\":\"Other\"},{\"map_key\":4,\"Name\":\"Kv514MicBoardSpecific\"},5,"
               L"{\"map_key\":5000000000,\"Name\":\"Kv514MicBoardSpecific\"}]"),
       nullptr,
       [](JsonMsg& m) {
         auto& s = As<JsonMsgSetup>(m);
         // Two of seven elements remain. The second element with key 2 loses to the first, and the
         // text key "1", the name "Other", the bare 5 and the key 5000000000, which needs more
         // than 32 bits, are skipped without an error.
         ASSERT_EQ(s.boardTypeSpecific.size(), 2u);
         EXPECT_EQ(s.boardTypeSpecific.at(2).gain, 7);
         // The element with key 4 has no "Gain", so this 5 is the record's default.
         EXPECT_EQ(s.boardTypeSpecific.at(4).gain, 5);
       },
       SetupOut(L"")},
      {"board-type-specific that is no array", SetupIn(L"\"board-type-specific\":{}"),
       "Cannot deserialize board-type-specific", nullptr, L""},
      {"negative map key", SetupIn(L"\"board-type-specific\":[{\"map_key\":-1,\"Name\":\"x\"}]"),
       "Cannot deserialize map_key of board-type-specific", nullptr, L""},
      {"board revision of the wrong kind", SetupIn(L"\"board-revision\":\"7\""),
       "access 'unsigned int' value for object with another type", nullptr, L""},
  });
}

TEST(SetupDevicePart, FieldsOut) {
  JsonMsgSetup setup;
  setup.msgId = 1;
  // Eight channels here against four SIP entries below make it visible which part decides the
  // written "max-chans".
  setup.gainIn.assign(8, 1.0f);  // the core part's eight channels
  // The length of the list counts, not the number of values in it: one value at index 3 makes four
  // entries.
  setup.sipDom = {std::nullopt, std::nullopt, std::nullopt, L"dom"};
  setup.sipAssistNums = {std::vector<std::wstring>()};
  JSON::Value out;
  ASSERT_TRUE(setup.Serialize(out).IsOk());
  // The device part's "max-chans" replaces the core part's.
  EXPECT_EQ(out.At(L"max-chans").AsInt32(), 4);
  EXPECT_EQ(Utf8(out.At(L"sip-dom-3").AsWString()), "dom");
  EXPECT_EQ(out.At(L"sip-assist-nums-0").Size(), 0u);
  // FindItem gives null for a key that is not there, so an entry without a value is left out and
  // not written as empty text.
  EXPECT_EQ(out.FindItem(L"sip-dom-0"), nullptr);

  JsonMsgSetup back;
  ASSERT_TRUE(back.Deserialize(out).IsOk());
  ASSERT_EQ(back.sipDom.size(), 4u);
  EXPECT_EQ(back.sipDom[3], L"dom");
  EXPECT_FALSE(back.sipDom[0]);
  // Eight gains went in and four come back, because the read is sized by the 4 that the device
  // part wrote.
  EXPECT_EQ(back.gainIn.size(), 4u);

  // Through the device part alone the whole message is handled.
  Network::Vastrel::DeviceSpecificSetupData& part = setup;
  JSON::Value whole;
  // The call goes through a reference to one base of the object and still has to reach the
  // message's own Serialize; otherwise the envelope key checked next would be missing.
  ASSERT_TRUE(part.Serialize(whole).IsOk());
  EXPECT_EQ(Utf8(whole.At(L"msg").AsWString()), "setup");
}

TEST(LoginAndConnect, OwnKeysAndDevicePart) {
  // The core part refuses a login that has only the envelope and a device key, so the rows meant
  // to succeed start from this text.
  const std::wstring usable = L"\"msg\":\"login\",\"msg_id\":1,\"peer-type\":\"KV550\",\"peer-id\":\"p\",\"num-chans\":1";
  // The last column is empty in all of these rows, which rest on their checks and error texts. In
  // the row where the core part fails, "gpi-amount" 3 is in the input and still has no value
  // afterwards, so the device part must not be read before the core part has succeeded.
  msg_test::RunRows({
      {"a login without its own keys", L"{" + usable + L",\"gpi-amount\":3}", nullptr,
       [](JsonMsg& m) {
         auto& l = As<JsonMsgLogin>(m);
         // A missing class has the default Hardware, whereas the two trunk keys have none and stay
         // without a value.
         EXPECT_EQ(l.device5xxClass, vcm::Ui::Kv5xxDeviceClass::Hardware);
         EXPECT_FALSE(l.trunkOperationMode || l.trunkRole);
         EXPECT_EQ(l.gpiAmount, 3u);
       },
       L""},
      {"own keys by name", L"{" + usable + L",\"trunk-operation-mode\":\"Proxy\",\"trunk-role\":\"Partner\","
                                            L"\"device-5xx-class\":\"Emulator\"}",
       nullptr,
       [](JsonMsg& m) {
         auto& l = As<JsonMsgLogin>(m);
         EXPECT_EQ(l.trunkOperationMode, vcm::TrunkOperationMode::Proxy);
         EXPECT_EQ(l.trunkRole, vcm::TrunkRole::Partner);
         EXPECT_EQ(l.device5xxClass, vcm::Ui::Kv5xxDeviceClass::Emulator);
       },
       L""},
      {"unknown names", L"{" + usable + L",\"trunk-role\":\"Slave\",\"device-5xx-class\":\"emulator\"}", nullptr,
       [](JsonMsg& m) {
         auto& l = As<JsonMsgLogin>(m);
         EXPECT_FALSE(l.trunkRole);
         // "emulator" differs from the known name in case only and falls back to Hardware; an
         // unknown role leaves its field without a value instead.
         EXPECT_EQ(l.device5xxClass, vcm::Ui::Kv5xxDeviceClass::Hardware);
       },
       L""},
      {"the core part fails first", L"{\"msg\":\"login\",\"msg_id\":1,\"gpi-amount\":3}", "wrong 'login' message!",
       [](JsonMsg& m) { EXPECT_FALSE(As<JsonMsgLogin>(m).gpiAmount); }, L""},
      {"connect with a device part", L"{\"msg\":\"connect\",\"msg_id\":1,\"rtp-port\":5004,\"sampling-rate\":48000,"
                                     L"\"max-chans\":1,\"sip-lgn-0\":\"l\"}",
       nullptr,
       [](JsonMsg& m) {
         auto& c = As<Network::Vastrel::JsonMsgConnect>(m);
         EXPECT_EQ(c.rtpPort, 5004u);
         // "max-chans" 1 creates the single entry that index 0 needs; without that key the list
         // would be empty.
         EXPECT_EQ(c.sipLgn[0], L"l");
       },
       L""},
  });

  JsonMsgLogin login;
  // The cast makes a value that has no name, to see what is written for it.
  login.device5xxClass = vcm::Ui::Kv5xxDeviceClass(9);
  login.trunkRole = vcm::TrunkRole::Master;
  // One secret sits in a per-index list and the other in the login's own field. They share the
  // word "secret", so the one search in the log text covers both.
  login.sipPwd = {std::wstring(L"sip-secret")};
  login.password = L"login-secret";
  JSON::Value out;
  ASSERT_TRUE(login.Serialize(out).IsOk());
  // A class without a name is still written, as empty text, while the unset operation mode gets no
  // key at all.
  EXPECT_EQ(Utf8(out.At(L"device-5xx-class").AsWString()), "");
  EXPECT_EQ(Utf8(out.At(L"trunk-role").AsWString()), "Master");
  EXPECT_EQ(out.FindItem(L"trunk-operation-mode"), nullptr);
  const std::string logged = Utf8(login.ToLogString());
  EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
}

}  // namespace
