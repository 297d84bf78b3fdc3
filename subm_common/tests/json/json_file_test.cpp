/*
 * Checks parsing JSON from files on disk. The fixture makes a fresh temporary directory for each
 * test, and Write puts exact bytes into it and returns the wide path that ParseFile takes.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>

#include "core/TextConv.h"
#include "json/JsonParser.h"

namespace {

class JsonFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "json_file_XXXXXX";
    // mkdtemp overwrites the XXXXXX in the buffer, so pattern holds the real directory name only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  std::wstring Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary destroyed at the end of this statement, so the bytes are flushed
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return cmn::Utf8ToWide(path);
  }
  std::string dir_;
};

TEST_F(JsonFileTest, ParsesUtf8FileWithOrWithoutByteOrderMark) {
  JSON::Value v;
  EXPECT_TRUE(JSON::ParseFile(Write("a.json", "{\"k\":\"\xC3\xA9\"}"), v));
  EXPECT_EQ(v.At(L"k").AsWString(), L"\u00e9");
  EXPECT_TRUE(JSON::ParseFile(Write("bom.json", "\xEF\xBB\xBF[1]"), v));
  EXPECT_EQ(v.ToText(), L"[1]");
}

TEST_F(JsonFileTest, FailsForMissingEmptyOrBadFile) {
  JSON::Value v;
  EXPECT_FALSE(JSON::ParseFile(cmn::Utf8ToWide(dir_ + "/missing.json"), v));
  EXPECT_FALSE(JSON::ParseFile(Write("empty.json", ""), v));
  EXPECT_FALSE(JSON::ParseFile(Write("bad.json", "{\"a\":"), v));
}

}  // namespace
