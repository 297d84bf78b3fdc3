// The field table of EasySerializableMsgBase: every kind written and read,
// defaults that replace constructed values, the first entry of a key.

#include <gtest/gtest.h>

#include <functional>

#include "JsonTestUtil.h"
#include "vastrel_common/json/EasySerializableMsgBase.h"

namespace {

using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;
using Network::Vastrel::EasySerializableMsgBase;
using Network::Vastrel::IntOrFloat;

// A message with one member of every kind; "text" is bound twice, and the
// first binding wins.
class AllKinds : public EasySerializableMsgBase {
 public:
  // The base class is constructed before the members declared below, so at this point the table
  // can only bind to them and must not read their values. The key "text" stands first for text and
  // last for other, and the order decides which of them is used.
  AllKinds()
      : EasySerializableMsgBase(L"all-kinds", {{L"text", text},
                                               {L"u8", u8},
                                               {L"u16", u16},
                                               {L"u32", u32},
                                               {L"num", number},
                                               {L"text", other}}) {}

  // The starting values differ from the read defaults on purpose: after a read without keys the
  // tests expect an empty text and zeros, which would prove nothing if the members began that way.
  std::wstring text = L"constructed";
  uint8_t u8 = 1;
  uint16_t u16 = 2;
  uint32_t u32 = 3;
  // Starts with the empty alternative, which is written as no key at all.
  IntOrFloat number;
  // Bound under a key that is already taken, so it stays empty even when the input has a text.
  std::wstring other;
};

// Each row reads its input into a message, checks the members, and then compares what the message
// writes. A read replaces the constructed values even where the key is absent or has the wrong
// type, except for the number kind.
TEST(EasySerializable, JsonInFieldsJsonOut) {
  struct Row {
    const char* name;
    const wchar_t* in;
    std::function<void(const AllKinds&)> check;
    const wchar_t* out;
  };
  const Row rows[] = {
      {"missing keys read as defaults", L"{\"msg\":\"all-kinds\",\"msg_id\":2}",
       [](const AllKinds& m) {
         EXPECT_TRUE(m.text.empty());
         EXPECT_EQ(m.u8, 0);
         EXPECT_EQ(m.u16, 0);
         EXPECT_EQ(m.u32, 0u);
         // The number has no default to fall back to: it stays empty, and the expected output has
         // no "num" key.
         EXPECT_TRUE(std::holds_alternative<std::monostate>(m.number));
       },
       L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"text\":\"\",\"u8\":0,\"u16\":0,\"u32\":0}"},
      {"low bits of the small kinds", L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"u8\":300,\"u16\":70000,\"u32\":70000}",
       [](const AllKinds& m) {
         // Only the low bits are kept: 300 - 256 = 44 for eight bits, and 70000 - 65536 = 4464 for
         // sixteen. The 32-bit member holds 70000 as it is.
         EXPECT_EQ(m.u8, 44);
         EXPECT_EQ(m.u16, 4464);
         EXPECT_EQ(m.u32, 70000u);
       },
       L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"text\":\"\",\"u8\":44,\"u16\":4464,\"u32\":70000}"},
      {"wrong types read as defaults", L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"text\":5,\"u8\":\"1\",\"u32\":-1}",
       [](const AllKinds& m) {
         EXPECT_TRUE(m.text.empty());
         EXPECT_EQ(m.u8, 0);
         // A negative number is not wrapped into the unsigned range: -1 gives 0 and not
         // 4294967295.
         EXPECT_EQ(m.u32, 0u);
       },
       L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"text\":\"\",\"u8\":0,\"u16\":0,\"u32\":0}"},
      {"text of the first binding", L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"text\":\"t\"}",
       [](const AllKinds& m) {
         EXPECT_EQ(Utf8(m.text), "t");
         EXPECT_TRUE(m.other.empty());
       },
       L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"text\":\"t\",\"u8\":0,\"u16\":0,\"u32\":0}"},
      {"integer alternative", L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"num\":-7}",
       [](const AllKinds& m) { EXPECT_EQ(std::get<int32_t>(m.number), -7); },
       L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"text\":\"\",\"u8\":0,\"u16\":0,\"u32\":0,\"num\":-7}"},
      {"float alternative", L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"num\":2.5}",
       [](const AllKinds& m) { EXPECT_EQ(std::get<float>(m.number), 2.5f); },
       L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"text\":\"\",\"u8\":0,\"u16\":0,\"u32\":0,\"num\":2.5}"},
      {"a number beyond 32 bits is no alternative", L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"num\":3000000000}",
       [](const AllKinds& m) { EXPECT_TRUE(std::holds_alternative<std::monostate>(m.number)); },
       L"{\"msg\":\"all-kinds\",\"msg_id\":2,\"text\":\"\",\"u8\":0,\"u16\":0,\"u32\":0}"},
  };
  for (const Row& row : rows) {
    // A new message for each row, so that no value read by an earlier row can satisfy a later one.
    AllKinds msg;
    ASSERT_TRUE(msg.Deserialize(Json(row.in)).IsOk()) << row.name;
    row.check(msg);
    JSON::Value out;
    ASSERT_TRUE(msg.Serialize(out).IsOk()) << row.name;
    EXPECT_EQ(Canonical(out), Canonical(row.out)) << row.name;
  }
}

// Where the other kinds fall back to a default, an absent key, a text or a bool leaves the number
// at its previous value. The text "3" is not converted either.
TEST(EasySerializable, KindFourIsLeftAloneByOtherValues) {
  // None of these inputs has a "msg" key, and the read still succeeds; msg_id is present in all of
  // them.
  for (const wchar_t* in : {L"{\"msg_id\":1}", L"{\"msg_id\":1,\"num\":\"3\"}", L"{\"msg_id\":1,\"num\":true}"}) {
    AllKinds msg;
    msg.number = 1.5f;
    ASSERT_TRUE(msg.Deserialize(Json(in)).IsOk());
    EXPECT_EQ(std::get<float>(msg.number), 1.5f) << Utf8(in);
  }
  AllKinds msg;
  // An int selects the integer alternative, so the read of 0.25 below has to switch the
  // alternative and not only the value.
  msg.number = 11;
  ASSERT_TRUE(msg.Deserialize(Json(L"{\"msg_id\":1,\"num\":0.25}")).IsOk());
  EXPECT_EQ(std::get<float>(msg.number), 0.25f);
}

// The input lacks msg_id, which is the one thing here that makes a read fail.
TEST(EasySerializable, OnlyTheEnvelopeFails) {
  AllKinds msg;
  ErrInfo read = msg.Deserialize(Json(L"{\"msg\":\"all-kinds\",\"u32\":5}"));
  EXPECT_FALSE(read.IsOk());
  EXPECT_EQ(Utf8(read.GetText()), "key not found in object{} for item access");
  // Neither the 5 from the input nor the default 0 arrives: the failed envelope ends the read
  // before any field is touched, so the constructed 3 remains.
  EXPECT_EQ(msg.u32, 3u);
}

}  // namespace
