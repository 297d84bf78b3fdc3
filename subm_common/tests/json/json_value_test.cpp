/*
 * Checks the JSON value tree by building small values, reading them back and comparing the exact
 * error texts. Cases that differ only in their input sit in tables of lambdas, which a loop runs
 * through ThrownText, so that one failing row does not hide the next. The other tests cover the
 * rules a caller depends on: when an undefined value turns into an object or array, how members
 * are ordered, what copying, moving and clearing leave behind, and that a value may be assigned
 * from a part of itself. Very deep trees are built as well, to show that copying and destroying
 * them does not use up the stack.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "json/JsonValue.h"

namespace {

using JSON::Value;

// Runs `fn` and returns the text of the JSON::Exception it throws ("" if none).
template <typename Fn>
std::string ThrownText(Fn&& fn) {
  // Only JSON::Exception is turned into text. Another kind of exception passes through and fails
  // the test that called this.
  try {
    fn();
  } catch (const JSON::Exception& e) {
    return e.what();
  }
  return "";
}

TEST(JsonValue, DefaultIsUndefined) {
  Value v;
  EXPECT_EQ(v.GetType(), JSON::kTypeUndefined);
  EXPECT_EQ(v.GetLiteral(), 0);
}

// Asking an undefined value for an item is a write: the value becomes an object and the missing
// member is added, itself still undefined.
TEST(JsonValue, ItemOnUndefinedMakesObject) {
  Value v;
  Value& a = v.Item(L"a");
  EXPECT_EQ(v.GetType(), JSON::kTypeObject);
  EXPECT_EQ(v.ItemCount(), 1u);
  EXPECT_TRUE(a.IsUndefined());
}

// The first call adds the member and the later ones must find it. A count of 1 at the end shows
// that no overload inserted a second "key".
TEST(JsonValue, ItemOverloadsFindTheSameMember) {
  Value v;
  v.Item(L"key").SetInt32(1);
  EXPECT_EQ(v.Item(std::wstring_view(L"key")).AsInt32(), 1);
  EXPECT_EQ(v.Item(std::wstring(L"key")).AsInt32(), 1);
  EXPECT_EQ(v.ItemCount(), 1u);
}

// Upper case sorts before lower case ("B" is 0x42, "a" is 0x61), and a prefix comes before the
// longer key, so "a" precedes "aa".
TEST(JsonValue, KeysInUtf16Order) {
  Value v;
  for (const wchar_t* k : {L"b", L"B", L"a", L"aa"}) v.Item(k).SetInt32(1);
  std::vector<std::wstring> keys;
  v.ForEachItem([&](const std::wstring& k, const Value&) { keys.push_back(k); });
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"B", L"a", L"aa", L"b"}));

  // U+E000 sorts after U+1F600 (whose first UTF-16 unit is D83D).
  Value w;
  // Where wchar_t has 32 bits, a plain comparison would put E000 before 1F600. Compared as UTF-16,
  // D83D is less than E000, so the key added second must come first.
  w.Item(std::wstring(1, L'\xE000')).SetInt32(1);
  w.Item(std::wstring(1, static_cast<wchar_t>(0x1F600))).SetInt32(2);
  std::vector<std::wstring> order;
  w.ForEachItem([&](const std::wstring& k, const Value&) { order.push_back(k); });
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0][0], static_cast<wchar_t>(0x1F600));
}

// Two separators in a row enclose an empty key, which counts as a level of its own: "a//b" leads
// through "a", "" and "b". A path without a separator is a single key.
TEST(JsonValue, ItemByPath) {
  Value v;
  v.ItemByPath(L"a//b", L'/').SetInt32(7);
  EXPECT_EQ(v.At(L"a").At(L"").At(L"b").AsInt32(), 7);
  v.ItemByPath(L"x", L'/').SetBool(true);
  EXPECT_TRUE(v.At(L"x").AsBool());
}

// One access that must fail, with the full text its exception has to carry.
struct ThrowCase {
  const char* name;
  std::function<void()> fn;
  const char* text;
};

// The lambdas hold the shared values by reference and run only in the loop below the table. Each
// failing call must therefore leave its value unchanged, or the later rows would test something
// else.
TEST(JsonValue, AccessErrors) {
  Value object;
  object.MakeObject();
  Value withA;
  withA.Item(L"a").SetInt32(1);
  Value str;
  str.SetString(L"x");
  Value arr;
  // Two elements make 0 and 1 the valid indexes, so the row that reads index 2 tests the first one
  // past the end.
  arr.ResizeArray(2, JSON::kTypeUndefined);
  Value undef;
  const std::vector<ThrowCase> cases = {
      {"At key on empty object", [&] { (void)object.At(L"a"); }, "access item in empty object{}"},
      {"At missing key", [&] { (void)withA.At(L"b"); }, "key not found in object{} for item access"},
      {"At key on string", [&] { (void)str.At(L"a"); }, "access object{} item for non-object object"},
      {"Item on string", [&] { (void)str.Item(L"a"); }, "access object{} item for non-object object"},
      {"FindItem on array", [&] { (void)arr.FindItem(L"a"); }, "access object{} item for non-object object"},
      {"ForEachItem on array", [&] { arr.ForEachItem([](const std::wstring&, const Value&) {}); },
       "enumerate object{} items for non-object object"},
      {"Element negative", [&] { (void)arr.Element(-1); }, "access array[] element with negative index"},
      {"Element on object", [&] { (void)object.Element(0); }, "access array[] element for non-array object"},
      {"At negative", [&] { (void)static_cast<const Value&>(arr).At(-1); },
       "access array[] element with negative index"},
      {"At index on object", [&] { (void)object.At(0); }, "access array[] element for non-array object"},
      {"At out of bounds", [&] { (void)arr.At(size_t{2}); }, "index out of array bounds in array[] element access"},
      {"Size on undefined", [&] { (void)undef.Size(); }, "access array[] size for non-array object"},
      {"MakeArray on object", [&] { withA.MakeArray(); }, "invalid set type attempt; object already has another type"},
      {"ResizeArray on string", [&] { str.ResizeArray(3, 0); },
       "invalid set type attempt; object already has another type"},
      {"AsWString on int", [&] { (void)withA.At(L"a").AsWString(); }, "access 'wstring' value for non-string object"},
      {"AsBool on string", [&] { (void)str.AsBool(); }, "access numeric value for object with another type"},
      {"AsDouble on string", [&] { (void)str.AsDouble(); }, "access 'double' value for object with another type"},
      {"AsFloat on string", [&] { (void)str.AsFloat(); }, "access 'double' value for object with another type"},
      {"AsInt64 on string", [&] { (void)str.AsInt64(); }, "access 'int64_t' value for object with another type"},
      {"AsUInt64 on string", [&] { (void)str.AsUInt64(); }, "access 'uint64_t' value for object with another type"},
  };
  for (const auto& c : cases) EXPECT_EQ(ThrownText(c.fn), c.text) << c.name;
  // FindItem reports a missing key with a null pointer where At throws, but on a value that is not
  // an object it throws too, as the "FindItem on array" row shows.
  EXPECT_EQ(object.FindItem(L"a"), nullptr);
  EXPECT_EQ(withA.FindItem(L"b"), nullptr);
  EXPECT_FALSE(ThrownText([&] { (void)str.ItemCount(); }).empty());
  // A failed MakeArray leaves the object as it was.
  EXPECT_EQ(withA.ItemCount(), 1u);
}

// Stores a number in one way and reads it in another. A read that should succeed checks its result
// inside the lambda, since the table compares only the exception text.
struct IntReadCase {
  const char* name;
  std::function<void(Value&)> set;
  std::function<void(const Value&)> read;
  const char* text;  // "" when the read succeeds
};

// A 64-bit read returns the stored bits without a range check, so UINT64_MAX read as int64 is -1.
// Narrower reads do check: 65535 fits uint16, while 65536 and -1 overflow. A double is not read as
// an int32, uint32 or uint16 even when it is whole, like 2.0, but an integer can be read as a
// double. UINT64_MAX must then come out near 1.8e19 and not as -1.0, so the sign has to be
// remembered with the bits.
TEST(JsonValue, IntegerReads) {
  const std::vector<IntReadCase> cases = {
      {"uint64 max as int64", [](Value& v) { v.SetUInt64(UINT64_MAX); },
       [](const Value& v) { EXPECT_EQ(v.AsInt64(), -1); }, ""},
      {"uint64 max as uint64", [](Value& v) { v.SetUInt64(UINT64_MAX); },
       [](const Value& v) { EXPECT_EQ(v.AsUInt64(), UINT64_MAX); }, ""},
      {"uint64 max as uint32", [](Value& v) { v.SetUInt64(UINT64_MAX); }, [](const Value& v) { (void)v.AsUInt32(); },
       "overflow 'uint32_t' value"},
      {"-1 as uint16", [](Value& v) { v.SetInt32(-1); }, [](const Value& v) { (void)v.AsUInt16(); },
       "overflow 'uint16_t' value"},
      {"65536 as uint16", [](Value& v) { v.SetUInt32(65536); }, [](const Value& v) { (void)v.AsUInt16(); },
       "overflow 'uint16_t' value"},
      {"65535 as uint16", [](Value& v) { v.SetUInt32(65535); },
       [](const Value& v) { EXPECT_EQ(v.AsUInt16(), 65535); }, ""},
      {"2^31 as int32", [](Value& v) { v.SetUInt32(0x80000000u); }, [](const Value& v) { (void)v.AsInt32(); },
       "overflow 'int32_t' value"},
      {"int32 min as int32", [](Value& v) { v.SetInt32(INT32_MIN); },
       [](const Value& v) { EXPECT_EQ(v.AsInt32(), INT32_MIN); }, ""},
      {"-1 as uint32", [](Value& v) { v.SetInt32(-1); }, [](const Value& v) { (void)v.AsUInt32(); },
       "overflow 'uint32_t' value"},
      {"double as int32", [](Value& v) { v.SetDouble(2.0); }, [](const Value& v) { (void)v.AsInt32(); },
       "access 'int' value for object with another type"},
      {"double as uint32", [](Value& v) { v.SetDouble(2.0); }, [](const Value& v) { (void)v.AsUInt32(); },
       "access 'unsigned int' value for object with another type"},
      {"double as uint16", [](Value& v) { v.SetDouble(2.0); }, [](const Value& v) { (void)v.AsUInt16(); },
       "access 'unsigned int' value for object with another type"},
      {"int as double", [](Value& v) { v.SetInt32(2); }, [](const Value& v) { EXPECT_EQ(v.AsDouble(), 2.0); }, ""},
      {"int as float", [](Value& v) { v.SetInt32(2); }, [](const Value& v) { EXPECT_EQ(v.AsFloat(), 2.0f); }, ""},
      {"uint64 max as double", [](Value& v) { v.SetUInt64(UINT64_MAX); },
       [](const Value& v) { EXPECT_EQ(v.AsDouble(), 18446744073709551615.0); }, ""},
  };
  for (const auto& c : cases) {
    Value v;
    c.set(v);
    EXPECT_EQ(ThrownText([&] { c.read(v); }), c.text) << c.name;
  }
}

// The setters return the value itself, so each line sets and reads in one go. Null counts as
// false, and a number is true when it differs from zero, which includes NaN.
TEST(JsonValue, AsBool) {
  Value v;
  EXPECT_FALSE(v.SetNull().AsBool());
  EXPECT_FALSE(v.SetBool(false).AsBool());
  EXPECT_TRUE(v.SetBool(true).AsBool());
  EXPECT_TRUE(v.SetInt32(5).AsBool());
  EXPECT_FALSE(v.SetInt32(0).AsBool());
  EXPECT_TRUE(v.SetDouble(std::numeric_limits<double>::quiet_NaN()).AsBool());
  EXPECT_FALSE(v.SetDouble(0.0).AsBool());
}

// Unlike MakeArray and ResizeArray, which refuse a value of another type, these setters replace
// whatever was there. The old members must be gone afterwards, not just hidden behind the new tag.
TEST(JsonValue, SettersOverwriteAnyKind) {
  Value v;
  v.Item(L"a").SetInt32(1);
  v.SetUInt32(5);
  EXPECT_EQ(v.GetType(), JSON::kTypeInteger);
  EXPECT_EQ(v.AsUInt32(), 5u);
  EXPECT_TRUE(v.GetMembers().empty());
  v.SetString(L"text");
  EXPECT_EQ(v.AsWString(), L"text");
  v.SetString(v.AsWString());  // own text
  EXPECT_EQ(v.AsWString(), L"text");
  v.SetCString(L"c");
  EXPECT_EQ(v.ToWString(), L"c");
  EXPECT_EQ(v.AsWStringView(), L"c");
  v.SetBool(true);
  EXPECT_EQ(v.GetLiteral(), JSON::kLiteralTrue);
}

// The source text belongs to a member that the call itself discards, so SetString must secure the
// text before it drops the members.
TEST(JsonValue, SetStringFromOwnMember) {
  Value v;
  v.Item(L"a").SetString(L"inner");
  v.SetString(v.At(L"a").AsWString());
  EXPECT_EQ(v.AsWString(), L"inner");
}

// Setting the type a value already has changes nothing, so MakeObject on an object with a member
// keeps that member.
TEST(JsonValue, SetTypeRules) {
  Value v;
  v.SetType(JSON::kTypeArray);
  EXPECT_TRUE(v.IsArray());
  v.SetType(JSON::kTypeArray);  // same tag: nothing
  EXPECT_EQ(v.Size(), 0u);
  Value o;
  o.Item(L"k").SetInt32(1);
  EXPECT_NO_THROW(o.MakeObject());
  EXPECT_EQ(o.ItemCount(), 1u);
}

// Element enlarges the array just far enough to hold the index, but reserves room in blocks of 16.
// Index 5 gives size 6 with room for at least 16. Index 16 is the first to need a second block and
// gives size 17 with room for at least 32.
TEST(JsonValue, ElementGrowsInStepsOf16) {
  Value v;
  v.MakeArray();
  Value& e = v.Element(5);
  EXPECT_TRUE(e.IsUndefined());
  EXPECT_EQ(v.Size(), 6u);
  EXPECT_GE(v.GetElements().capacity(), 16u);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(v.At(i).IsUndefined());
  v.Element(16u);
  EXPECT_EQ(v.Size(), 17u);
  EXPECT_GE(v.GetElements().capacity(), 32u);
}

// Growing gives the new elements the requested type. Shrinking cuts from the end, so element 0
// keeps its member "x", and asking for the current size has no effect on it.
TEST(JsonValue, ResizeArray) {
  Value v;
  v.ResizeArray(3, JSON::kTypeObject);
  ASSERT_EQ(v.Size(), 3u);
  EXPECT_TRUE(v.At(2).IsObject());
  v.Element(0).Item(L"x").SetInt32(1);
  v.ResizeArray(1, 0);
  EXPECT_EQ(v.Size(), 1u);
  EXPECT_EQ(v.At(0).At(L"x").AsInt32(), 1);
  v.ResizeArray(1, 0);
  EXPECT_EQ(v.Size(), 1u);
}

TEST(JsonValue, CopyIsDeepAndMoveEmptiesSource) {
  Value v;
  // Element(2) on the new, undefined member makes it an array of three, of which the first two
  // stay undefined.
  v.Item(L"a").Element(2).SetString(L"s");
  v.Item(L"b").SetDouble(1.5);
  Value copy(v);
  copy.Item(L"a").Element(2).SetString(L"changed");
  EXPECT_EQ(v.At(L"a").At(2).AsWString(), L"s");
  Value assigned;
  assigned = v;
  EXPECT_EQ(assigned.At(L"b").AsDouble(), 1.5);

  Value moved(std::move(v));
  EXPECT_EQ(moved.At(L"a").At(2).AsWString(), L"s");
  // The type survives the move but the members do not, so the source is now an empty object and
  // not an undefined value.
  EXPECT_EQ(v.GetType(), JSON::kTypeObject);  // keeps its tag
  EXPECT_TRUE(v.GetMembers().empty());
}

// The source lives inside the target, so freeing the target's members first would destroy what is
// being assigned. Here {"a":{"b":3}} must become {"b":3}, by copy and then by move.
TEST(JsonValue, AssignFromOwnDescendant) {
  Value v;
  v.Item(L"a").Item(L"b").SetInt32(3);
  v = v.At(L"a");
  EXPECT_EQ(v.At(L"b").AsInt32(), 3);
  Value w;
  w.Item(L"a").Item(L"b").SetInt32(4);
  w = std::move(*w.FindItem(L"a"));
  EXPECT_EQ(w.At(L"b").AsInt32(), 4);
}

// Clear makes the value undefined but keeps the allocated element buffer, so filling it again need
// not allocate.
TEST(JsonValue, ClearKeepsElementStorage) {
  Value v;
  v.ResizeArray(40, 0);
  const size_t capacity = v.GetElements().capacity();
  v.Clear();
  EXPECT_TRUE(v.IsUndefined());
  EXPECT_EQ(v.GetElements().capacity(), capacity);
}

// With one call per level, 200000 levels could overflow the stack. Besides the copy, the
// destructors of both trees at the end of the test are part of what is checked.
TEST(JsonValue, DeepTreesCopyAndDestroyWithoutRecursion) {
  constexpr int kDepth = 200000;
  Value root;
  Value* cur = &root;
  // Even steps append to an array and odd steps add the member "k", so both kinds of container
  // alternate on the way down. The pointer stays good because a level gets no second child after
  // its first.
  for (int i = 0; i < kDepth; ++i) cur = (i % 2) ? &cur->Item(L"k") : &cur->Append(Value());
  cur->SetInt32(1);
  Value copy(root);
  const Value* walk = &copy;
  int depth = 0;
  // The integer set at the bottom is the only one in the tree, so it marks the end of the walk.
  while (!walk->IsInteger()) {
    walk = walk->IsArray() ? &walk->At(0) : &walk->At(L"k");
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
}

// The message is cut to 255 characters without an error, and a copied exception carries the same
// cut text.
TEST(JsonException, KeepsAtMost255Characters) {
  const std::string text(300, 'x');
  JSON::Exception e(text.c_str());
  EXPECT_EQ(std::strlen(e.what()), 255u);
  JSON::Exception copy(e);
  EXPECT_STREQ(copy.what(), e.what());
}

// Unlike a plain Value, which starts undefined, this type is an object from the start, before a
// member is added.
TEST(JsonObject, IsEmptyObject) {
  JSON::Object o;
  EXPECT_TRUE(o.IsObject());
  EXPECT_EQ(o.ItemCount(), 0u);
}

}  // namespace
