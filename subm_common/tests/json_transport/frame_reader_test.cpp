// The frame reader and the stream parser over a byte stream split in every
// possible way: text frames with and without attachments, binary frames,
// parse errors, negative "att" and the size limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/transport/JsonMsgStreamParser.h"

namespace {

using Network::JsonFrameReader;
using Network::JsonMsgStreamParser;

// Records what the reader hands on, parsing text with a stream parser as a
// connection does.
struct Recorder : Network::IJsonFrameSink {
  explicit Recorder(size_t maxText = Network::kDefaultMaxJsonFrameText,
                    size_t maxAtt = Network::kDefaultMaxJsonAttachment)
      : parser(nullptr, maxText, maxAtt) {}
  // Tells the reader how many bytes belonged to the text frame, so that it can go on with the rest
  // of the chunk. A frame counts as completed only when the parser hands over a value, which may
  // take several calls.
  TextResult OnMsgPartReceived(const uint8_t* data, size_t count) override {
    TextResult r;
    ERRINFO(err);
    JSON::Value* value = nullptr;
    std::vector<uint8_t> attachment;
    r.consumed = parser.ConsumeUtf8Stream(data, count, err, value, attachment);
    if (!err.IsOk()) errors.push_back(err.GetText());
    err.SetChecked();
    // Only a fatal error stops the reader. After an ordinary parse error there is no value, so the
    // call returns with neither flag set and reading continues.
    if (parser.HasFatalError()) {
      r.stop = true;
      return r;
    }
    if (value) {
      r.completed = true;
      texts.push_back(value->ToText());
      attachments.push_back(attachment);
    }
    return r;
  }
  void OnBinaryPayload(std::unique_ptr<Network::Packet> payload) override {
    binaries.emplace_back(payload->Data(), payload->Data() + payload->Size());
  }
  JsonMsgStreamParser parser;
  std::vector<std::wstring> texts;
  std::vector<std::vector<uint8_t>> attachments;
  std::vector<std::vector<uint8_t>> binaries;
  std::vector<std::wstring> errors;
};

// A text frame ends with a zero byte, and its attachment, if "att" announces one, follows
// directly. A binary frame starts with FF, a free byte and a two-byte length. Those headers
// contain zeros, so their strings need the explicit length 4; without it the literal would end at
// the first zero.
std::string Stream() {
  std::string s;
  s += std::string("{\"a\":1}") + '\0';
  s += std::string("{\"att\":3,\"b\":2}") + '\0' + "xyz";
  s += std::string("\xFF\x00\x03\x00", 4) + "pqr";
  s += std::string("\xFF\x07\x00\x00", 4);  // empty binary frame, free byte ignored
  s += std::string("{\"c\":\"\xC3\xA9\"}") + '\0';
  s += std::string("{\"att\":0}") + '\0';
  return s;
}

// Six frames give four texts and one binary payload, because the empty binary frame is not handed
// on. The text with "att" 0 must complete without waiting for more bytes.
void CheckStream(const Recorder& r, const std::string& where) {
  ASSERT_EQ(r.texts.size(), 4u) << where;
  EXPECT_EQ(r.texts[0], L"{\"a\":1}") << where;
  EXPECT_EQ(r.texts[1], L"{\"att\":3,\"b\":2}") << where;
  EXPECT_EQ(std::string(r.attachments[1].begin(), r.attachments[1].end()), "xyz") << where;
  EXPECT_EQ(r.texts[2], L"{\"c\":\"\u00e9\"}") << where;
  ASSERT_EQ(r.binaries.size(), 1u) << where;
  EXPECT_EQ(std::string(r.binaries[0].begin(), r.binaries[0].end()), "pqr") << where;
  EXPECT_TRUE(r.errors.empty()) << where;
}

TEST(FrameReaderTest, WholeStreamInOneChunk) {
  Recorder r;
  JsonFrameReader reader;
  const std::string s = Stream();
  EXPECT_TRUE(reader.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), r));
  CheckStream(r, "one chunk");
}

TEST(FrameReaderTest, SplitAtEveryByteBoundary) {
  const std::string s = Stream();
  for (size_t cut = 1; cut < s.size(); ++cut) {
    Recorder r;
    JsonFrameReader reader;
    reader.Feed(reinterpret_cast<const uint8_t*>(s.data()), cut, r);
    reader.Feed(reinterpret_cast<const uint8_t*>(s.data()) + cut, s.size() - cut, r);
    CheckStream(r, "cut at " + std::to_string(cut));
  }
  Recorder bytewise;
  JsonFrameReader reader;
  // With one byte per call, nothing can depend on seeing two bytes together.
  for (char c : s) reader.Feed(reinterpret_cast<const uint8_t*>(&c), 1, bytewise);
  CheckStream(bytewise, "byte by byte");
}

// The length bytes 02 01 mean 0x0102, or 258. Read the other way round they would mean 513, and
// the frame would still be waiting for bytes when the input ends.
TEST(FrameReaderTest, LengthIsLittleEndian) {
  Recorder r;
  JsonFrameReader reader;
  std::string s = std::string("\xFF\x00\x02\x01", 4) + std::string(0x0102, 'z');
  reader.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), r);
  ASSERT_EQ(r.binaries.size(), 1u);
  EXPECT_EQ(r.binaries[0].size(), 0x0102u);
}

// Both bad messages are dropped up to their zero byte, so the third is read from its proper start.
// The rfind at position 0 tests only how the error text begins.
TEST(FrameReaderTest, ParseErrorAndNegativeAttKeepReading) {
  Recorder r;
  JsonFrameReader reader;
  std::string s = std::string("{bad") + '\0' + std::string("{\"att\":-1}") + '\0' + std::string("{\"ok\":1}") + '\0';
  reader.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), r);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].rfind(L"Parse error", 0), 0u);
  EXPECT_EQ(r.errors[1], L"Attachment size is less than 0");
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_EQ(r.texts[0], L"{\"ok\":1}");
}

// The first text has 27 bytes against a limit of 16. Feed returns false, and the valid "{}" behind
// it must not be delivered.
TEST(FrameReaderTest, SizeLimitsStopTheReader) {
  {
    Recorder r(16, 1024);
    JsonFrameReader reader;
    std::string s = std::string("{\"long\":\"0123456789abcdef\"}") + '\0' + std::string("{}") + '\0';
    EXPECT_FALSE(reader.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), r));
    EXPECT_TRUE(r.parser.HasFatalError());
    EXPECT_TRUE(r.texts.empty());
  }
  {
    // The announced size of 9 is refused against the limit of 8 before a single byte of the
    // attachment has arrived.
    Recorder r(1024, 8);
    JsonFrameReader reader;
    std::string s = std::string("{\"att\":9}") + '\0';
    EXPECT_FALSE(reader.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), r));
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find(L"attachment of 9 bytes"), std::wstring::npos);
  }
}

}  // namespace
