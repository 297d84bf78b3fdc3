// The JSON message envelope and the common messages: ids, the written keys,
// building messages from JSON values and from datagrams, and packing.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/TextConv.h"
#include "json/JsonParser.h"
#include "json/transport/JsonMsg.h"

namespace {

using Network::JsonMsg;

// EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failed
// parse the test goes on with whatever v holds.
JSON::Value ParseText(const std::wstring& text) {
  JSON::Value v;
  EXPECT_TRUE(JSON::Parse(text, v)) << text;
  return v;
}

// The factory method returns a raw pointer that the caller owns, or null when it makes no message.
// Without a factory only the built-in message types can be made.
std::unique_ptr<JsonMsg> FromJson(const std::wstring& text) {
  return std::unique_ptr<JsonMsg>(JsonMsg::CreateFromJson(ParseText(text), nullptr, nullptr));
}

Network::Packet PacketOf(const std::string& bytes) {
  Network::Packet p;
  p.Append(bytes.data(), bytes.size());
  return p;
}

// Every constructed message takes the next id, so the order of the declarations matters here.
// After 0xFFFFFFFF the counter would reach 0, which is skipped, and the next message gets 1.
TEST(JsonMsgTest, IdsNeverZeroAfterTheCounterWraps) {
  JsonMsg::SetNextMsgIdForTesting(0xFFFFFFFFu);
  Network::JsonMsgIdle last;
  Network::JsonMsgIdle wrapped;
  EXPECT_EQ(last.msgId, 0xFFFFFFFFu);
  EXPECT_EQ(wrapped.msgId, 1u);
  Network::JsonMsgPing next;
  EXPECT_EQ(next.msgId, 2u);
}

// The id is set by hand so that the text does not depend on how many messages were made before.
// Fields without content, such as the acknowledged id and the attachment size, are left out, and
// "req" appears only when the packet is packed as a request.
TEST(JsonMsgTest, IdleWritesOnlyTypeAndIdAndAPacketEndsWithZero) {
  Network::JsonMsgIdle idle;
  idle.msgId = 7;
  EXPECT_EQ(idle.ToString(), L"{\"msg\":\"idle\",\"msg_id\":7}");
  Network::Packet packet;
  ASSERT_TRUE(idle.ToPacket(packet, true, 0).IsOk());
  const std::string bytes(reinterpret_cast<const char*>(packet.Data()), packet.Size());
  EXPECT_EQ(bytes, std::string("{\"msg\":\"idle\",\"msg_id\":7,\"req\":1}") + '\0');
}

// The sender sets attSize itself, along with the bytes. Behind the text come one zero byte and
// three attachment bytes, hence the size of text + 4, with the last byte at text.size() + 3.
TEST(JsonMsgTest, AttachmentFollowsTheZeroByte) {
  Network::JsonMsgPing ping;
  ping.msgId = 3;
  ping.attachment = {1, 2, 3};
  ping.attSize = 3;
  Network::Packet packet;
  ASSERT_TRUE(ping.ToPacket(packet, false, 0).IsOk());
  const std::string text = "{\"att\":3,\"msg\":\"ping\",\"msg_id\":3}";
  ASSERT_EQ(packet.Size(), text.size() + 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet.Data()), text.size()), text);
  EXPECT_EQ(packet.Data()[text.size()], 0);
  EXPECT_EQ(packet.Data()[text.size() + 3], 3);
}

// A maximum of 0 means no limit, which the first packing uses to find the size needed. Exactly
// that size passes. One byte less fails, and the packet stays empty instead of holding a cut
// message.
TEST(JsonMsgTest, ToPacketHonoursMaxSize) {
  Network::JsonMsgIdle idle;
  idle.msgId = 1;
  Network::Packet probe;
  ASSERT_TRUE(idle.ToPacket(probe, false, 0).IsOk());
  const size_t need = probe.Size();
  Network::Packet exact;
  EXPECT_TRUE(idle.ToPacket(exact, false, need).IsOk());
  Network::Packet small;
  ErrInfo tooSmall = idle.ToPacket(small, false, need - 1);
  EXPECT_EQ(tooSmall.GetText(), L"Can not deserialize msg. Packet too small");
  EXPECT_EQ(small.Size(), 0u);
}

// "msg" must be a non-empty string of a known type, and "msg_id" must be present and fit 32 bits,
// so 4294967296 is refused. The acknowledged id is treated more mildly: when out of range, such as
// -1, it reads as 0 and the message is kept. Some types need fields of their own, so "attach"
// without "seg_number" gives no message.
TEST(JsonMsgTest, CreateFromJsonTable) {
  struct Row {
    const wchar_t* json;
    const wchar_t* type;  // null: no message
    uint32_t id;
    uint32_t ack;
  };
  const Row rows[] = {
      {L"{\"msg\":\"ok\",\"msg_id\":5}", L"ok", 5, 0},
      {L"{\"msg\":\"error\",\"msg_id\":5}", nullptr, 0, 0},
      {L"{\"msg\":\"error\",\"msg_id\":5,\"code\":2,\"txt\":\"bad\"}", L"error", 5, 0},
      {L"{\"msg\":\"attach\",\"msg_id\":1,\"leader_id\":2,\"seg_count\":3}", nullptr, 0, 0},
      {L"{\"msg\":\"attach\",\"msg_id\":1,\"leader_id\":2,\"seg_count\":3,\"seg_number\":1}", L"attach", 1, 0},
      {L"{\"msg\":5,\"msg_id\":1}", nullptr, 0, 0},
      {L"{\"msg\":\"\",\"msg_id\":1}", nullptr, 0, 0},
      {L"{\"msg_id\":1}", nullptr, 0, 0},
      {L"[1,2]", nullptr, 0, 0},
      {L"{\"msg\":\"ping\"}", nullptr, 0, 0},
      {L"{\"msg\":\"ping\",\"msg_id\":4294967296}", nullptr, 0, 0},
      {L"{\"msg\":\"ack\",\"msg_id\":9,\"ack_msg_id\":-1}", L"ack", 9, 0},
      {L"{\"msg\":\"ack\",\"msg_id\":9,\"ack_msg_id\":4294967296}", L"ack", 9, 0},
      {L"{\"msg\":\"ack\",\"msg_id\":9,\"ack_msg_id\":4294967295}", L"ack", 9, 4294967295u},
      {L"{\"msg\":\"get_metrics\",\"msg_id\":2}", L"get_metrics", 2, 0},
      {L"{\"msg\":\"metrics\",\"msg_id\":2,\"Metrics\":[]}", L"metrics", 2, 0},
      {L"{\"msg\":\"metrics\",\"msg_id\":2}", nullptr, 0, 0},
      {L"{\"msg\":\"unknown\",\"msg_id\":2}", nullptr, 0, 0},
  };
  for (const Row& row : rows) {
    std::unique_ptr<JsonMsg> msg = FromJson(row.json);
    // A null type marks a row that must be dropped, so its id and ack columns are not looked at.
    if (row.type == nullptr) {
      EXPECT_EQ(msg, nullptr) << row.json;
      continue;
    }
    ASSERT_NE(msg, nullptr) << row.json;
    EXPECT_EQ(msg->type, row.type) << row.json;
    EXPECT_EQ(msg->msgId, row.id) << row.json;
    EXPECT_EQ(msg->ackMsgId, row.ack) << row.json;
  }
}

// A type the library does not know goes to the owner's factory. The id is still read by the common
// code, and the new message receives the address of its sender.
TEST(JsonMsgTest, FactoryBuildsTheOwnersTypes) {
  struct Factory : Network::IJsonMsgFactory {
    JsonMsg* Create(const std::wstring& type) override {
      return type == L"login" ? new JsonMsg(L"login") : nullptr;
    }
  } factory;
  Network::SockAddr peer(L"127.0.0.1", 4000);
  std::unique_ptr<JsonMsg> msg(JsonMsg::CreateFromJson(ParseText(L"{\"msg\":\"login\",\"msg_id\":11}"), &factory, &peer));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->type, L"login");
  EXPECT_EQ(msg->peerAddr, peer);
}

// A message whose own reader lets a JSON access error out is dropped like
// one whose reading failed; the caller (a connection's thread) goes on.
TEST(JsonMsgTest, AReaderThatThrowsDropsOnlyItsMessage) {
  struct Throwing : JsonMsg {
    Throwing() : JsonMsg(L"throwing") {}
    ErrInfo Deserialize(const JSON::Value& source) override {
      // The parsed message has no "missing" key, so At throws here and the return below is not
      // reached.
      source.At(L"missing").AsWString();
      return ERRINFO_HERE();
    }
  };
  struct Factory : Network::IJsonMsgFactory {
    JsonMsg* Create(const std::wstring& type) override { return type == L"throwing" ? new Throwing() : nullptr; }
  } factory;
  std::unique_ptr<JsonMsg> msg;
  EXPECT_NO_THROW(msg.reset(JsonMsg::CreateFromJson(ParseText(L"{\"msg\":\"throwing\",\"msg_id\":3}"), &factory, nullptr)));
  EXPECT_EQ(msg, nullptr);
}

// JSON does not allow a raw line break inside a string, yet such a datagram must be accepted and
// the break must come back unchanged in the text.
TEST(JsonMsgTest, FromPacketEscapesLineBreaksAndBoundsTheAttachment) {
  std::unique_ptr<JsonMsg> msg(JsonMsg::FromPacket(
      PacketOf(std::string("{\"msg\":\"error\",\"msg_id\":1,\"code\":1,\"txt\":\"a\nb\"}") + '\0'), nullptr, nullptr));
  // The cast below is valid only for the class made for type "error", so a missing message has to
  // end the test first.
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(static_cast<Network::JsonMsgError*>(msg.get())->text, L"a\nb");

  // "att" says 5 but only 3 bytes follow: the attachment holds what came.
  std::unique_ptr<JsonMsg> short_(JsonMsg::FromPacket(
      PacketOf(std::string("{\"msg\":\"ping\",\"msg_id\":1,\"att\":5}") + '\0' + "xyz"), nullptr, nullptr));
  ASSERT_NE(short_, nullptr);
  EXPECT_EQ(short_->attSize, 3u);
  EXPECT_EQ(short_->attachment.size(), 3u);

  // A huge "att" allocates nothing beyond the datagram.
  std::unique_ptr<JsonMsg> huge(JsonMsg::FromPacket(
      PacketOf(std::string("{\"msg\":\"ping\",\"msg_id\":1,\"att\":4000000000}") + '\0'), nullptr, nullptr));
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->attSize, 0u);
  EXPECT_TRUE(huge->attachment.empty());

  // Three datagrams that give no message: an empty text before the zero byte, a complete text
  // without the zero byte that ends it, and a stray byte with neither.
  EXPECT_EQ(JsonMsg::FromPacket(PacketOf(std::string(1, '\0') + "x"), nullptr, nullptr), nullptr);
  EXPECT_EQ(JsonMsg::FromPacket(PacketOf("{\"msg\":\"ping\",\"msg_id\":1}"), nullptr, nullptr), nullptr);
  EXPECT_EQ(JsonMsg::FromPacket(PacketOf("x"), nullptr, nullptr), nullptr);
}

// The keys show how wide the match is: the word may stand in the middle of a key, as in
// "sip-pwd-0", and its case does not matter, as in "NewPassword". The last check makes sure that
// only the log text is masked, since the text that is sent must still carry the real value.
TEST(JsonMsgTest, LogStringMasksPasswords) {
  Network::JsonMsgError error;
  error.msgId = 1;
  error.text = L"x";
  JSON::Value object;
  struct Login : JsonMsg {
    Login() : JsonMsg(L"login") {}
    ErrInfo Serialize(JSON::Value& target) const override {
      // The base class writes the type and the id first, and the extra keys are then added to the
      // same object.
      ErrInfo ei = JsonMsg::Serialize(target);
      target.Item(L"password").SetString(L"hunter2");
      target.Item(L"sip-pwd-0").SetString(L"s3cret");
      target.Item(L"NewPassword").SetString(L"n3w");
      return ei;
    }
  } login;
  const std::wstring logged = login.ToLogString();
  EXPECT_EQ(logged.find(L"hunter2"), std::wstring::npos);
  EXPECT_EQ(logged.find(L"s3cret"), std::wstring::npos);
  EXPECT_EQ(logged.find(L"n3w"), std::wstring::npos);
  EXPECT_NE(login.ToString().find(L"hunter2"), std::wstring::npos);
}

}  // namespace
