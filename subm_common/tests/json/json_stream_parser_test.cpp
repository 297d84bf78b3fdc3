/*
 * Checks the parser that cuts a byte stream into NUL-terminated frames and turns each frame into a
 * JSON value. The tests hand over bytes with SetUtf8Stream, then call GetNextValue until it
 * returns null; Feed does this for a whole stream and collects documents and the first error. They
 * cover frames split at arbitrary points, recovery after a bad or oversized frame, an optional
 * filter in front of the parser, and the limit on values made from one frame.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "json/JsonStreamParser.h"

namespace {

using JSON::IStreamParser;
using JSON::Value;

// The terminator is added as a counted string because appending the literal "\0" would add
// nothing: it reads as an empty C string.
std::string Frame(const std::string& text) { return text + std::string(1, '\0'); }

// Feeds `stream` in the given delivery sizes and collects the text of every
// document returned, plus the first error.
struct Collected {
  std::vector<std::wstring> docs;
  std::wstring firstError;
};

// Once the cuts are used up, the rest of the stream goes in as one delivery, so an empty list
// sends everything at once.
Collected Feed(IStreamParser& parser, const std::string& stream, const std::vector<size_t>& cuts) {
  Collected out;
  size_t pos = 0;
  size_t cut = 0;
  while (pos < stream.size()) {
    size_t n = cut < cuts.size() ? cuts[cut++] : stream.size() - pos;
    n = std::min(n, stream.size() - pos);
    // The buffer dies at the end of the round, so the parser must hold its own copy of an
    // unfinished frame's bytes.
    std::string delivery = stream.substr(pos, n);  // a fresh buffer per delivery
    pos += n;
    parser.SetUtf8Stream(delivery.data(), delivery.size());
    // Null means that nothing more can be read from the bytes so far. Because the loop stops
    // there, GetNextValue must itself move on past a bad frame to a good one behind it, or the
    // later document would be lost.
    for (;;) {
      ERRINFO(err);
      Value* v = parser.GetNextValue(err);
      if (!err.IsOk() && out.firstError.empty()) out.firstError = err.GetText();
      err.SetChecked();
      if (!v) break;
      // The text is taken at once, before the next GetNextValue call, and the pointer is neither
      // kept nor freed here.
      out.docs.push_back(v->ToText());
    }
  }
  return out;
}

TEST(JsonStreamParser, TwoFramesInOneDelivery) {
  std::unique_ptr<IStreamParser> p(IStreamParser::Create(nullptr));
  ASSERT_TRUE(p);
  const std::string data = Frame("{\"a\":1}") + Frame("[2]");
  p->SetUtf8Stream(data.data(), data.size());
  ERRINFO(err);
  Value* v = p->GetNextValue(err);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ToText(), L"{\"a\":1}");
  v = p->GetNextValue(err);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ToText(), L"[2]");
  // Running out of frames is not an error: the result is null while err stays clean.
  EXPECT_EQ(p->GetNextValue(err), nullptr);
  EXPECT_TRUE(err.IsOk());
}

TEST(JsonStreamParser, FrameSplitWithinUtf8Character) {
  std::unique_ptr<IStreamParser> p(IStreamParser::Create(nullptr));
  const std::string data = Frame("\"\xF0\x9F\x98\x80\xC3\xA9\"");
  // The frame has 9 bytes. Cuts 2, 3 and 4 fall inside the four-byte character and cut 6 inside
  // the two-byte one. The same parser serves all rounds, so a finished frame must leave nothing
  // behind.
  for (size_t cut = 1; cut < data.size(); ++cut) {
    const Collected c = Feed(*p, data, {cut});
    ASSERT_EQ(c.docs.size(), 1u) << cut;
    EXPECT_EQ(c.docs[0], L"\"\U0001F600\u00e9\"");
    EXPECT_TRUE(c.firstError.empty());
  }
}

TEST(JsonStreamParser, ArbitraryDeliveries) {
  const std::vector<std::string> docs = {"{\"k\":[1,2,{\"x\":\"\xC3\xA9\"}]}", "[]", "\"s\"", "12.5", "{\"a\":null}",
                                         "[true,false]"};
  std::string stream;
  std::vector<std::wstring> expected;
  for (const auto& d : docs) stream += Frame(d);
  // A fixed seed makes the 300 rounds the same on every run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<size_t> cuts;
    for (size_t total = 0; total < stream.size();) {
      // Pieces of 1 to 9 bytes, so one delivery may end inside a frame or span several. The last
      // piece may reach beyond the stream; Feed shortens it.
      const size_t n = 1 + rng() % 9;
      cuts.push_back(n);
      total += n;
    }
    std::unique_ptr<IStreamParser> p(IStreamParser::Create(nullptr));
    const Collected c = Feed(*p, stream, cuts);
    ASSERT_EQ(c.docs.size(), docs.size()) << round;
    EXPECT_EQ(c.docs[0], L"{\"k\":[1,2,{\"x\":\"\u00e9\"}]}");
    EXPECT_EQ(c.docs[3], L"12.5");
    EXPECT_TRUE(c.firstError.empty());
  }
}

struct FrameCase {
  const char* name;
  std::string stream;
  std::vector<std::wstring> docs;
  std::wstring error;
};

TEST(JsonStreamParser, FrameTable) {
  // An empty frame yields no document but does report an error. A frame without its NUL yields
  // neither, as it may still be completed. The stray byte E9 becomes a question mark instead of
  // failing the frame; its literal is split so that the B after it is not read as another hex
  // digit.
  const std::vector<FrameCase> cases = {
      {"rest of frame ignored", Frame("{} x"), {L"{}"}, L""},
      {"empty frame skipped", Frame("") + Frame("[1]"), {L"[1]"}, L"Parse error"},
      {"bad then good", Frame("{\"a\":") + Frame("{\"b\":2}"), {L"{\"b\":2}"}, L"Parse error"},
      {"no NUL yet", "[1,2", {}, L""},
      {"invalid utf-8 decoded with fallback", Frame("\"A\xE9" "B\""), {L"\"A?B\""}, L""},
      {"two bad frames keep the first error", Frame("]") + Frame("[") + Frame("1"), {L"1"}, L"Parse error"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<IStreamParser> p(IStreamParser::Create(nullptr));
    const Collected got = Feed(*p, c.stream, {});
    EXPECT_EQ(got.docs, c.docs) << c.name;
    EXPECT_EQ(got.firstError, c.error) << c.name;
  }
}

TEST(JsonStreamParser, PendingBytesWaitForNextDelivery) {
  std::unique_ptr<IStreamParser> p(IStreamParser::Create(nullptr));
  std::string first = "[1,";
  ERRINFO(err);
  p->SetUtf8Stream(first.data(), first.size());
  // The unfinished "[1," must stay pending without an error, since the second delivery completes
  // it to "[1,2]".
  EXPECT_EQ(p->GetNextValue(err), nullptr);
  std::string second = Frame("2]");
  p->SetUtf8Stream(second.data(), second.size());
  Value* v = p->GetNextValue(err);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ToText(), L"[1,2]");
  EXPECT_TRUE(err.IsOk());
}

TEST(JsonStreamParser, OversizedFrameRefusedThenResynchronised) {
  std::unique_ptr<IStreamParser> p(IStreamParser::Create(nullptr, 16));
  // 42 bytes against a limit of 16. In deliveries of 10 bytes the limit is passed in the second,
  // but the closing NUL is byte 43, in the fifth. Everything up to that NUL must be dropped before
  // "[7]" can be recognised.
  const std::string big = "[" + std::string(40, '1') + "]";
  // Oversized frame split across deliveries, then a good frame.
  const Collected c = Feed(*p, Frame(big) + Frame("[7]"), {10, 10, 10, 10, 10});
  EXPECT_EQ(c.docs, (std::vector<std::wstring>{L"[7]"}));
  EXPECT_NE(c.firstError.find(L"longer than 16 bytes"), std::wstring::npos);

  // In one delivery.
  p->SetMaxFrameSize(16);
  const Collected d = Feed(*p, Frame(big) + Frame("[8]"), {});
  EXPECT_EQ(d.docs, (std::vector<std::wstring>{L"[8]"}));
  EXPECT_FALSE(d.firstError.empty());

  // A frame of exactly the limit passes.
  const Collected e = Feed(*p, Frame("[" + std::string(14, '2') + "]"), {3});
  EXPECT_EQ(e.docs.size(), 1u);
  EXPECT_TRUE(e.firstError.empty());
}

// Wraps the incoming frame in a JSON array, so "abc", which is not JSON by itself, becomes
// ["abc"]. This shows that the filter runs before the parser sees the frame.
class UpperFilter : public JSON::IFrameFilter {
 public:
  void FilterOutgoing(ErrInfo&, const std::string& frame, std::string& out) override { out = frame; }
  void FilterIncoming(ErrInfo& result, const std::string& frame, std::string& out) override {
    if (frame == "fail") {
      result.SetAppError(L"filter refused");
      // Output is left behind together with the error, and the refused frame must still produce no
      // document.
      out = "left over";
      return;
    }
    out = "[\"" + frame + "\"]";
  }
};

TEST(JsonStreamParser, FrameFilter) {
  // Declared before the parser, and so destroyed after it, because the parser is given only a
  // pointer.
  UpperFilter filter;
  std::unique_ptr<IStreamParser> p(IStreamParser::Create(&filter));
  const Collected c = Feed(*p, Frame("fail") + Frame("abc"), {});
  EXPECT_EQ(c.docs, (std::vector<std::wstring>{L"[\"abc\"]"}));
  EXPECT_EQ(c.firstError, L"filter refused");
}

TEST(JsonStreamParser, ProcessTextAndSetUtf8StreamResults) {
  JSON::StreamParser p(nullptr);
  const std::string data = "x";
  // The "x" has no NUL and stays pending. ProcessText below takes a complete text of its own and
  // is not disturbed by it.
  ErrInfo set = p.SetUtf8Stream(data.data(), data.size());
  EXPECT_TRUE(set.IsOk());
  EXPECT_STREQ(set.GetMethod(), "JSON::StreamParser::SetUtf8Stream");
  ERRINFO(result);
  EXPECT_NE(p.ProcessText(result, L"{\"a\":[1]}"), nullptr);
  EXPECT_TRUE(result.IsOk());
  EXPECT_EQ(p.ProcessText(result, L"{\"a\":"), nullptr);
  EXPECT_EQ(result.GetText(), L"Parse error");
  EXPECT_STREQ(result.GetMethod(), "JSON::StreamParser::ProcessText");
  result.SetChecked();
}

// Makes elements + 1 values, counting the root, in 2 * elements + 1 bytes: 3 elements give
// "[0,0,0]", which is 7 bytes and 4 values.
std::string ZeroArray(size_t elements) {
  std::string text = "[";
  for (size_t i = 0; i < elements; ++i) text += i == 0 ? "0" : ",0";
  return text + "]";
}

// Makes members + 1 values. With sameKey each member is named "k", so the parsed object would keep
// just one of them although all were spelt out.
std::string NumberedObject(size_t members, bool sameKey) {
  std::string text = "{";
  for (size_t i = 0; i < members; ++i) {
    if (i != 0) text += ",";
    text += "\"" + (sameKey ? std::string("k") : "k" + std::to_string(i)) + "\":0";
  }
  return text + "}";
}

// One frame may make at most MaxValuesPerFrame values (the root included),
// however they are spelt: array elements, members, repeated keys. The frame
// that needs one more fails, and the next frame parses.
TEST(JsonStreamParser, AFrameMayMakeOnlyABoundedNumberOfValues) {
  constexpr size_t kLimit = 64 * 1024;
  const size_t budget = JSON::MaxValuesPerFrame(kLimit);
  // 65536 bytes allow 2048 values, one for every 32 bytes of the frame limit.
  ASSERT_EQ(budget, 2048u);
  struct Row {
    const char* name;
    std::string fits;     // budget values
    std::string tooMany;  // budget + 1 values
  };
  // The root takes one value of the budget, so 2047 children just fit and 2048 are one too many.
  // The repeated-key row shows that members count even when the object does not keep them.
  const Row rows[] = {
      {"array", ZeroArray(budget - 1), ZeroArray(budget)},
      {"object", NumberedObject(budget - 1, false), NumberedObject(budget, false)},
      {"repeated key", NumberedObject(budget - 1, true), NumberedObject(budget, true)},
  };
  for (const Row& row : rows) {
    // Ensures that the larger frame is within the size limit, so its failure can come only from
    // the number of values.
    ASSERT_LE(row.tooMany.size(), kLimit) << row.name;
    std::unique_ptr<IStreamParser> p(IStreamParser::Create(nullptr, kLimit));
    const Collected fits = Feed(*p, Frame(row.fits) + Frame(row.tooMany) + Frame("[1]"), {});
    ASSERT_EQ(fits.docs.size(), 2u) << row.name;
    EXPECT_EQ(fits.docs[1], L"[1]") << row.name;
    EXPECT_EQ(fits.firstError, L"Parse error") << row.name;
  }
}

// A frame of the default limit that spells as many values as it can ("[0,0,
// ...]", two bytes a value) fails instead of building millions of values.
TEST(JsonStreamParser, DefaultLimitsBoundTheTreeOfOneFrame) {
  EXPECT_EQ(JSON::kDefaultMaxFrameSize, size_t{4} << 20);
  EXPECT_EQ(JSON::MaxValuesPerFrame(JSON::kDefaultMaxFrameSize), size_t{128} * 1024);
  std::unique_ptr<IStreamParser> p(IStreamParser::Create(nullptr));
  // 2097151 elements take 4194303 bytes, one below the size limit, but would make 2097152 values,
  // 16 times the 131072 allowed.
  const std::string dense = ZeroArray(JSON::kDefaultMaxFrameSize / 2 - 1);
  ASSERT_EQ(dense.size(), JSON::kDefaultMaxFrameSize - 1);
  const Collected c = Feed(*p, Frame(dense) + Frame("{\"a\":2}"), {});
  EXPECT_EQ(c.docs, (std::vector<std::wstring>{L"{\"a\":2}"}));
  EXPECT_EQ(c.firstError, L"Parse error");
}

}  // namespace
