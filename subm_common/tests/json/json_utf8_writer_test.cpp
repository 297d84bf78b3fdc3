// JSON::Utf8Writer against the value model: the same document written both
// ways gives the same text (the tree's wide text converted to UTF-8), and a
// long document spreads over chunks without a byte lost or moved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TextConv.h"
#include "json/JsonUtf8Writer.h"
#include "json/JsonValue.h"

namespace {

// The index wraps around the eight samples, so 9 gives entry 1, "plain", and a loop can run any
// number of steps. The last two entries put U+1F600 once in a single wchar_t and once as two
// 16-bit halves, so both forms go through the conversion.
std::wstring Texts(size_t i) {
  static const std::vector<std::wstring> texts = {
      L"",
      L"plain",
      L"quote \" backslash \\ slash / ",
      L"controls \b\t\n\f\r \x01\x1f",
      L"Пост №7, \"door\"",
      L"caf\u00e9 \u20ac",
      std::wstring(1, wchar_t(0x1F600)) + L" astral",
      std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)} + L" pair from 16 bits",
  };
  return texts[i % texts.size()];
}

// The tree orders its members by key, while the writer puts out keys as they are called. The
// writer side therefore has to name them in sorted order, "Empty", "EmptyObject", "Flag", "List",
// or the two texts would differ. The tree side may add them in a different order.
TEST(JsonUtf8Writer, SameTextAsTheValueModel) {
  JSON::Value tree;
  JSON::Value& list = tree.Item(L"List");
  list.MakeArray();
  tree.Item(L"Empty").MakeArray();
  tree.Item(L"EmptyObject").MakeObject();
  tree.Item(L"Flag").SetBool(false);
  JSON::Utf8Writer writer;
  writer.BeginObject();
  writer.Key("Empty");
  writer.BeginArray();
  writer.EndArray();
  writer.Key("EmptyObject");
  writer.BeginObject();
  writer.EndObject();
  writer.Key("Flag");
  writer.Bool(false);
  writer.Key("List");
  writer.BeginArray();
  for (size_t i = 0; i < 8; ++i) {
    JSON::Value& element = list.Append(JSON::Value());
    // From i = 3 the product, -3000000021, no longer fits in 32 bits.
    element.Item(L"A").SetInt64(-static_cast<int64_t>(i) * 1000000007);
    // These values lie above INT64_MAX, so a signed conversion would show up as a negative number.
    element.Item(L"B").SetUInt64(uint64_t{18446744073709551615u} - i);
    element.Item(L"C").Item(L"Id").SetString(Texts(i));
    element.Item(L"D").SetBool(i % 2 == 0);
    writer.BeginObject();
    writer.Key("A");
    writer.Int(-static_cast<int64_t>(i) * 1000000007);
    writer.Key("B");
    writer.UInt(uint64_t{18446744073709551615u} - i);
    writer.Key("C");
    writer.BeginObject();
    writer.Member("Id", Texts(i));
    writer.EndObject();
    writer.Key("D");
    writer.Bool(i % 2 == 0);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  // The size has to be read before the text is taken, because taking it resets the writer to 0.
  const size_t size = writer.Size();
  const std::string text = writer.TakeText();
  EXPECT_EQ(text, cmn::WideToUtf8(tree.ToText()));
  EXPECT_EQ(size, text.size());
  EXPECT_EQ(writer.Size(), 0u);
}

TEST(JsonUtf8Writer, LongTextSpreadsOverChunks) {
  JSON::Utf8Writer writer;
  std::string expected = "[";
  writer.BeginArray();
  // Each of these characters takes two bytes in UTF-8, so with its quotes this one string needs 2
  // * kChunkSize + 2 bytes and cannot fit an ordinary chunk.
  const std::wstring longText(JSON::Utf8Writer::kChunkSize, L'\u00e9');
  for (size_t i = 0; i < 20000; ++i) {
    // The long string lands in the middle of the array, in place of "plain" (7777 % 8 is 1), so
    // ordinary chunks come before and after it.
    const std::wstring text = i == 7777 ? longText : Texts(i);
    writer.String(text);
    JSON::Value value;
    value.SetString(text);
    if (i > 0) expected += ",";
    expected += cmn::WideToUtf8(value.ToText());
  }
  writer.EndArray();
  expected += "]";
  const size_t size = writer.Size();
  const std::vector<std::string> chunks = writer.TakeChunks();
  ASSERT_GT(chunks.size(), 2u);
  std::string joined;
  for (const std::string& chunk : chunks) {
    // A chunk grows only within what it reserved: the long string has one of
    // its own size, the others stay within kChunkSize.
    EXPECT_LE(chunk.size(), chunk.capacity());
    EXPECT_TRUE(chunk.size() <= JSON::Utf8Writer::kChunkSize || chunk.size() > 2 * longText.size())
        << chunk.size();
    joined += chunk;
  }
  EXPECT_EQ(size, joined.size());
  EXPECT_EQ(joined, expected);
}

}  // namespace
