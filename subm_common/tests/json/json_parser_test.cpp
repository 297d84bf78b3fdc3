/*
 * Checks the JSON parser at three levels: the text entry points, the Parser that turns characters
 * into events, and the ParsingBuilder that turns events into a Value. Tables pair each input with
 * an exact error text or with the text written back from the parsed value. Other tests drive the
 * parser in pieces, reuse it after Reset, or compare event logs. The last group sends events
 * straight to the builder, in orders that do not form a document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include "json/JsonParser.h"
#include "json/JsonWriter.h"

namespace {

using JSON::Value;

// Parses with the parser and builder directly, so the builder's error text
// can be checked. Returns "" on success.
std::string ParseError(const std::wstring& text, Value* out = nullptr) {
  // ProcessChars is used instead of ParseText because it lets the builder's exception through,
  // while ParseText reports a failure only by returning false.
  Value target;
  JSON::ParsingBuilder builder(&target);
  JSON::Parser parser(&builder);
  std::string error;
  try {
    size_t consumed = parser.ProcessChars(text.data(), text.size());
    // A top-level number such as "5" may still go on at the last character, so ProcessEnd is
    // needed to complete it. Empty text consumes nothing and also goes through ProcessEnd, which
    // gives "value expected". A document already finished, such as "{}", needs no end call.
    if (!parser.IsFailed() && !(consumed > 0 && parser.IsFinished())) {
      if (!parser.ProcessEnd() || !parser.IsFinished()) error = "not finished";
    }
  } catch (const JSON::Exception& e) {
    error = e.what();
  }
  // The public entry point agrees.
  Value viaParse;
  EXPECT_EQ(JSON::Parse(text, viaParse), error.empty()) << std::string(text.begin(), text.end());
  // Copied even after an error, so the caller may receive a partly built value.
  if (out) *out = target;
  return error;
}

// An empty error means the text must parse after all. Such rows sit beside similar failing ones to
// mark the border.
struct InvalidCase {
  const wchar_t* text;
  const char* error;
};

TEST(JsonParser, InvalidDocuments) {
  // Near-identical rows differ on purpose. "[1" stops right after a digit and reports the unclosed
  // bracket, while "[1 " has already left the number and reports the missing comma.
  // 9223372036854775808 is one above INT64_MAX but still fits in 64 unsigned bits;
  // 18446744073709551616 is 2^64 and does not. The fraction with 20 digits overflows, while the
  // one with 19 digits in ValidDocuments passes.
  const std::vector<InvalidCase> cases = {
      {L"", "value expected"},
      {L"   ", "value expected"},
      {L"[1,]", "value expected"},
      {L"{\"a\":1,}", "key string expected"},
      {L"[1}", "mismatch or unclosed square brackets"},
      {L"{\"a\":1]", "mismatch or unclosed curly braces"},
      {L"[1", "unclosed/missing brace or bracket"},
      {L"{\"a\":1", "unclosed/missing brace or bracket"},
      {L"[1 ", "comma or right square bracket expected"},
      {L"[1 2]", "comma or right square bracket expected"},
      {L"]", "value expected"},
      {L"01", "wrong number syntax"},
      {L"5x", "wrong number syntax"},
      {L"-", "number digit expected"},
      {L"-a", "number digit expected"},
      {L"1.", "number digit expected"},
      {L"1.e5", "number digit expected"},
      {L"1e", "number digit expected"},
      {L".5", "value expected"},
      {L"+1", "value expected"},
      {L"9223372036854775808", ""},
      {L"18446744073709551616", "integer digits overflow"},
      {L"-9223372036854775809", "integer digits overflow"},
      {L"0.12345678901234567890", "fractional digits overflow"},
      {L"1e99999999999999999999", "exponent digits overflow"},
      {L"\"a\tb\"", "invalid character in string"},
      {L"\"a\nb\"", "invalid character in string"},
      {L"\"a\x01\"", "invalid character in string"},
      {L"\"\\q\"", "invalid escape sequence in string"},
      {L"\"\\u12G4\"", "invalid escape sequence in string"},
      {L"\"abc", "unclosed string"},
      {L"\"\\", "invalid escape sequence in string"},
      {L"True", "value expected"},
      {L"nul", "wrong literal character"},
      {L"nulL", "wrong literal character"},
      {L"fals", "wrong literal character"},
      {L"{a:1}", "key string expected"},
      {L"{\"a\" 1}", "colon separator expected"},
      {L"{\"a\":1 \"b\":2}", "comma or right curly brace expected"},
      {L"5,", "invalid comma character"},
      {L"5]", "misplaced extra brace or bracket"},
      {L"{\"a\":[}", "value expected"},
      {L"[\xFEFF]", "value expected"},
      {L"{\"a\":1,\"a\":2}", ""},
      {L"{\"temporary_key\":1,\"b\":2}", ""},
      {L"{\"temporary_key\":1}", ""},
  };
  for (const auto& c : cases) {
    // The range constructor narrows each wide character to a char, which is good enough for a
    // failure message.
    EXPECT_EQ(ParseError(c.text), c.error) << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST(JsonParser, ErrorCodesAndTexts) {
  EXPECT_STREQ(JSON::ParserErrorText(0), "no error");
  EXPECT_STREQ(JSON::ParserErrorText(20), "unclosed/missing brace or bracket");
  EXPECT_STREQ(JSON::ParserErrorText(99), "unidentified parser error");
  EXPECT_STREQ(JSON::ParserErrorText(-1), "unidentified parser error");
  // Without a builder nothing throws, so failures show only in the return value and in GetError.
  JSON::Parser parser(nullptr);  // no callback: no events, codes only
  EXPECT_FALSE(parser.ParseText(L"[1}", true));
  EXPECT_EQ(parser.GetError(), JSON::kErrSquareBracketMismatch);
  // The error state lasts until Reset; even a character that would otherwise fit is refused.
  EXPECT_FALSE(parser.ProcessChar(']'));  // refuses after an error
  parser.Reset();
  EXPECT_EQ(parser.GetError(), 0);
  EXPECT_TRUE(parser.ParseText(L"{}", true));
  // The document is complete after "{}", so feeding one more character by hand is an error.
  // JSON::Parse stops at the end of the document instead, which is why "{} x" is a valid row
  // below.
  EXPECT_FALSE(parser.ProcessChar('x'));
  EXPECT_EQ(parser.GetError(), JSON::kErrInvalidEndChars);
}

// The written text need not equal the input, since it comes from the parsed value and not from the
// source characters.
struct ValidCase {
  const wchar_t* text;
  const wchar_t* written;  // the text of the parsed value
};

TEST(JsonParser, ValidDocuments) {
  // Members are written in key order, so "b" before "a" comes back as "a" before "b". For a
  // repeated key the first value wins: {"a":1,"a":{"x":[2]}} keeps 1. Exponent signs are read
  // loosely, and both "1e5-" and "1e-+5" give 0.00001. A number too large for a double, such as
  // 1e400, is written as null, and 1e-400 becomes 0.0. A slash is written escaped, while \x7f is
  // written as it is.
  const std::vector<ValidCase> cases = {
      {L"[]", L"[]"},
      {L"{}", L"{}"},
      {L" [ ] ", L"[]"},
      {L"[[]]", L"[[]]"},
      {L"[{}]", L"[{}]"},
      {L"{\"a\":{}}", L"{\"a\":{}}"},
      {L"{\"a\":[]}", L"{\"a\":[]}"},
      {L"\t\r\n{ \"b\" : 1 , \"a\" : [ true , false , null ] }", L"{\"a\":[true,false,null],\"b\":1}"},
      {L"9223372036854775807", L"9223372036854775807"},
      {L"-9223372036854775808", L"-9223372036854775808"},
      {L"18446744073709551615", L"18446744073709551615"},
      {L"-0", L"0"},
      {L"-0.0", L"-0.0"},
      {L"1.5", L"1.5"},
      {L"2E+2", L"200.0"},
      {L"1e5", L"100000.0"},
      {L"1e5-", L"0.00001"},
      {L"1e-+5", L"0.00001"},
      {L"0.3", L"0.3"},
      {L"0.1", L"0.1"},
      {L"0.1234567890123456789", L"0.12345678901234568"},
      {L"0.000001", L"0.000001"},
      {L"1.7976931348623157e308", L"1.7976931348623157e308"},
      {L"1e400", L"null"},
      {L"1e-400", L"0.0"},
      {L"4.9406564584124654e-324", L"5e-324"},
      {L"{} x", L"{}"},
      {L"true x", L"true"},
      {L"5 x", L"5"},
      {L"{}}", L"{}"},
      {L"\xFEFF[1]", L"[1]"},
      {L"\"\\u00e9\"", L"\"\u00e9\""},
      {L"\"\\ud83d\\ude00\"", L"\"\U0001F600\""},
      {L"\"\\uD83D\\uDE00x\"", L"\"\U0001F600x\""},
      {L"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", L"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""},
      {L"\"\u00e9\U0001F600\x7f\"", L"\"\u00e9\U0001F600\x7f\""},
      {L"{\"temporary_key\":1,\"b\":2}", L"{\"b\":2,\"temporary_key\":1}"},
      {L"{\"a\":1,\"a\":{\"x\":[2]},\"b\":3}", L"{\"a\":1,\"b\":3}"},
      {L"[1,[2,[3,{\"k\":\"v\"}]],4.25]", L"[1,[2,[3,{\"k\":\"v\"}]],4.25]"},
  };
  for (const auto& c : cases) {
    Value v;
    const std::string name(c.text, c.text + wcslen(c.text));
    // ASSERT, because the text of a value that failed to parse would only add a misleading second
    // failure.
    ASSERT_EQ(ParseError(c.text, &v), "") << name;
    EXPECT_EQ(v.ToText(), c.written) << name;
  }
}

TEST(JsonParser, NumberKinds) {
  Value v;
  // A fraction or an exponent makes a number a double even if its value is whole: 1e5 is a double,
  // 7 is an integer. The same rule decides the sign of zero: -0 is an integer and loses it, -0.0
  // is a double and keeps it.
  ASSERT_TRUE(JSON::Parse(L"[-0,-0.0,1e5,7,18446744073709551615]", v));
  EXPECT_TRUE(v.At(0).IsInteger());
  EXPECT_EQ(v.At(0).AsInt64(), 0);
  EXPECT_TRUE(v.At(1).IsDouble());
  EXPECT_TRUE(std::signbit(v.At(1).AsDouble()));
  EXPECT_TRUE(v.At(2).IsDouble());
  EXPECT_EQ(v.At(2).AsDouble(), 100000.0);
  EXPECT_EQ(v.At(3).AsInt32(), 7);
  EXPECT_EQ(v.At(4).AsUInt64(), UINT64_MAX);
  ASSERT_TRUE(JSON::Parse(L"-9223372036854775808", v));
  EXPECT_EQ(v.AsInt64(), INT64_MIN);
}

// The fraction's leading zeros are as many as the input holds; each row keeps
// them all, so the value is still read correctly rounded.
TEST(JsonParser, LongRunsOfFractionZeros) {
  struct Row {
    size_t zeros;
    const char* tail;
    double expected;
  };
  // Zeros do not use up the limit on fraction digits, or the row with 5000 of them would fail. In
  // the last row the 7 stands at the 301st decimal place, so scaling by 1e300 leaves 0.7 beside
  // 2e300, far too little to change the double.
  const Row rows[] = {
      {0, "5", 2.5},
      {60, "5", 2.0},
      {120, "5", 2.0},
      {5000, "1", 2.0},
      {300, "7e300", 2e300},
  };
  for (const Row& row : rows) {
    const std::string text = "[2." + std::string(row.zeros, '0') + row.tail + "]";
    Value v;
    ASSERT_TRUE(JSON::ParseUtf8(text, v)) << row.zeros;
    ASSERT_TRUE(v.At(0).IsDouble());
    EXPECT_EQ(v.At(0).AsDouble(), row.expected) << row.zeros;
  }
  // The digits just past a halfway point between two doubles decide the
  // rounding, however many zeros come before them.
  Value tie;
  // 9007199254740993 is 2^53 + 1, midway between the doubles ending in 992 and 994. The far-off 1
  // lifts the value just above the middle, so it must round up to 994.
  ASSERT_TRUE(JSON::ParseUtf8("9007199254740993." + std::string(200, '0') + "1", tie));
  EXPECT_EQ(tie.AsDouble(), 9007199254740994.0);
  // With nothing after the midpoint the tie goes to the even mantissa, which is 992.
  ASSERT_TRUE(JSON::ParseUtf8("9007199254740993.0", tie));
  EXPECT_EQ(tie.AsDouble(), 9007199254740992.0);
}

TEST(JsonParser, LoneSurrogateKept) {
  Value v;
  // Half of a surrogate pair is neither rejected nor replaced. It is stored as a single character
  // with the value 0xD83D, unlike a full pair, which is joined into one code point.
  ASSERT_TRUE(JSON::Parse(L"\"\\ud83d\"", v));
  ASSERT_EQ(v.AsWString().size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(v.AsWString()[0]), 0xD83Du);
}

TEST(JsonParser, NestingLimit) {
  // Exactly kMaxDepth open brackets are allowed, and one more fails, even though both texts are
  // balanced.
  const std::wstring ok = std::wstring(JSON::kMaxDepth, L'[') + std::wstring(JSON::kMaxDepth, L']');
  EXPECT_EQ(ParseError(ok), "");
  const std::wstring deep = std::wstring(JSON::kMaxDepth + 1, L'[') + std::wstring(JSON::kMaxDepth + 1, L']');
  EXPECT_EQ(ParseError(deep), "nesting too deep");
  const std::wstring huge(1000000, L'{');
  Value v;
  EXPECT_FALSE(JSON::Parse(huge, v));
}

TEST(JsonParser, ParseTextStopsAtNulAndWithoutFinal) {
  Value v;
  JSON::ParsingBuilder builder(&v);
  JSON::Parser parser(&builder);
  // With false as the second argument the end of the text is not the end of the document. The
  // parser keeps its state, and the next call goes on after the comma.
  EXPECT_TRUE(parser.ParseText(L"[1,", false));
  EXPECT_FALSE(parser.IsFinished());
  EXPECT_TRUE(parser.ParseText(L"2]", false));
  EXPECT_TRUE(parser.IsFinished());
  EXPECT_EQ(v.ToText(), L"[1,2]");

  // A NUL ends the text whatever the string's size says. After "[3]" the rest is never looked at,
  // but in "[3" the closing bracket lies behind the NUL, so the array stays open.
  std::wstring withNul = L"[3]";
  withNul.push_back(L'\0');
  withNul += L"garbage";
  EXPECT_TRUE(JSON::Parse(withNul, v));
  std::wstring cut = L"[3";
  cut.push_back(L'\0');
  cut += L"]";
  EXPECT_FALSE(JSON::Parse(cut, v));
}

TEST(JsonParser, ResetClearsTargetAndReuses) {
  Value v;
  JSON::ParsingBuilder builder(&v);
  JSON::Parser parser(&builder);
  // Fails halfway through the array, which leaves both the parser and the target in an unfinished
  // state for Reset to clean up.
  EXPECT_FALSE(parser.ParseText(L"{\"a\":[1,", true));
  parser.Reset();
  // Reset reaches the target through the builder, so the partly built object is gone and the value
  // is undefined again.
  EXPECT_TRUE(v.IsUndefined());
  EXPECT_TRUE(parser.ParseText(L"{\"b\":2}", true));
  EXPECT_EQ(v.ToText(), L"{\"b\":2}");
}

// A callback that records the events, to check the event stream itself.
class Recorder : public JSON::IParserCallback {
 public:
  std::string log;
  void Reset() override { log += "R"; }
  // The code is part of the log, so two streams match only if they also fail with the same error.
  void OnError(int32_t code) override { log += "E" + std::to_string(code); }
  void OnObjectBegin() override { log += "{"; }
  void OnObjectNextMember() override { log += ";"; }
  void OnObjectEnd() override { log += "}"; }
  void OnArrayBegin() override { log += "["; }
  void OnArrayNextElement() override { log += ","; }
  void OnArrayEnd() override { log += "]"; }
  void OnKeyBegin() override { log += "k("; }
  // Keeps one byte per character, so logs are readable only for ASCII input such as the texts used
  // here.
  void OnKeyChar(uint32_t c) override { log += static_cast<char>(c); }
  void OnKeyEnd() override { log += ")"; }
  void OnStringBegin() override { log += "s("; }
  void OnStringChar(uint32_t c) override { log += static_cast<char>(c); }
  void OnStringEnd() override { log += ")"; }
  void OnLiteral(int32_t code) override { log += "L" + std::to_string(code); }
  void OnInteger(int64_t v) override { log += "I" + std::to_string(v); }
  void OnDouble(double v) override { log += "D" + std::to_string(v); }
};

TEST(JsonParser, EventsOneByOneAndInBulkAgree) {
  // The inputs mix complete documents, broken ones and numbers at or past the integer and fraction
  // limits, because a run of digits handled in bulk must end in the same event or error as digits
  // fed singly.
  for (const wchar_t* text :
       {L"{\"ab\":[1,2.5,\"x\\ny\",null],\"c\":{}}", L"[1,]", L"{\"a\":-12 ,\"b\":true}", L"[\"unterminated",
        L"[123456789,0.000125,-42e3,18446744073709551615]", L"[18446744073709551616]", L"[-9223372036854775809]",
        L"[0.12345678901234567890]", L"[1.5x]", L"[007]"}) {
    Recorder bulk;
    JSON::Parser p1(&bulk);
    p1.ParseText(text, true);
    Recorder single;
    JSON::Parser p2(&single);
    for (const wchar_t* c = text; *c; ++c) {
      // Stops at the first refusal or once the document is complete, since a character after that
      // would raise an error that ParseText does not report.
      if (!p2.ProcessChar(static_cast<uint32_t>(*c)) || p2.IsFinished()) break;
    }
    // Mirrors the final flag given to ParseText above. Without it, "[\"unterminated" would log no
    // error on this side.
    if (!p2.IsFailed() && !p2.IsFinished()) p2.ProcessEnd();
    EXPECT_EQ(bulk.log, single.log);
  }
  Recorder r;
  JSON::Parser p(&r);
  p.ParseText(L"{\"ab\":[1,2.5,\"x\",null],\"c\":{}}", true);
  // A separator event comes only between entries, not before the first, and null arrives as
  // literal code 1.
  EXPECT_EQ(r.log, "{k(ab)[I1,D2.500000,s(x),L1];k(c){}}");
}

TEST(JsonParser, ParseUtf8) {
  Value v;
  // The two bytes C3 A9 and the four bytes F0 9F 98 80 must each become one wide character.
  ASSERT_TRUE(JSON::ParseUtf8("{\"k\":\"\xC3\xA9\xF0\x9F\x98\x80\"}", v));
  EXPECT_EQ(v.At(L"k").AsWString(), L"\u00e9\U0001F600");
  EXPECT_FALSE(JSON::ParseUtf8("{\"k\":", v));
}

TEST(JsonParser, WriteParseRoundTrip) {
  Value v;
  v.Item(L"text").SetString(L"quote\" slash/ back\\ tab\t nl\n ctl\x01 \u00e9 \U0001F600");
  // 0.1 + 0.2 is 0.30000000000000004, not 0.3, so the writer must emit enough digits for the exact
  // double to come back.
  v.Item(L"num").SetDouble(0.1 + 0.2);
  // Lies above INT64_MAX, so the round trip must keep the value unsigned.
  v.Item(L"big").SetUInt64(UINT64_MAX - 1);
  v.Item(L"neg").SetInt64(INT64_MIN);
  // Element 3 is set before 0, 1 and 2, so the list has to grow past its end and be filled in
  // afterwards.
  v.Item(L"list").Element(3).SetNull();
  v.Item(L"list").Element(0).MakeObject();
  v.Item(L"list").Element(1).MakeArray();
  v.Item(L"list").Element(2).SetBool(false);
  const std::wstring text = v.ToText();
  Value back;
  ASSERT_TRUE(JSON::Parse(text, back));
  EXPECT_EQ(back.ToText(), text);
  EXPECT_EQ(back.At(L"num").AsDouble(), 0.1 + 0.2);
  EXPECT_EQ(back.At(L"big").AsUInt64(), UINT64_MAX - 1);
}

}  // namespace

namespace {

// The events are called directly on the builder, without a parser that would keep them in a
// sensible order.
struct BuilderCase {
  const char* name;
  std::function<void(JSON::ParsingBuilder&)> events;
  const char* error;
};

TEST(JsonParsingBuilder, EventsItCannotFollow) {
  // The same wrong call can fail in two ways. With no container open, OnObjectNextMember reports
  // an empty stack; with an array open, it finds the wrong kind of container and reports "internal
  // error". OnError does not record its code but throws the matching text.
  const std::vector<BuilderCase> cases = {
      {"scalar twice", [](JSON::ParsingBuilder& b) { b.OnInteger(1); b.OnInteger(2); }, "value already assigned"},
      {"string after literal", [](JSON::ParsingBuilder& b) { b.OnLiteral(1); b.OnStringBegin(); },
       "value already assigned"},
      {"next member outside object", [](JSON::ParsingBuilder& b) { b.OnObjectNextMember(); },
       "stack must not be empty within object"},
      {"key end outside object", [](JSON::ParsingBuilder& b) { b.OnKeyEnd(); }, "stack must not be empty within object"},
      {"next element outside array", [](JSON::ParsingBuilder& b) { b.OnArrayNextElement(); },
       "stack must not be empty within array"},
      {"end without container", [](JSON::ParsingBuilder& b) { b.OnArrayEnd(); }, "stack exhausted"},
      {"next element in object", [](JSON::ParsingBuilder& b) { b.OnObjectBegin(); b.OnArrayNextElement(); },
       "internal error"},
      {"next member in array", [](JSON::ParsingBuilder& b) { b.OnArrayBegin(); b.OnObjectNextMember(); },
       "internal error"},
      {"key end in array", [](JSON::ParsingBuilder& b) { b.OnArrayBegin(); b.OnKeyEnd(); }, "internal error"},
      {"character above U+10FFFF", [](JSON::ParsingBuilder& b) { b.OnStringBegin(); b.OnStringChar(0x110000); },
       "illegal UTF-32 character"},
      {"key character above U+10FFFF", [](JSON::ParsingBuilder& b) { b.OnKeyChar(0x110000); },
       "illegal UTF-32 character"},
      {"error event", [](JSON::ParsingBuilder& b) { b.OnError(7); }, "colon separator expected"},
      {"unknown error event", [](JSON::ParsingBuilder& b) { b.OnError(1234); }, "unidentified parser error"},
  };
  for (const auto& c : cases) {
    // A new target and builder for each row, so that a value or an open container from one row
    // cannot affect the next.
    Value target;
    JSON::ParsingBuilder builder(&target);
    std::string error;
    try {
      c.events(builder);
    } catch (const JSON::Exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(JsonParsingBuilder, WideTextAboveUnicodeFails) {
  Value v;
  EXPECT_FALSE(JSON::Parse(std::wstring(L"\"a") + static_cast<wchar_t>(0x110000) + L"\"", v));
  // As an unsigned 32-bit number -5 is 4294967291, which is also above the last code point
  // 0x10FFFF.
  EXPECT_FALSE(JSON::Parse(std::wstring(L"[\"") + static_cast<wchar_t>(-5) + L"\"]", v));
}

}  // namespace
