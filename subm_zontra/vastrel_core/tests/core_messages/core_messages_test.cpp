// "login", "connect", "connections_state", "server_mode" and the core
// factory: JSON in, fields, JSON out, and the texts of refused messages.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "JsonTestUtil.h"
#include "vastrel_core/json/CoreMessages.h"

namespace {

namespace core = Network::Vastrel::Core;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::Merge;
using msg_test::Utf8;
using Vastrel::Core::DeviceType;

// The keys every setup body writes.
const std::wstring kSetupKeys =
    L"\"errors\":\"\",\"build-ver\":\"\",\"build-date\":\"\",\"hw-firmware\":\"\",\"fp-firmware\":\"\"";
// The keys a login writes besides the setup body and the row's own.
const std::wstring kLoginKeys =
    L"\"guid\":\"\",\"rtp-addr\":\"\",\"rtp-addr2\":\"\",\"rtp-port\":0,\"tcp-addr-server-a\":\"\","
    L"\"tcp-addr-server-a2\":\"\",\"tcp-port-server-a\":0,\"tcp-addr-server-b\":\"\",\"tcp-addr-server-b2\":\"\","
    L"\"tcp-port-server-b\":0,\"login\":\"\",\"password\":\"\",\"protocol-version\":0,"
    L"\"rtp-sync-protocol-version\":0,\"mac-addr\":\"\",\"mac-addr2\":\"\"";

// One login as text, with what reading it and writing it back must give. The test wraps `in` in an
// envelope, reads it, compares the error, runs `check` on the fields and then compares the written
// message with the defaults overlaid by `out`.
struct LoginRow {
  const char* name;
  // Bare keys, without braces or a leading comma. The loop puts a comma in front of them, so an
  // empty string here would give broken JSON.
  std::wstring in;
  const char* error;  // null when the login is usable
  // May be null: rows that only care about the refusal and the written form pass nullptr, and the
  // loop tests for it before the call.
  std::function<void(const core::JsonMsgBasicLogin&)> check;
  // Only the keys that differ from the defaults need naming; a key left out here is expected with
  // its default value, such as "rtp-port":0.
  std::wstring out;  // own keys of the written login, over the defaults
};

// Each row goes through a full round trip, refused rows included, because a refused login still
// keeps the fields it has read and can still be written.
TEST(LoginMessage, JsonInFieldsJsonOut) {
  // The smallest login that is accepted: a known peer type, a peer id that is not empty and a
  // channel count above 0. Three later rows spoil one of these each and are refused with the same
  // text.
  const std::wstring usable = L"\"peer-type\":\"KV511\",\"peer-id\":\"p1\",\"num-chans\":2";
  const LoginRow rows[] = {
      {"usable login", usable, nullptr,
       [](const core::JsonMsgBasicLogin& m) {
         EXPECT_EQ(m.peerType, DeviceType::KV511);
         EXPECT_EQ(Utf8(m.peerId), "p1");
         EXPECT_EQ(m.numChans, 2u);
         // Without its key the capabilities object stays unset, and the written login has no
         // "capabilities" key either.
         EXPECT_FALSE(m.capabilities);
         // Present and empty though the keys were missing.
         EXPECT_EQ(m.macAddr, L"");
         EXPECT_EQ(m.macAddr2, L"");
       },
       usable},
      {"every key", usable + L",\"guid\":\"g\",\"rtp-addr\":\"10.0.0.1\",\"rtp-addr2\":\"10.0.1.1\",\"rtp-port\":5004,"
                             L"\"tcp-addr-server-a\":\"a1\",\"tcp-addr-server-a2\":\"a2\",\"tcp-port-server-a\":15355,"
                             L"\"tcp-addr-server-b\":\"b1\",\"tcp-addr-server-b2\":\"b2\",\"tcp-port-server-b\":15356,"
                             L"\"login\":\"op\",\"password\":\"pw\",\"protocol-version\":3,"
                             L"\"rtp-sync-protocol-version\":1,\"mac-addr\":\"00:11\",\"mac-addr2\":\"00:22\","
                             L"\"capabilities\":{\"rtp-over-tcp\":true,\"service-type\":\"Generator\"}",
       nullptr,
       [](const core::JsonMsgBasicLogin& m) {
         EXPECT_EQ(m.rtpPort, 5004u);
         EXPECT_EQ(m.tcpPortServerB, 15356u);
         EXPECT_EQ(Utf8(m.tcpAddrServerA2), "a2");
         EXPECT_EQ(Utf8(m.password), "pw");
         // Stops here when the object is absent, since the next two lines dereference it.
         ASSERT_TRUE(m.capabilities);
         EXPECT_EQ(m.capabilities->rtpOverTcp, true);
         EXPECT_EQ(m.capabilities->serviceType, Vastrel::Core::ServiceType::Generator);
         EXPECT_EQ(m.macAddr2, L"00:22");
       },
       usable + L",\"guid\":\"g\",\"rtp-addr\":\"10.0.0.1\",\"rtp-addr2\":\"10.0.1.1\",\"rtp-port\":5004,"
                L"\"tcp-addr-server-a\":\"a1\",\"tcp-addr-server-a2\":\"a2\",\"tcp-port-server-a\":15355,"
                L"\"tcp-addr-server-b\":\"b1\",\"tcp-addr-server-b2\":\"b2\",\"tcp-port-server-b\":15356,"
                L"\"login\":\"op\",\"password\":\"pw\",\"protocol-version\":3,\"rtp-sync-protocol-version\":1,"
                L"\"mac-addr\":\"00:11\",\"mac-addr2\":\"00:22\","
                L"\"capabilities\":{\"rtp-over-tcp\":true,\"service-type\":\"Generator\"}"},
      {"empty capabilities", usable + L",\"capabilities\":{}", nullptr,
       [](const core::JsonMsgBasicLogin& m) {
         // An empty object is not the same as a missing one: capabilities is present with neither
         // member set, and it is written back as {}.
         ASSERT_TRUE(m.capabilities);
         EXPECT_FALSE(m.capabilities->rtpOverTcp || m.capabilities->serviceType);
       },
       usable + L",\"capabilities\":{}"},
      {"capabilities as a number", usable + L",\"capabilities\":7", nullptr,
       [](const core::JsonMsgBasicLogin& m) {
         // The presence of the key is what counts. The number 7 gives the same result as {}, an
         // object with nothing in it, and it is not an error.
         ASSERT_TRUE(m.capabilities);
         EXPECT_FALSE(m.capabilities->rtpOverTcp || m.capabilities->serviceType);
       },
       usable + L",\"capabilities\":{}"},
      {"unknown service type", usable + L",\"capabilities\":{\"service-type\":\"generator\",\"rtp-over-tcp\":\"x\"}",
       nullptr,
       [](const core::JsonMsgBasicLogin& m) {
         // Names match by exact case, so "generator" is read as Undefined, which is a present
         // value and is written back. The text "x" for the boolean leaves that member absent
         // instead, so its key disappears from the output.
         EXPECT_EQ(m.capabilities->serviceType, Vastrel::Core::ServiceType::Undefined);
         EXPECT_FALSE(m.capabilities->rtpOverTcp);
       },
       usable + L",\"capabilities\":{\"service-type\":\"Undefined\"}"},
      {"peer type in other case", L"\"peer-type\":\"Kv511\",\"peer-id\":\"p1\",\"num-chans\":2",
       "wrong 'login' message!",
       [](const core::JsonMsgBasicLogin& m) {
         // "Kv511" matches no device type and falls back to None, which makes the login unusable.
         // The fields are filled all the same, as the peer id on the next line shows.
         EXPECT_EQ(m.peerType, DeviceType::None);
         EXPECT_EQ(Utf8(m.peerId), "p1");
       },
       L"\"peer-type\":\"None\",\"peer-id\":\"p1\",\"num-chans\":2"},
      {"no peer id", L"\"peer-type\":\"KV511\",\"num-chans\":2", "wrong 'login' message!", nullptr,
       L"\"peer-type\":\"KV511\",\"peer-id\":\"\",\"num-chans\":2"},
      {"no channels", L"\"peer-type\":\"KV511\",\"peer-id\":\"p1\",\"num-chans\":0", "wrong 'login' message!", nullptr,
       L"\"peer-type\":\"KV511\",\"peer-id\":\"p1\",\"num-chans\":0"},
      {"ports above 2147483647 and negative read as 0",
       usable + L",\"rtp-port\":3000000000,\"tcp-port-server-a\":-5", nullptr,
       [](const core::JsonMsgBasicLogin& m) {
         // 3000000000 is above 2147483647 and -5 is below 0, so both become 0. The login stays
         // usable because its ports are not among the values it insists on; the connect message
         // below is stricter.
         EXPECT_EQ(m.rtpPort, 0u);
         EXPECT_EQ(m.tcpPortServerA, 0u);
       },
       usable},
  };
  for (const LoginRow& row : rows) {
    // A new message for each row, so that no field of an earlier row can carry over.
    core::JsonMsgBasicLogin msg;
    ErrInfo read = msg.Deserialize(Json(L"{\"msg\":\"login\",\"msg_id\":9," + row.in + L"}"));
    // A refusal must have the application error type and exactly this text, not just any failure.
    if (row.error) {
      EXPECT_FALSE(read.IsOk()) << row.name;
      EXPECT_EQ(read.GetType(), ErrInfo::kTypeApp) << row.name;
      EXPECT_EQ(Utf8(read.GetText()), row.error) << row.name;
    } else {
      EXPECT_TRUE(read.IsOk()) << row.name << ": " << Utf8(read.ToString());
    }
    // Runs for refused rows as well, since the fields read before the refusal are part of what is
    // tested.
    if (row.check) row.check(msg);
    JSON::Value out;
    // Writing does not repeat the usability test: a login without a peer id is refused on reading
    // and yet serialises.
    ASSERT_TRUE(msg.Serialize(out).IsOk()) << row.name;
    // The defaults list every key that a login writes after a reading, and the row's own keys
    // replace them. For the row with bad ports `out` names no port, so both are expected as 0.
    const std::wstring expected =
        Merge(L"\"msg\":\"login\",\"msg_id\":9,\"sampling-rate\":0,\"peer-type\":\"None\",\"peer-id\":\"\","
              L"\"num-chans\":0," + kSetupKeys + L"," + kLoginKeys,
              row.out);
    EXPECT_EQ(Canonical(out), Canonical(expected)) << row.name;
  }
}

// Counterpart to the rows above: this login has never been read. Reading turns a missing
// "mac-addr" into a present empty text that is written, while a new message leaves the key out.
TEST(LoginMessage, NewLoginWritesNoOptionalKeys) {
  core::JsonMsgBasicLogin msg;
  JSON::Value out;
  ASSERT_TRUE(msg.Serialize(out).IsOk());
  // The peer type has no absent state; a new login writes it as "None".
  EXPECT_EQ(Utf8(out.At(L"peer-type").AsWString()), "None");
  EXPECT_EQ(out.FindItem(L"mac-addr"), nullptr);
  EXPECT_EQ(out.FindItem(L"capabilities"), nullptr);
  EXPECT_EQ(Utf8(out.At(L"msg").AsWString()), "login");
}

// Guards the log form of a login, which is separate from Serialize: the written JSON does carry
// the password.
TEST(LoginMessage, PasswordNeverReachesTheLogText) {
  core::JsonMsgBasicLogin msg;
  msg.login = L"operator";
  msg.password = L"s3cr3t-pass";
  const std::string logged = Utf8(msg.ToLogString());
  EXPECT_EQ(logged.find("s3cr3t-pass"), std::string::npos) << logged;
  // The login name must still appear. Without this line an empty log text would pass the test.
  EXPECT_NE(logged.find("operator"), std::string::npos) << logged;
}

// Covers the two conditions for a usable connect, a valid "rtp-port" and a sampling rate, and the
// longer text given when a port is present but not acceptable.
TEST(ConnectMessage, JsonInFieldsJsonOut) {
  struct Row {
    const char* name;
    std::wstring in;
    const char* error;
    // Expected both in the field after reading and in the JSON written afterwards, for refused
    // rows too.
    uint32_t rtpPort;
    uint32_t redundRole;
  };
  // A missing port gives the short text only; a present bad one is quoted as it stood in the JSON.
  // The value kept is the unsigned 32-bit reading: -1 becomes 4294967295, 65536 stays, and
  // 4294967296 no longer fits and becomes 0. "redund-role" uses the full unsigned range, so
  // 3000000000 survives.
  const Row rows[] = {
      {"usable", L"\"rtp-port\":5004,\"redund-role\":1,\"sampling-rate\":48000", nullptr, 5004, 1},
      {"no sampling rate", L"\"rtp-port\":5004", "wrong 'connect' message!", 5004, 0},
      {"no rtp port", L"\"sampling-rate\":48000,\"redund-role\":3000000000", "wrong 'connect' message!", 0,
       3000000000u},
      {"port 65535", L"\"rtp-port\":65535,\"sampling-rate\":48000", nullptr, 65535, 0},
      // A port that names no port refuses the message, quoted as written;
      // the value read is kept.
      {"port as text", L"\"rtp-port\":\"5004\",\"sampling-rate\":48000",
       "wrong 'connect' message! \"rtp-port\" \"5004\" refused: a port is 1 to 65535", 0, 0},
      {"port 0", L"\"rtp-port\":0,\"sampling-rate\":48000",
       "wrong 'connect' message! \"rtp-port\" 0 refused: a port is 1 to 65535", 0, 0},
      {"negative port", L"\"rtp-port\":-1,\"sampling-rate\":48000",
       "wrong 'connect' message! \"rtp-port\" -1 refused: a port is 1 to 65535", 4294967295u, 0},
      {"port above 16 bits", L"\"rtp-port\":65536,\"sampling-rate\":48000",
       "wrong 'connect' message! \"rtp-port\" 65536 refused: a port is 1 to 65535", 65536, 0},
      {"negative port as written", L"\"rtp-port\":4294967295,\"sampling-rate\":48000",
       "wrong 'connect' message! \"rtp-port\" 4294967295 refused: a port is 1 to 65535", 4294967295u, 0},
      {"port above 32 bits", L"\"rtp-port\":4294967296,\"sampling-rate\":48000",
       "wrong 'connect' message! \"rtp-port\" 4294967296 refused: a port is 1 to 65535", 0, 0},
      {"port not whole", L"\"rtp-port\":5004.5,\"sampling-rate\":48000",
       "wrong 'connect' message! \"rtp-port\" 5004.5 refused: a port is 1 to 65535", 0, 0},
      {"port null", L"\"rtp-port\":null,\"sampling-rate\":48000",
       "wrong 'connect' message! \"rtp-port\" null refused: a port is 1 to 65535", 0, 0},
  };
  for (const Row& row : rows) {
    core::JsonMsgBasicConnect msg;
    ErrInfo read = msg.Deserialize(Json(L"{\"msg\":\"connect\",\"msg_id\":4," + row.in + L"}"));
    // Ties both outcomes together: a null error demands success and a text demands failure.
    EXPECT_EQ(read.IsOk(), row.error == nullptr) << row.name;
    if (row.error) {
      EXPECT_EQ(Utf8(read.GetText()), row.error) << row.name;
    }
    EXPECT_EQ(msg.rtpPort, row.rtpPort) << row.name;
    EXPECT_EQ(msg.redundRole, row.redundRole) << row.name;
    JSON::Value out;
    // Serialize does not check the port, so even a refused value such as 65536 is written out
    // again.
    ASSERT_TRUE(msg.Serialize(out).IsOk());
    EXPECT_EQ(Utf8(out.At(L"msg").AsWString()), "connect");
    EXPECT_EQ(out.At(L"rtp-port").AsUInt32(), row.rtpPort) << row.name;
    EXPECT_EQ(out.At(L"redund-role").AsUInt32(), row.redundRole) << row.name;
  }
}

// Two different defaults meet here. A message that was only constructed holds 2 in all four
// states, but reading overwrites each of them, and a key that is missing then gives 0, not 2.
TEST(ConnectionsState, NewWritesTwosAndMissingKeysReadZero) {
  core::JsonMsgConnectState fresh;
  fresh.msgId = 3;
  JSON::Value out;
  ASSERT_TRUE(fresh.Serialize(out).IsOk());
  EXPECT_EQ(Canonical(out), Canonical(L"{\"msg\":\"connections_state\",\"msg_id\":3,\"ConnectionStateA1\":2,"
                                      L"\"ConnectionStateA2\":2,\"ConnectionStateB1\":2,\"ConnectionStateB2\":2}"));

  // `in` carries its own leading comma, because the first row adds no keys at all.
  struct Row {
    std::wstring in;
    uint32_t a1, a2, b1, b2;
  };
  // In the last row the text "1" and the number 3000000000, which is above 2147483647, both read
  // as 0, and the message is still accepted.
  const Row rows[] = {
      {L"", 0, 0, 0, 0},
      {L",\"ConnectionStateA1\":1,\"ConnectionStateA2\":2,\"ConnectionStateB1\":0,\"ConnectionStateB2\":1", 1, 2, 0, 1},
      {L",\"ConnectionStateA1\":\"1\",\"ConnectionStateB2\":3000000000", 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    core::JsonMsgConnectState msg;
    ASSERT_TRUE(msg.Deserialize(Json(L"{\"msg\":\"connections_state\",\"msg_id\":3" + row.in + L"}")).IsOk());
    EXPECT_EQ(msg.connectionStateA1, row.a1) << Utf8(row.in);
    EXPECT_EQ(msg.connectionStateA2, row.a2) << Utf8(row.in);
    EXPECT_EQ(msg.connectionStateB1, row.b1) << Utf8(row.in);
    EXPECT_EQ(msg.connectionStateB2, row.b2) << Utf8(row.in);
  }
}

// Neither key is required and no value is refused. Mode takes the whole unsigned 32-bit range, so
// 4000000000 is kept, while a negative role reads as 0.
TEST(ServerMode, JsonInFieldsJsonOut) {
  struct Row {
    std::wstring in;
    uint32_t mode, role;
    // Unlike `in`, this has no leading comma; both keys are written in each row, so the comma can
    // stand in the expected text below.
    std::wstring out;
  };
  const Row rows[] = {
      {L"", 0, 0, L"\"Mode\":0,\"RedundancyRole\":0"},
      {L",\"Mode\":2,\"RedundancyRole\":1", 2, 1, L"\"Mode\":2,\"RedundancyRole\":1"},
      {L",\"Mode\":4000000000,\"RedundancyRole\":-1", 4000000000u, 0, L"\"Mode\":4000000000,\"RedundancyRole\":0"},
  };
  for (const Row& row : rows) {
    core::JsonMsgServerMode msg;
    ASSERT_TRUE(msg.Deserialize(Json(L"{\"msg\":\"server_mode\",\"msg_id\":8" + row.in + L"}")).IsOk());
    EXPECT_EQ(msg.mode, row.mode);
    EXPECT_EQ(msg.redundancyRole, row.role);
    JSON::Value out;
    ASSERT_TRUE(msg.Serialize(out).IsOk());
    EXPECT_EQ(Canonical(out), Canonical(L"{\"msg\":\"server_mode\",\"msg_id\":8," + row.out + L"}"));
  }
}

// With "msg_id" missing, the reading fails in the envelope. Each message must return that error
// unchanged instead of replacing it with its own "wrong ... message!" text.
TEST(CoreMessages, EnvelopeFailuresPassThrough) {
  const std::wstring noId = L"{\"msg\":\"x\"}";
  core::JsonMsgBasicLogin login;
  core::JsonMsgBasicConnect connect;
  core::JsonMsgConnectState state;
  core::JsonMsgServerMode mode;
  // Plain pointers to the locals above, used to run the same reading through the base class.
  Network::JsonMsg* all[] = {&login, &connect, &state, &mode};
  for (Network::JsonMsg* msg : all) {
    ErrInfo read = msg->Deserialize(Json(noId));
    EXPECT_FALSE(read.IsOk()) << Utf8(msg->type);
    EXPECT_EQ(Utf8(read.GetText()), "key not found in object{} for item access") << Utf8(msg->type);
  }
}

TEST(CoreFactory, MakesFourTypesByExactName) {
  core::JsonMsgFactoryVastrelCore factory;
  for (const wchar_t* type : {L"login", L"connect", L"setup", L"server_mode"}) {
    // The caller owns what Create returns, so the pointer goes straight into a unique_ptr.
    std::unique_ptr<Network::JsonMsg> msg(factory.Create(type));
    ASSERT_TRUE(msg) << Utf8(type);
    JSON::Value out;
    ASSERT_TRUE(msg->Serialize(out).IsOk());
    EXPECT_EQ(Utf8(out.At(L"msg").AsWString()), Utf8(type));
  }
  std::unique_ptr<Network::JsonMsg> connect(factory.Create(L"connect"));
  // Matching type text alone would not prove the class, so the cast checks that "connect" yields
  // the connect message itself. The unique_ptr keeps ownership.
  auto* typed = dynamic_cast<core::JsonMsgBasicConnect*>(connect.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->rtpPort, 0u);
  EXPECT_EQ(typed->redundRole, 0u);
  // Create returns null for a name it does not make. Case and a trailing blank count, and
  // "connections_state" is refused although that message class exists.
  for (const wchar_t* type : {L"connections_state", L"Login", L"login ", L"", L"idle"}) {
    std::unique_ptr<Network::JsonMsg> none(factory.Create(type));
    EXPECT_FALSE(none) << Utf8(type);
  }
}

}  // namespace
