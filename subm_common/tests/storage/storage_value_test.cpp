/*
 * Checks how typed records are created by type id, written to and read from JSON text, and fetched
 * from a key storage. The tests share one registry of factories: the macros below fill it before
 * any test runs, and a test that adds ids of its own takes them out again. Writing wraps a value's
 * own JSON in an object with its type and an optional key; reading uses that type to pick the
 * factory, so a type must be registered before its records can be read.
 */
#include <gtest/gtest.h>

#include <set>

#include "json/JsonParser.h"
#include "storage/KeyStorage.h"
#include "test_records.h"

// Registered from static initialisers, as record owners do.
STORAGE_REGISTER_VALUE_TYPE(TestRecords::Point);
// The reading tests rely on this: a record whose type has no factory reads as null.
STORAGE_REGISTER_VALUE_TYPE(TestRecords::Label);
STORAGE_REGISTER_VALUE_TYPE(TestRecords::Silent);

namespace {

using namespace TestRecords;

TEST(StorageValue, StaticRegistrationCreatesByTypeId) {
  std::unique_ptr<Storage::ValueBase> value = Storage::CreateValue(L"TestPoint");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetTypeId(), L"TestPoint");
  EXPECT_TRUE(value->IsValid());
  // The id alone could be right on a wrong object, so the concrete class is checked too.
  EXPECT_NE(dynamic_cast<PointValue*>(value.get()), nullptr);
}

TEST(StorageValue, UnknownTypeIdGivesNull) {
  EXPECT_EQ(Storage::CreateValue(L"NoSuchType"), nullptr);
  EXPECT_EQ(Storage::CreateValue(L"testpoint"), nullptr);  // exact comparison
  EXPECT_EQ(Storage::CreateValue(nullptr), nullptr);
}

TEST(StorageValue, LaterRegistrationReplacesFactory) {
  Storage::RegisterValueType(L"TestTwice", [] { return static_cast<Storage::ValueBase*>(new PointValue()); });
  Storage::RegisterValueType(L"TestTwice", [] {
    auto* label = new LabelValue();
    // Marks the second factory's objects, so the result shows which factory ran.
    label->text = L"second";
    return static_cast<Storage::ValueBase*>(label);
  });
  auto value = Storage::CreateValue(L"TestTwice");
  ASSERT_NE(value, nullptr);
  auto* label = dynamic_cast<LabelValue*>(value.get());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, L"second");

  // An id registered with an empty factory must act like an unknown one and give null.
  Storage::RegisterValueType(L"TestEmpty", Storage::ValueFactory());
  EXPECT_EQ(Storage::CreateValue(L"TestEmpty"), nullptr);

  // The registry outlives this test, so its ids are removed before other tests run.
  Storage::UnregisterValueType(L"TestTwice");
  Storage::UnregisterValueType(L"TestEmpty");
  EXPECT_EQ(Storage::CreateValue(L"TestTwice"), nullptr);
}

TEST(StorageValue, RecordJsonWithKeyHasExactlyThreeMembers) {
  auto point = MakePoint(3, -4);
  const std::wstring key = L"Point0";
  JSON::Value json;
  Storage::WriteValueToJson(*point, json, &key);
  std::set<std::wstring> members;
  // The set ignores member order and would hide duplicates; the exact texts below pin both.
  json.ForEachItem([&](const std::wstring& name, const JSON::Value&) { members.insert(name); });
  EXPECT_EQ(members, (std::set<std::wstring>{L"key", L"type", L"value"}));
  EXPECT_EQ(Storage::WriteValueToText(*point, &key), R"({"key":"Point0","type":"TestPoint","value":{"x":3,"y":-4}})");
  EXPECT_EQ(Storage::WriteValueToText(*point), R"({"type":"TestPoint","value":{"x":3,"y":-4}})");
}

TEST(StorageValue, RecordTextRoundTrip) {
  // Covers two-byte UTF-8 letters and U+1F600, which takes four bytes in UTF-8 and lies beyond 16
  // bits.
  auto label = MakeLabel(L"gr\u00FC\u00DFe \U0001F600");
  const std::wstring key = L"Label\u00E9";
  const std::string text = Storage::WriteValueToText(*label, &key);
  ASSERT_FALSE(text.empty());

  std::wstring readKey;
  std::shared_ptr<Storage::ValueBase> read = Storage::ReadValueFromText(text, &readKey);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(readKey, key);
  auto typed = Storage::CastValue<Label>(read);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->text, label->text);
}

struct RejectRow {
  const char* name;
  const char* text;
};

// Label's reader returns false for the value 7, while Point's throws because "x" is missing; both
// must end as a null result, with no exception reaching the caller.
TEST(StorageValue, ReadRejectsBadRecords) {
  const RejectRow rows[] = {
      {"unregistered type", R"({"type":"NoSuchType","value":{}})"},
      {"no value", R"({"type":"TestLabel"})"},
      {"type is a number", R"({"type":5,"value":{"text":"a"}})"},
      {"empty type", R"({"type":"","value":{"text":"a"}})"},
      {"not an object", R"(["TestLabel"])"},
      {"reader refuses", R"({"type":"TestLabel","value":7})"},
      {"reader throws", R"({"type":"TestPoint","value":{"y":1}})"},
      {"not JSON", R"({"type":"TestLabel",)"},
      {"empty text", ""},
  };
  for (const RejectRow& row : rows) {
    // Set afresh for each row: a failed read must leave the caller's key untouched.
    std::wstring key = L"unchanged";
    EXPECT_EQ(Storage::ReadValueFromText(row.text, &key), nullptr) << row.name;
    EXPECT_EQ(key, L"unchanged") << row.name;
  }
}

TEST(StorageValue, RecordWithoutKeyReadsWithEmptyKey) {
  // Starts non-empty, so the check proves that a successful read clears the key when the record
  // has none.
  std::wstring key = L"x";
  auto value = Storage::ReadValueFromText(R"({"type":"TestPoint","value":{"x":1,"y":2}})", &key);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(key, L"");
  auto point = Storage::CastValue<Point>(value);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->x, 1);
  EXPECT_EQ(point->y, 2);
}

TEST(StorageValue, UnwritableRecordGivesEmptyText) {
  SilentValue silent;
  // Without a value the record could not be read back (see the "no value" row above), so the text
  // is empty.
  EXPECT_EQ(Storage::WriteValueToText(silent), "");
  JSON::Value json;
  Storage::WriteValueToJson(silent, json);
  ASSERT_NE(json.FindItem(L"value"), nullptr);
  EXPECT_TRUE(json.FindItem(L"value")->IsUndefined());
}

TEST(StorageValue, LoadFromRecordJsonChecksType) {
  JSON::Value record;
  ASSERT_TRUE(JSON::ParseUtf8(R"({"type":"TestLabel","value":{"text":"hi"}})", record));
  LabelValue label;
  EXPECT_TRUE(label.LoadFromRecordJson(record));
  EXPECT_EQ(label.text, L"hi");
  PointValue point;
  EXPECT_FALSE(point.LoadFromRecordJson(record));
}

TEST(StorageValue, TypedHelpers) {
  auto store = Storage::KeyStorage::Create();
  store->SetValue(L"p", MakePoint(1, 2), nullptr);
  store->SetValue(L"l", MakeLabel(L"x"), nullptr);

  auto point = Storage::GetValue<Point>(*store, L"p");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->y, 2);
  EXPECT_EQ(Storage::GetValue<Point>(*store, L"l"), nullptr);  // another type
  EXPECT_EQ(Storage::GetValue<Point>(*store, L"missing"), nullptr);

  // To change a stored value, clone it, edit the clone and store that. Here the storage then gives
  // y = 20, while the pointer fetched earlier still sees 2.
  auto clone = Storage::CloneValue<Point>(point);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone.get(), point.get());
  clone->y = 20;
  Storage::StoreValue(*store, L"p", clone, Storage::MakeSystemOperationInfo(L"Test::TypedHelpers"));
  EXPECT_EQ(Storage::GetValue<Point>(*store, L"p")->y, 20);
  EXPECT_EQ(point->y, 2);  // the stored value was never changed in place

  auto created = Storage::CreateValue<Label>();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetTypeId(), L"TestLabel");
}

TEST(StorageValue, OperationInfoIdsAreFreshAndLong) {
  std::set<std::wstring> ids;
  for (int i = 0; i < 50; ++i) {
    auto plain = Storage::MakeOperationInfo();
    auto system = Storage::MakeSystemOperationInfo(L"Test::Op");
    EXPECT_EQ(plain->Id.size(), 35u);
    EXPECT_EQ(system->Id.size(), 35u);
    EXPECT_TRUE(plain->Initiator.empty());
    EXPECT_EQ(system->Initiator, L"System");
    EXPECT_EQ(system->Operation, L"Test::Op");
    EXPECT_TRUE(system->Details.empty());
    ids.insert(plain->Id);
    ids.insert(system->Id);
  }
  // 50 rounds with two ids each; a single repeat would leave 99 in the set.
  EXPECT_EQ(ids.size(), 100u);
}

}  // namespace
