/*
 * Checks path and text helpers against tables of input and expected output, and the module path
 * against the running program and a loaded library. Apart from the module path, the expected
 * results follow from the text alone, so the paths in the rows need not exist. Some helpers change
 * their argument as well as return a result, so the loops hand them a copy of the row.
 */
#include "fs/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds std::wstring, not a pointer, so that a row can carry a zero character by giving its
// length.
struct PathRow {
  std::wstring input;
  std::wstring expected;
};

TEST(Paths, NormalizePath) {
  // A ".." takes away the name before it; where none is left it stays in a relative path:
  // "a/../../b" drops "a" and keeps one, giving "../b". Backslashes become slashes, while doubled
  // and closing separators are kept.
  const PathRow rows[] = {
      {L"", L""},
      {L"/a/b/../c", L"/a/c"},
      {L"C:/a/b/../c", L"C:/a/c"},
      {L"C:\\a\\b\\..\\c", L"C:/a/c"},
      {L"/a/./b", L"/a/b"},
      {L"../a", L"../a"},
      {L"..\\a", L"../a"},
      {L"a/b/..", L"a"},
      {L"./a", L"a"},
      {L"/a/..", L"/"},
      {L"/", L"/"},
      {L"/.", L"/"},
      {L"a//b", L"a//b"},
      {L"a/b/", L"a/b/"},
      {L"a\\b\\", L"a/b/"},
      {L"//srv/share/x/../y", L"//srv/share/y"},
      {L"C:/a/..", L"C:"},
      {L"a/..", L""},
      {L"a/../../b", L"../b"},
      {L"../../a/../b", L"../../b"},
      {L"/x/a/b/../../c/./d/", L"/x/c/d/"},
      {L"A/B/../C", L"A/C"},
      {L"a/./", L"a/"},
  };
  for (const PathRow& row : rows) {
    std::wstring path = row.input;
    EXPECT_EQ(fs::NormalizePath(path), row.expected) << row.input;
    EXPECT_EQ(path, row.expected) << row.input;
  }
}

TEST(Paths, TrailingSeparators) {
  // One separator goes per call, so "/a//" keeps one. A closing zero character doesn't hide the
  // separator: "/a/\0" becomes "/a".
  const PathRow removeRows[] = {
      {L"/a/", L"/a"}, {L"/a", L"/a"}, {L"/a//", L"/a/"}, {L"", L""}, {std::wstring(L"/a/\0", 4), L"/a"},
      {L"/", L""},
  };
  for (const PathRow& row : removeRows) {
    std::wstring path = row.input;
    EXPECT_EQ(fs::RemoveTrailingSeparator(path), row.expected) << row.input;
  }
  const PathRow addRows[] = {
      {L"", L"/"}, {L"/a", L"/a/"}, {L"/a/", L"/a/"}, {std::wstring(L"/a\0", 3), L"/a/"},
      {std::wstring(L"\0", 1), L"/"},
  };
  for (const PathRow& row : addRows) {
    std::wstring path = row.input;
    EXPECT_EQ(fs::AddTrailingSeparator(path), row.expected) << row.input;
    EXPECT_EQ(fs::WithTrailingSeparator(std::wstring(row.input)), row.expected) << row.input;
  }
  std::string narrow = "/x/";
  EXPECT_EQ(fs::RemoveTrailingSeparatorA(narrow), "/x");
  EXPECT_EQ(fs::WithTrailingSeparatorA("/x"), "/x/");
  EXPECT_EQ(fs::WithTrailingSeparatorA(""), "/");
}

TEST(Paths, Parts) {
  // A file in the root and a bare name both give an empty folder, so the result doesn't tell them
  // apart.
  const PathRow dirRows[] = {
      {L"/dir/file.txt", L"/dir"}, {L"file.txt", L""}, {L"/file.txt", L""}, {L"a/b/", L"a/b"}, {L"", L""},
  };
  for (const PathRow& row : dirRows) EXPECT_EQ(fs::GetDirPart(row.input), row.expected) << row.input;
  EXPECT_EQ(fs::GetDirPartUtf8("/d\xC3\xA4/f"), "/d\xC3\xA4");

  // A text without a separator gives an empty name, even "file.txt"; a closing separator is
  // ignored.
  const PathRow nameRows[] = {
      {L"/dir/file.txt", L"file.txt"}, {L"/dir/", L"dir"}, {L"file.txt", L""}, {L"/x", L"x"}, {L"", L""},
  };
  for (const PathRow& row : nameRows) EXPECT_EQ(fs::GetFileNamePart(row.input), row.expected) << row.input;
}

struct JoinRow {
  std::wstring a;
  std::wstring b;
  std::wstring expected;
};

TEST(Paths, ConcatTextAndCombinePath) {
  // The separator is added even if one side is empty: "" and "b" give "/b". If the second part
  // ends in separators, one of them is cut, so "b//" leaves "b/".
  const JoinRow rows[] = {
      {L"/a", L"b", L"/a/b"},
      {L"/a/", L"b/", L"/a/b"},
      {L"", L"b", L"/b"},
      {L"/a", L"", L"/a/"},
      {std::wstring(L"/a\0", 3), L"b", L"/a/b"},
      {L"a", L"b//", L"a/b/"},
  };
  for (const JoinRow& row : rows) {
    EXPECT_EQ(cmn::ConcatText(row.a, row.b), row.expected) << row.a << L"|" << row.b;
    EXPECT_EQ(fs::CombinePath(row.a, row.b.c_str()), row.expected) << row.a << L"|" << row.b;
  }
  EXPECT_EQ(fs::CombinePath(L"/a", nullptr), L"/a/");
}

TEST(Paths, JoinPathA) {
  EXPECT_EQ(fs::JoinPathA("/app/", "certs", "rest", "key.pem"), "/app/certs/rest/key.pem");
  EXPECT_EQ(fs::JoinPathA(std::string("/app"), "certs/"), "/app/certs");
  EXPECT_EQ(fs::JoinPathA("", "x"), "/x");
}

struct SplitRow {
  std::wstring text;
  std::vector<std::wstring> pieces;
};

TEST(Paths, SplitString) {
  // A closing separator ends a piece and opens no new one: ",," gives two empty pieces, not three.
  const SplitRow rows[] = {
      {L"", {}},
      {L"a", {L"a"}},
      {L"a,b", {L"a", L"b"}},
      {L"a,,b", {L"a", L"", L"b"}},
      {L"a,b,", {L"a", L"b"}},
      {L",a", {L"", L"a"}},
      {L",", {L""}},
      {L",,", {L"", L""}},
  };
  for (const SplitRow& row : rows) EXPECT_EQ(cmn::SplitString(row.text, L','), row.pieces) << row.text;
}

TEST(Paths, ModulePath) {
  const std::wstring full = fs::GetModulePath(true, true);
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(full[0], L'/');
  EXPECT_EQ(fs::GetFileNamePart(full), L"fs_tests");
  EXPECT_EQ(fs::GetModulePath(false, true), L"fs_tests");
  EXPECT_EQ(fs::GetModulePathNoExt(), full);  // the program has no extension
  EXPECT_EQ(fs::GetModulePathUtf8(false, false), "fs_tests");
  // An address inside the program names the program.
  static int marker = 0;
  // A static variable lies in the program's own image; one on the stack would not.
  EXPECT_EQ(fs::GetModulePath(true, true, &marker), full);
  // An address inside a shared library names that library (getpid: a C
  // library function that no sanitizer runtime replaces).
  const std::wstring libc = fs::GetModulePath(false, true, reinterpret_cast<const void*>(&::getpid));
  EXPECT_NE(libc.find(L"libc"), std::wstring::npos) << libc;
  const std::wstring noExt = fs::GetModulePath(false, false, reinterpret_cast<const void*>(&::getpid));
  // The cut is at the last dot: "libc.so.6" would become "libc.so".
  EXPECT_EQ(noExt, libc.substr(0, libc.find_last_of(L'.')));
}

}  // namespace
