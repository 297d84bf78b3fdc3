/*
 * Exercises typed access to parsed JSON objects: scalar reads with a default, optional reads, and
 * copying between JSON arrays and vectors. Each test parses a literal through Doc or builds a
 * Value by hand, then compares what the accessors return. The read tests fix when a wrong type, an
 * out-of-range number or an absent key gives the default or an empty result. The array tests also
 * fix what is left in the output vector after a failed read, and when writing throws.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/JsonFields.h"
#include "json/JsonParser.h"

namespace {

using JSON::Value;

// Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a failed
// parse the caller therefore carries on with whatever v holds.
Value Doc(const wchar_t* text) {
  Value v;
  EXPECT_TRUE(JSON::Parse(text, v)) << text;
  return v;
}

TEST(JsonFields, GetWithDefault) {
  const Value d = Doc(LR"({"neg":-1,"dbl":3.0,"three":3,"null":null,"str":"s","two":2,"big":18446744073709551615,
                          "obj":{"x":1},"t":true})");
  // A number that does not fit the requested type counts as absent: -1 is no uint32_t, so the
  // default 9 comes back, while the int32_t read of the same member gives -1.
  EXPECT_EQ(d.Get<uint32_t>(L"neg", 9u), 9u);
  // 3.0 has a whole value but was parsed as a double, and integer getters do not convert doubles.
  // The plain 3 below is accepted.
  EXPECT_EQ(d.Get<uint32_t>(L"dbl", 9u), 9u);
  EXPECT_EQ(d.Get<uint32_t>(L"three", 9u), 3u);
  EXPECT_EQ(d.Get<uint32_t>(L"missing", 9u), 9u);
  EXPECT_EQ(d.Get<int32_t>(L"neg", 0), -1);
  // A null member is present, so it reads as false instead of giving the default true.
  EXPECT_FALSE(d.Get<bool>(L"null", true));
  EXPECT_TRUE(d.Get<bool>(L"str", true));
  EXPECT_TRUE(d.Get<bool>(L"t", false));
  // Conversion does work from integer to floating point: the integer 2 reads as 2.0f here and as
  // 2.0 through GetDoubleOr.
  EXPECT_EQ(d.Get<float>(L"two", 0.f), 2.0f);
  EXPECT_EQ(d.Get<std::wstring>(L"str", L"def"), L"s");
  EXPECT_EQ(d.Get<std::wstring>(L"two", L"def"), L"def");
  EXPECT_EQ(d.Get<uint64_t>(L"big", 0), UINT64_MAX);
  EXPECT_EQ(d.Get<Value>(L"obj", JSON::Object()).At(L"x").AsInt32(), 1);
  EXPECT_TRUE(d.Get<Value>(L"missing", JSON::Object()).IsObject());
  EXPECT_EQ(d.GetDoubleOr(L"two", 0.5), 2.0);
  EXPECT_EQ(d.GetDoubleOr(L"str", 0.5), 0.5);
  EXPECT_EQ(d.GetInt64Or(L"neg", 7), -1);
  EXPECT_EQ(d.GetInt64Or(L"dbl", 7), 7);
}

TEST(JsonFields, GettersOnNonObjectsGiveDefaults) {
  // An array, a string and a number have no members, so a lookup by key must give the default
  // instead of throwing.
  for (const wchar_t* text : {L"[1,2]", L"\"s\"", L"5"}) {
    const Value v = Doc(text);
    EXPECT_EQ(v.Get<uint32_t>(L"a", 4u), 4u) << text;
    EXPECT_EQ(v.Get<std::wstring>(L"a", L"d"), L"d") << text;
    EXPECT_FALSE(v.GetOptional<bool>(L"a").has_value()) << text;
    EXPECT_EQ(v.GetDoubleOr(L"a", 1.5), 1.5) << text;
  }
  Value undefined;
  EXPECT_EQ(undefined.Get<int32_t>(L"a", 3), 3);
}

TEST(JsonFields, Optionals) {
  const Value d = Doc(LR"({"u":5,"s":"x","f":1.5,"b":false,"neg":-3})");
  EXPECT_EQ(d.GetOptional<uint32_t>(L"u"), std::optional<uint32_t>(5));
  // Present but unusable looks the same as missing: -3 cannot be a uint32_t, so the optional is
  // empty.
  EXPECT_FALSE(d.GetOptional<uint32_t>(L"neg").has_value());
  EXPECT_EQ(d.GetOptional<std::wstring>(L"s"), std::optional<std::wstring>(L"x"));
  EXPECT_EQ(d.GetOptional<float>(L"f"), std::optional<float>(1.5f));
  EXPECT_EQ(d.GetOptional<bool>(L"b"), std::optional<bool>(false));
  EXPECT_FALSE(d.GetOptionalOr<uint32_t>(L"missing", std::nullopt).has_value());
  EXPECT_EQ(d.GetOptionalOr<uint32_t>(L"missing", 5u), std::optional<uint32_t>(5));
  EXPECT_EQ(d.GetOptionalOr<uint32_t>(L"u", 9u), std::optional<uint32_t>(5));
  EXPECT_EQ(d.GetOptionalOr<uint64_t>(L"u", std::nullopt), std::optional<uint64_t>(5));
  // The fallback also covers a type mismatch: "u" holds the number 5, so the string read returns
  // L"d".
  EXPECT_EQ(d.GetOptionalOr<std::wstring>(L"u", std::wstring(L"d")), std::optional<std::wstring>(L"d"));
  EXPECT_EQ(d.GetOptionalOr<float>(L"f", std::nullopt), std::optional<float>(1.5f));
  EXPECT_EQ(d.GetOptionalOr<bool>(L"b", true), std::optional<bool>(false));
}

struct Rec {
  int a = 0;
};

// Requires a numeric "a" in v. An element without one makes the surrounding array read fail, which
// the "bad" array below relies on.
Rec ReadRec(const Value& v) { return Rec{v.At(L"a").AsInt32()}; }
void WriteRec(Value& v, const Rec& r) { v.Item(L"a").SetInt32(r.a); }

TEST(JsonFields, ArraysIntoVectors) {
  const Value d = Doc(LR"({"recs":[{"a":1},{"a":2}],"bad":[{"a":1},{"b":2}],"obj":{},"empty":[],
                          "strs":["x","y",3],"bools":[true,0,null],"u16":[1,65535],"u16bad":[1,-1]})");
  // Starts with an unrelated record to show that GetArray replaces the contents; appending would
  // give a size of 3.
  std::vector<Rec> recs{Rec{99}};
  EXPECT_TRUE(d.GetArray<Rec>(L"recs", recs, ReadRec));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].a, 2);
  // The second element has no "a", so reading stops there with only the first record stored.
  EXPECT_FALSE(d.GetArray<Rec>(L"bad", recs, ReadRec));
  EXPECT_EQ(recs.size(), 1u);  // read before the failure
  EXPECT_FALSE(d.GetArray<Rec>(L"obj", recs, ReadRec));
  EXPECT_TRUE(recs.empty());
  // Refilled so that the next check proves a missing key clears the vector, and not merely that it
  // was already empty.
  recs.push_back(Rec{});
  EXPECT_FALSE(d.GetArray<Rec>(L"missing", recs, ReadRec));
  EXPECT_TRUE(recs.empty());
  EXPECT_TRUE(d.GetArray<Rec>(L"empty", recs, ReadRec));
  EXPECT_TRUE(recs.empty());
  EXPECT_FALSE(d.ReadArray<Rec>(recs, ReadRec));  // d itself is an object

  std::vector<std::wstring> strs;
  // The third element is the number 3, so the call fails and the two strings before it stay in the
  // vector.
  EXPECT_FALSE(d.GetWStringArray(L"strs", strs));
  EXPECT_EQ(strs, (std::vector<std::wstring>{L"x", L"y"}));
  std::vector<bool> bools;
  // Bool elements are converted, not type-checked: 0 and null both become false, and further down
  // 1 and 65535 both become true.
  EXPECT_TRUE(d.GetBoolArray(L"bools", bools));
  EXPECT_EQ(bools, (std::vector<bool>{true, false, false}));
  std::vector<uint16_t> u16;
  EXPECT_TRUE(d.GetInt16ArrayOr(L"u16", u16));
  EXPECT_EQ(u16, (std::vector<uint16_t>{1, 65535}));
  // -1 is outside 0..65535, so the read fails. The next call then has to replace whatever this one
  // left in u16.
  EXPECT_FALSE(d.GetInt16ArrayOr(L"u16bad", u16));
  EXPECT_TRUE(d.At(L"u16").ReadUInt16Array(u16));
  EXPECT_TRUE(d.At(L"empty").ReadWStringArray(strs));
  EXPECT_TRUE(strs.empty());
  EXPECT_TRUE(d.At(L"u16").ReadBoolArray(bools));
  EXPECT_EQ(bools, (std::vector<bool>{true, true}));
}

TEST(JsonFields, VectorsIntoArrays) {
  Value v;
  // An empty vector still creates the member, and the undefined v becomes an object to hold it.
  EXPECT_TRUE(v.SetArray<Rec>(L"list", {}, WriteRec));
  EXPECT_EQ(v.ToText(), L"{\"list\":[]}");

  Value w;
  w.SetArray<Rec>(L"list", {Rec{1}, Rec{2}, Rec{3}}, WriteRec);
  // A shorter vector shrinks the array; existing elements reach the writer with their content.
  std::vector<std::wstring> seen;
  w.SetArray<Rec>(L"list", {Rec{7}}, [&](Value& e, const Rec& r) {
    seen.push_back(e.ToText());
    WriteRec(e, r);
  });
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"{\"a\":1}"}));
  EXPECT_EQ(w.ToText(), L"{\"list\":[{\"a\":7}]}");

  Value a;
  // AssignArray turns the value itself into the array, where SetArray puts the array under a key.
  a.AssignArray<int>({4, 5}, [](Value& e, const int& i) { e.SetInt32(i); });
  EXPECT_EQ(a.ToText(), L"[4,5]");

  Value s;
  s.SetString(L"x");
  // Writing does not silently replace a value of another kind. SetArray throws if the value itself
  // is a string, and below also if the object's member already holds a number.
  EXPECT_THROW(s.SetArray<int>(L"k", {1}, [](Value& e, const int& i) { e.SetInt32(i); }), JSON::Exception);
  Value o;
  o.Item(L"k").SetInt32(1);
  EXPECT_THROW(o.SetArray<int>(L"k", {1}, [](Value& e, const int& i) { e.SetInt32(i); }), JSON::Exception);
}

}  // namespace
