/*
 * Checks the helpers that read or write a whole file in one call and report through ErrInfo.
 * Successful calls are verified against the bytes on disk with TempFolder's own stream functions,
 * so a helper is never checked by its counterpart. Failed calls must carry a system error code and
 * a text that names the step, open or write, and the full path.
 */
#include "fs/FileHelpers.h"

#include <gtest/gtest.h>

#include "core/SystemError.h"
#include "TempFolder.h"

namespace {

using fs_test::TempFolder;

TEST(FileHelpers, ReadWholeFile) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  // The explicit length keeps the NUL byte; built from the literal alone, the string would end
  // after "a".
  tmp.WriteFile("data", std::string("a\0b", 3));
  // Old content shows that a read replaces the buffer instead of adding to it, even when the file
  // is empty.
  std::string bytes = "old";
  ErrInfo ei = fs::ReadWholeFile(tmp.WPath("data"), bytes);
  EXPECT_TRUE(ei.IsOk());
  // The method name is filled in on success too.
  EXPECT_STREQ(ei.GetMethod(), "fs::ReadWholeFile");
  EXPECT_EQ(bytes, std::string("a\0b", 3));

  tmp.WriteFile("empty", "");
  bytes = "old";
  EXPECT_TRUE(fs::ReadTextFile(tmp.WPath("empty"), bytes).IsOk());
  EXPECT_TRUE(bytes.empty());
}

TEST(FileHelpers, ReadTextFileWKeepsTheByteOrderMark) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("bom", "\xEF\xBB\xBFx\xE2\x82\xAC");
  std::wstring text;
  EXPECT_TRUE(fs::ReadTextFileW(tmp.WPath("bom"), text).IsOk());
  // The bytes EF BB BF come back as the first character U+FEFF, so a caller who doesn't want the
  // mark has to remove it.
  EXPECT_EQ(text, L"\xFEFFx\x20AC");
}

// Plain function pointers can't hold captures, so the folder is passed in. The expected text is a
// function as well, because it contains the folder's random name.
struct ErrorTextRow {
  const char* name;
  ErrInfo (*call)(const TempFolder&);
  uint32_t code;
  std::wstring (*text)(const TempFolder&);
};

TEST(FileHelpers, ErrorTexts) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.MakeFolder("folder");
  const ErrorTextRow rows[] = {
      {"read missing",
       [](const TempFolder& t) {
         std::string b = "x";
         ErrInfo ei = fs::ReadWholeFile(t.WPath("missing"), b);
         // A failed read leaves the buffer empty, so stale content can't pass for file data.
         EXPECT_TRUE(b.empty());
         return ei;
       },
       os::kErrFileNotFound, [](const TempFolder& t) { return L"open error: file \"" + t.WPath("missing") + L"\""; }},
      {"read in missing folder",
       [](const TempFolder& t) {
         std::wstring w;
         return fs::ReadTextFileW(t.WPath("nodir/x"), w);
       },
       os::kErrPathNotFound, [](const TempFolder& t) { return L"open error: file \"" + t.WPath("nodir/x") + L"\""; }},
      {"write into missing folder",
       [](const TempFolder& t) { return fs::WriteTextFile(t.WPath("nodir/x"), "data"); }, os::kErrPathNotFound,
       [](const TempFolder& t) { return L"open error: file \"" + t.WPath("nodir/x") + L"\""; }},
      {"write onto a folder", [](const TempFolder& t) { return fs::WriteToFile(t.WPath("folder"), "d", 1, false, false); },
       os::kErrAccessDenied, [](const TempFolder& t) { return L"open error: file \"" + t.WPath("folder") + L"\""; }},
  };
  for (const ErrorTextRow& row : rows) {
    ErrInfo ei = row.call(tmp);
    // Stops at the first row that wrongly succeeds, since the checks below only make sense for an
    // error.
    ASSERT_FALSE(ei.IsOk()) << row.name;
    EXPECT_EQ(ei.GetType(), ErrInfo::kTypeSystem) << row.name;
    EXPECT_EQ(ei.GetCode(), row.code) << row.name;
    EXPECT_EQ(ei.GetText(), row.text(tmp)) << row.name;
    ei.SetChecked();
  }
}

TEST(FileHelpers, WriteToFile) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  const std::wstring path = tmp.WPath("out");
  // Appending creates a missing file.
  ErrInfo ei = fs::WriteToFile(path, "ab", 2, false, false);
  EXPECT_TRUE(ei.IsOk());
  EXPECT_STREQ(ei.GetMethod(), "fs::WriteToFile");
  // The last argument differs from the first call, yet the data is still appended.
  EXPECT_TRUE(fs::WriteToFile(path, "cd", 2, false, true).IsOk());
  EXPECT_EQ(tmp.ReadFile("out"), "abcd");
  // The fourth argument replaces the content: "abcd" becomes "x".
  EXPECT_TRUE(fs::WriteToFile(path, "x", 1, true, false).IsOk());
  EXPECT_EQ(tmp.ReadFile("out"), "x");
  // An octal escape takes at most three digits, so this is '1', a NUL and '2', three bytes. All of
  // them must be written.
  EXPECT_TRUE(fs::WriteTextFile(path, std::string("1\0002", 3)).IsOk());
  EXPECT_EQ(tmp.ReadFile("out"), std::string("1\0002", 3));
  EXPECT_TRUE(fs::WriteTextFileSz(path, "sz").IsOk());
  EXPECT_EQ(tmp.ReadFile("out"), "sz");
  // The second character lies above U+FFFF and takes four bytes in UTF-8, after three for the
  // first.
  EXPECT_TRUE(fs::WriteTextFileW(path, L"\x20AC\U0001F600").IsOk());
  EXPECT_EQ(tmp.ReadFile("out"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
  // A null text counts as empty: the call succeeds and the file is truncated.
  EXPECT_TRUE(fs::WriteTextFileW(path, nullptr).IsOk());
  EXPECT_EQ(tmp.ReadFile("out"), "");
}

TEST(FileHelpers, OversizedWriteIsRefusedBeforeTouchingTheFile) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("keep", "keep");
  const char byte = 'x';
  // The size is checked before the data is touched, so one byte of storage
  // stands for the 4 GiB.
  ErrInfo ei = fs::WriteToFile(tmp.WPath("keep"), &byte, size_t{1} << 32, true, false);
  ASSERT_FALSE(ei.IsOk());
  EXPECT_EQ(ei.GetCode(), uint32_t{os::kErrInvalidParameter});
  // The text says "write error", unlike the failures above, which happen at opening.
  EXPECT_EQ(ei.GetText(), L"write error: file \"" + tmp.WPath("keep") + L"\"");
  ei.SetChecked();
  EXPECT_EQ(tmp.ReadFile("keep"), "keep");
}

}  // namespace
