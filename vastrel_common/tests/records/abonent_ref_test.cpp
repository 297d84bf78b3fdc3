// The abonent reference, the pair of references and the list-element rule.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "vastrel_common/json/IntercomAbonentRef.h"
#include "vastrel_common/json/RecordLists.h"

namespace {

namespace vcm = VastrelCommon;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;

// Reads abonent references, pairs of them and lists of pairs from JSON and writes them back,
// checking both directions. Table rows are read into a record that is already filled, compared
// field by field, then written over a stale value, so leftovers on either side show. The pair test
// reuses the single reference's rules for its two halves. The list test uses pairs because a
// pair's reader can raise, which is how a bad element is made.
TEST(AbonentRef, JsonInFieldsJsonOut) {
  struct Row {
    const wchar_t* in;
    vcm::AbonentType type;
    const wchar_t* id;
    const wchar_t* out;
  };
  const Row rows[] = {
      {L"{\"Type\":\"Group\",\"Id\":\"g1\"}", vcm::AbonentType::Group, L"g1", L"{\"Type\":\"Group\",\"Id\":\"g1\"}"},
      {L"{\"Type\":\"GatewayChannel\",\"Id\":\"12\"}", vcm::AbonentType::Abonent, L"12",
       L"{\"Type\":\"Abonent\",\"Id\":\"12\"}"},
      {L"{}", vcm::AbonentType::Abonent, L"", L"{\"Type\":\"Abonent\",\"Id\":\"\"}"},
      {L"{\"Type\":\"Bogus\"}", vcm::AbonentType::Abonent, L"", L"{\"Type\":\"Abonent\",\"Id\":\"\"}"},
      {L"{\"Type\":1,\"Id\":7}", vcm::AbonentType::Abonent, L"", L"{\"Type\":\"Abonent\",\"Id\":\"\"}"},
      {L"[1]", vcm::AbonentType::Abonent, L"", L"{\"Type\":\"Abonent\",\"Id\":\"\"}"},
  };
  for (const Row& row : rows) {
    // Group and "before" differ from what the lenient rows expect, so a reader that merely skipped
    // a missing or wrong-typed member would fail: {} has to give Abonent and an empty id.
    vcm::IntercomAbonentRef ref{vcm::AbonentType::Group, L"before"};
    EXPECT_TRUE(vcm::FromJson(ref, Json(row.in))) << Utf8(row.in);
    EXPECT_EQ(ref.type, row.type) << Utf8(row.in);
    EXPECT_EQ(Utf8(ref.id), Utf8(row.id)) << Utf8(row.in);
    // ToJson has to replace the whole value; if it merged into the object, "stale" would survive
    // and the canonical texts would differ.
    JSON::Value out = Json(L"{\"stale\":1}");
    vcm::ToJson(ref, out);
    EXPECT_EQ(Canonical(out), Canonical(row.out)) << Utf8(row.in);
  }
  // A type without a name is written as the empty text.
  JSON::Value out;
  vcm::ToJson(vcm::IntercomAbonentRef{vcm::AbonentType(7), L"x"}, out);
  EXPECT_EQ(Canonical(out), Canonical(L"{\"Type\":\"\",\"Id\":\"x\"}"));
}

TEST(AbonentRef, PairNeedsBothKeys) {
  vcm::IntercomAbonentRefPair pair;
  ASSERT_TRUE(vcm::FromJson(pair, Json(L"{\"Source\":{\"Id\":\"a\"},\"Destination\":{\"Type\":\"Group\",\"Id\":\"b\"}}")));
  EXPECT_EQ(Utf8(pair.source.id), "a");
  EXPECT_EQ(pair.destination.type, vcm::AbonentType::Group);
  JSON::Value out;
  vcm::ToJson(pair, out);
  EXPECT_EQ(Canonical(out), Canonical(L"{\"Source\":{\"Type\":\"Abonent\",\"Id\":\"a\"},"
                                      L"\"Destination\":{\"Type\":\"Group\",\"Id\":\"b\"}}"));
  try {
    // The empty Source is readable by itself, so only the absent Destination can raise here.
    vcm::FromJson(pair, Json(L"{\"Source\":{}}"));
    FAIL() << "a pair without Destination was read";
  } catch (const JSON::Exception& e) {
    EXPECT_STREQ(e.what(), "key not found in object{} for item access");
  }
}

// An element whose reader raises the JSON access error costs only itself.
TEST(RecordLists, AnElementThatCannotBeReadIsLeftOut) {
  std::vector<vcm::IntercomAbonentRefPair> pairs;
  const JSON::Value array =
      Json(L"[{\"Source\":{\"Id\":\"a\"},\"Destination\":{}},{\"Source\":{}},7,"
           L"{\"Source\":{\"Id\":\"c\"},\"Destination\":{}}]");
  // Of four elements the first and last are kept. The pair without Destination and the bare 7 are
  // dropped, and the call still returns true.
  EXPECT_TRUE(vcm::ReadRecordArray(array, pairs, vcm::kReadRecord));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(Utf8(pairs[0].source.id), "a");
  EXPECT_EQ(Utf8(pairs[1].source.id), "c");
  // False means the value was no array; the two pairs from the call above are cleared as well.
  EXPECT_FALSE(vcm::ReadRecordArray(Json(L"{}"), pairs, vcm::kReadRecord));
  EXPECT_TRUE(pairs.empty());
  // A list member that is no array is the JSON access error of the message.
  EXPECT_THROW(vcm::ReadRecordList(Json(L"{\"L\":{}}"), L"L", pairs, vcm::kReadRecord), JSON::Exception);
  // An absent member counts as an empty list, unlike the wrong-typed one above.
  vcm::ReadRecordList(Json(L"{}"), L"L", pairs, vcm::kReadRecord);
  EXPECT_TRUE(pairs.empty());
}

}  // namespace
