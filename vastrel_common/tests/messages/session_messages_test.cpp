// The session messages around a login: JSON in, fields, JSON out.

#include <gtest/gtest.h>

#include "MessageRows.h"
#include "vastrel_common/json/SessionMessages.h"

namespace {

namespace nv = Network::Vastrel;
using msg_test::As;
using msg_test::Utf8;
using Network::JsonMsg;

// Feeds session messages through a table of rows, each with a name, the JSON text, the expected
// error, a check on the typed message and the JSON expected back. A null error stands for a
// successful read, and a null check leaves the row to its other columns. The rows mix complete
// messages with missing keys and values of another type, so the differences between the two texts
// show the defaults and conversions in force. Two further tests work on message objects directly,
// for a value set before reading and for the text meant for the log.
TEST(SessionMessages, JsonInFieldsJsonOut) {
  // Several values change form on the way through. AvgRtpBufferFullness 7 comes back as 7.0,
  // NeedChangePassword 0 as false, and OverriddenRecvDelay -1, held as -1 in the field, is written
  // as 4294967295, its 32 bits read as unsigned. Optional values of another kind, such as
  // HideLiterals "no" or sampling-rate "48000", are left out of the output, while plain fields are
  // written with their defaults, for example Channels 1 in audio-login but 0 in audio-connect.
  msg_test::RunRows({
      {"reset", L"{\"msg\":\"reset\",\"msg_id\":1,\"x\":1}", nullptr, nullptr, L"{\"msg\":\"reset\",\"msg_id\":1}"},
      {"rest notifications", L"{\"msg\":\"rest-notifications-ready\",\"msg_id\":2}", nullptr, nullptr,
       L"{\"msg\":\"rest-notifications-ready\",\"msg_id\":2}"},
      {"bootloader", L"{\"msg\":\"bootloader\",\"msg_id\":1,\"DeviceReady\":1,\"FlashAddr\":\"10.0.0.9\",\"FlashPort\":69}",
       nullptr,
       [](JsonMsg& m) {
         // The number 1 reads as true and is written as a JSON true, so the numeric form does not
         // survive.
         EXPECT_EQ(As<nv::JsonMsgBootloader>(m).deviceReady, true);
         EXPECT_EQ(As<nv::JsonMsgBootloader>(m).flashPort, 69u);
       },
       L"{\"msg\":\"bootloader\",\"msg_id\":1,\"DeviceReady\":true,\"FlashAddr\":\"10.0.0.9\",\"FlashPort\":69}"},
      {"bootloader: flash values of another kind are absent",
       L"{\"msg\":\"bootloader\",\"msg_id\":1,\"FlashAddr\":5,\"FlashPort\":\"80\"}", nullptr,
       [](JsonMsg& m) {
         // FlashPort is the text "80" here and FlashAddr the number 5; both are dropped without an
         // error. The two rows that follow are stricter: DeviceReady as text and FlashPort as -1
         // each fail the whole message.
         EXPECT_FALSE(As<nv::JsonMsgBootloader>(m).flashPort);
         EXPECT_FALSE(As<nv::JsonMsgBootloader>(m).deviceReady);
       },
       L"{\"msg\":\"bootloader\",\"msg_id\":1}"},
      {"bootloader: DeviceReady that is text", L"{\"msg\":\"bootloader\",\"msg_id\":1,\"DeviceReady\":\"yes\"}",
       "access numeric value for object with another type", nullptr, L""},
      {"bootloader: a negative FlashPort", L"{\"msg\":\"bootloader\",\"msg_id\":1,\"FlashPort\":-1}",
       "overflow 'uint32_t' value", nullptr, L""},
      {"user authorization", L"{\"msg\":\"user-authorization\",\"msg_id\":1,\"Login\":\"op\",\"Password\":\"pw\","
                             L"\"NewPassword\":\"np\",\"NeedAuthorize\":true,\"NeedChangePassword\":0,"
                             L"\"AuthorizationalResult\":false,\"Error\":\"e\",\"ShowLastLiteral\":1,"
                             L"\"HideLiterals\":\"no\"}",
       nullptr, [](JsonMsg& m) { EXPECT_FALSE(As<nv::JsonMsgUserAuthorization>(m).hideLiterals); },
       L"{\"msg\":\"user-authorization\",\"msg_id\":1,\"Login\":\"op\",\"Password\":\"pw\",\"NewPassword\":\"np\","
       L"\"NeedAuthorize\":true,\"NeedChangePassword\":false,\"AuthorizationalResult\":false,\"Error\":\"e\","
       L"\"ShowLastLiteral\":true}"},
      {"statistics", L"{\"msg\":\"statistics\",\"msg_id\":1,\"MinRtpBufferFullness\":5,\"AvgRtpBufferFullness\":7,"
                     L"\"MaxRtpBufferFullness\":\"9\"}",
       nullptr, nullptr,
       L"{\"msg\":\"statistics\",\"msg_id\":1,\"MinRtpBufferFullness\":5,\"AvgRtpBufferFullness\":7.0}"},
      {"vu-login", L"{\"msg\":\"vu-login\",\"msg_id\":1,\"StreamId\":7}", nullptr, nullptr,
       L"{\"msg\":\"vu-login\",\"msg_id\":1,\"StreamId\":\"\"}"},
      {"audio-login without keys", L"{\"msg\":\"audio-login\",\"msg_id\":1}", nullptr,
       [](JsonMsg& m) { EXPECT_EQ(As<nv::JsonMsgAudioLogin>(m).channels, 1u); },
       L"{\"msg\":\"audio-login\",\"msg_id\":1,\"StreamId\":\"\",\"Channels\":1,\"OverriddenRecvDelay\":0,"
       L"\"OverriddenRecvDelayMax\":0}"},
      {"audio-login", L"{\"msg\":\"audio-login\",\"msg_id\":1,\"StreamId\":\"s\",\"Channels\":2,"
                      L"\"OverriddenRecvDelay\":-1,\"OverriddenRecvDelayMax\":40}",
       nullptr, [](JsonMsg& m) { EXPECT_EQ(As<nv::JsonMsgAudioLogin>(m).overriddenRecvDelay, -1); },
       L"{\"msg\":\"audio-login\",\"msg_id\":1,\"StreamId\":\"s\",\"Channels\":2,\"OverriddenRecvDelay\":4294967295,"
       L"\"OverriddenRecvDelayMax\":40}"},
      {"audio-connect without keys", L"{\"msg\":\"audio-connect\",\"msg_id\":1}", nullptr, nullptr,
       L"{\"msg\":\"audio-connect\",\"msg_id\":1,\"RecvDelayMax\":0,\"RecvDelay\":0,\"SamplingRate\":0,\"Channels\":0,"
       L"\"RtpAudioPacketLengthMs\":10,\"StretchBufParams\":{\"Type\":\"Default\",\"Args\":\"\"}}"},
      {"audio-connect", L"{\"msg\":\"audio-connect\",\"msg_id\":1,\"RecvDelayMax\":90,\"RecvDelay\":30,"
                        L"\"SamplingRate\":48000,\"Channels\":2,\"RtpAudioPacketLengthMs\":5,"
                        L"\"StretchBufParams\":{\"Type\":\"Soxr\",\"Args\":\"q\"}}",
       nullptr,
       [](JsonMsg& m) { EXPECT_EQ(As<nv::JsonMsgAudioConnect>(m).stretchBufParams.type, Network::StretchBufferType::Soxr); },
       L"{\"msg\":\"audio-connect\",\"msg_id\":1,\"RecvDelayMax\":90,\"RecvDelay\":30,\"SamplingRate\":48000,"
       L"\"Channels\":2,\"RtpAudioPacketLengthMs\":5,\"StretchBufParams\":{\"Type\":\"Soxr\",\"Args\":\"q\"}}"},
      {"set-rtp-endpoint without a rate", L"{\"msg\":\"set-rtp-endpoint\",\"msg_id\":1,\"rtp-addr0\":\"a\","
                                          L"\"rtp-port\":5004,\"sampling-rate\":\"48000\"}",
       nullptr, nullptr,
       L"{\"msg\":\"set-rtp-endpoint\",\"msg_id\":1,\"rtp-addr0\":\"a\",\"rtp-addr1\":\"\",\"rtp-port\":5004}"},
      {"set-rtp-endpoint", L"{\"msg\":\"set-rtp-endpoint\",\"msg_id\":1,\"sampling-rate\":48000}", nullptr, nullptr,
       L"{\"msg\":\"set-rtp-endpoint\",\"msg_id\":1,\"rtp-addr0\":\"\",\"rtp-addr1\":\"\",\"rtp-port\":0,"
       L"\"sampling-rate\":48000}"},
      {"send-dtmf-req", L"{\"msg\":\"send-dtmf-req\",\"msg_id\":1,\"VtlAbonent\":{\"Type\":\"Group\",\"Id\":\"g\"},"
                        L"\"DTMF\":\"12#\"}",
       nullptr, nullptr,
       L"{\"msg\":\"send-dtmf-req\",\"msg_id\":1,\"VtlAbonent\":{\"Type\":\"Group\",\"Id\":\"g\"},\"DTMF\":\"12#\"}"},
      {"send-dtmf-req without keys", L"{\"msg\":\"send-dtmf-req\",\"msg_id\":1}", nullptr, nullptr,
       L"{\"msg\":\"send-dtmf-req\",\"msg_id\":1,\"VtlAbonent\":{\"Type\":\"Abonent\",\"Id\":\"\"},\"DTMF\":\"\"}"},
  });
}

// Deserialize leaves Channels untouched when the key is missing, so an object that already holds
// values mixes old and new ones.
TEST(SessionMessages, AudioChannelsKeepTheirValueWhenMissing) {
  nv::JsonMsgAudioConnect connect;
  connect.channels = 6;
  // RecvDelay is present so that a read which did nothing at all would fail below, although
  // Channels would still be 6.
  ASSERT_TRUE(connect.Deserialize(msg_test::Json(L"{\"msg_id\":1,\"RecvDelay\":3}")).IsOk());
  EXPECT_EQ(connect.channels, 6u);
  EXPECT_EQ(connect.recvDelay, 3);
}

// Serialize writes the passwords in plain form, as the user authorization row shows, so the
// masking belongs to ToLogString alone.
TEST(SessionMessages, PasswordsAreMaskedInTheLog) {
  nv::JsonMsgUserAuthorization auth;
  auth.login = L"op";
  auth.password = L"first-secret";
  auth.newPassword = L"second-secret";
  const std::string logged = Utf8(auth.ToLogString());
  // Both passwords contain "secret", so this one search catches either of them.
  EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
  // The login must still appear; without this check an empty log text would pass.
  EXPECT_NE(logged.find("op"), std::string::npos) << logged;
}

}  // namespace
