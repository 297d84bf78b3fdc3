/*
 * Checks the folder listings, which do all their work in the constructor and then hand out a
 * result and an error number. The fixture creates a small folder with known names, sizes and mixed
 * case, and each test lists it by regular expression, by wildcard or in full. Results carry the
 * folder in front of the name, so expected values are built with Full(). The last tests check the
 * wildcard matcher and the case-insensitive ordering on their own, without files.
 */
#include "fs/DirList.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/SystemError.h"
#include "TempFolder.h"

namespace {

using fs_test::TempFolder;

class DirList : public testing::Test {
 protected:
  // Five files and two folders; the counts in the tests depend on this. The file sizes differ so
  // that a size can be traced to its entry.
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    tmp_.WriteFile("a.json", "1");
    tmp_.WriteFile("B.JSON", "22");
    tmp_.WriteFile("c.txt", "333");
    tmp_.WriteFile("a.zip", "");
    tmp_.WriteFile("b.ZIP", "");
    tmp_.MakeFolder("2024-05-01");
    tmp_.MakeFolder("sub.d");
  }
  std::wstring Full(const wchar_t* name) const { return tmp_.wpath() + L"/" + name; }
  // The order in which a file system returns entries isn't fixed, so lists are sorted before they
  // are compared.
  static std::vector<std::wstring> Sorted(std::vector<std::wstring> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  TempFolder tmp_;
};

TEST_F(DirList, RegexListingsMatchNamesWithoutRegardToCase) {
  Dir::ListFilesByRegex files(tmp_.wpath(), L".*\\.json$", Dir::kFiles);
  // A listing that ran to its end reports kErrNoMoreFiles, so this value means success, not 0.
  EXPECT_EQ(files.GetError(), int{os::kErrNoMoreFiles});
  ASSERT_EQ(files.GetResult()->size(), 2u);
  EXPECT_EQ(files.GetResult()->at(Full(L"a.json")).size, 1u);
  EXPECT_EQ(files.GetResult()->at(Full(L"B.JSON")).size, 2u);

  // The trailing slash must not end up doubled in the results, or they would differ from Full().
  Dir::ListFileSetByRegex set(tmp_.wpath() + L"/", L".*\\.json$", Dir::kFiles);
  EXPECT_EQ(*set.GetResult(), (Dir::FileSet{Full(L"a.json"), Full(L"B.JSON")}));

  Dir::ListFileNamesByRegex names(tmp_.wpath(), L".*\\.JSON", Dir::kFiles);
  EXPECT_EQ(Sorted(*names.GetResult()), Sorted({Full(L"a.json"), Full(L"B.JSON")}));

  // The same expression finds nothing among folders, as neither "2024-05-01" nor "sub.d" ends in
  // .json.
  Dir::ListFileSetByRegex folders(tmp_.wpath(), L".*\\.json$", Dir::kFolders);
  EXPECT_TRUE(folders.GetResult()->empty());

  // The whole name must match, not a part of it.
  Dir::ListFileSetByRegex partial(tmp_.wpath(), L"json", Dir::kFiles);
  EXPECT_TRUE(partial.GetResult()->empty());
}

TEST_F(DirList, InvalidRegexThrows) {
  // The exception leaves the constructor, so there is no object to ask for an error number.
  EXPECT_THROW(Dir::ListFileSetByRegex(tmp_.wpath(), L"([", Dir::kFiles), std::regex_error);
}

TEST_F(DirList, WildcardListing) {
  Dir::ListFileNames zips(tmp_.wpath(), L"*.zip", Dir::kFiles);
  EXPECT_EQ(zips.GetError(), int{os::kErrNoMoreFiles});
  EXPECT_EQ(Sorted(*zips.GetResult()), Sorted({Full(L"a.zip"), Full(L"b.ZIP")}));

  Dir::ListFileNames all(tmp_.wpath(), L"*.*", Dir::kFiles);
  EXPECT_EQ(all.GetResult()->size(), 5u);

  // A day folder has no dot and is still listed by "*.*" and "*".
  for (const wchar_t* mask : {L"*.*", L"*"}) {
    Dir::ListFileNames folders(tmp_.wpath(), mask, Dir::kFolders);
    EXPECT_EQ(Sorted(*folders.GetResult()), Sorted({Full(L"2024-05-01"), Full(L"sub.d")})) << mask;
  }
  Dir::ListFileNames withDots(tmp_.wpath(), L"*", Dir::kFolders | Dir::kDotEntries);
  // The two folders plus "." and "..", which are listed only when kDotEntries is given, and come
  // first.
  EXPECT_EQ(withDots.GetResult()->size(), 4u);
  EXPECT_EQ(withDots.GetResult()->at(0), Full(L"."));
  EXPECT_EQ(withDots.GetResult()->at(1), Full(L".."));
}

TEST_F(DirList, ListFilesHasDescriptions) {
  Dir::ListFiles files(tmp_.wpath(), Dir::kFiles | Dir::kFolders);
  EXPECT_EQ(files.GetError(), int{os::kErrNoMoreFiles});
  const Dir::FileMap& map = *files.GetResult();
  EXPECT_EQ(map.size(), 7u);
  EXPECT_EQ(map.at(Full(L"c.txt")).size, 3u);
  // An ordinary file has no attribute bits set.
  EXPECT_EQ(map.at(Full(L"c.txt")).attributes, 0u);
  EXPECT_TRUE(map.at(Full(L"2024-05-01")).IsDirectory());
  // Keys compare without regard to ASCII case.
  EXPECT_EQ(map.count(Full(L"A.JSON")), 1u);
}

TEST_F(DirList, FolderIsNormalised) {
  // "sub.d/.." cancels out and the last slash goes, so both the results and GetFolder() show the
  // plain folder.
  Dir::ListFileNames files(tmp_.wpath() + L"/sub.d/../", L"c.*", Dir::kFiles);
  EXPECT_EQ(*files.GetResult(), std::vector<std::wstring>{Full(L"c.txt")});
  EXPECT_EQ(files.GetFolder(), tmp_.wpath());
}

TEST_F(DirList, RelativeFolderThatNormalisesToNothingIsTheCurrentFolder) {
  // With a null buffer getcwd allocates the string, which is freed below. The current folder
  // belongs to the whole process, so it has to be restored for the tests that follow.
  char* saved = ::getcwd(nullptr, 0);
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(::chdir(tmp_.path().c_str()), 0);
  for (const wchar_t* folder : {L".", L"", L"sub.d/..", L"./"}) {
    // If the normalised folder were left empty, joining it with a name would give "/c.txt", a path
    // in the root.
    Dir::ListFileNames files(folder, L"c.*", Dir::kFiles);
    EXPECT_EQ(*files.GetResult(), std::vector<std::wstring>{L"./c.txt"}) << folder;
  }
  EXPECT_EQ(::chdir(saved), 0);
  ::free(saved);
}

TEST_F(DirList, RootFolder) {
  Dir::ListFileNames root(L"/", L"*", Dir::kFolders);
  EXPECT_EQ(root.GetError(), int{os::kErrNoMoreFiles});
  const auto& list = *root.GetResult();
  // The root already ends in a slash, so the joined name must be "/usr" and not "//usr".
  EXPECT_NE(std::find(list.begin(), list.end(), L"/usr"), list.end());
}

TEST_F(DirList, MissingFolder) {
  Dir::ListFiles files(tmp_.wpath() + L"/missing", Dir::kFiles);
  EXPECT_TRUE(files.GetResult()->empty());
  // The result is empty here as it would be for an empty folder; only the error number tells the
  // two apart.
  EXPECT_EQ(files.GetError(), int{os::kErrPathNotFound});
}

struct WildcardRow {
  const wchar_t* name;
  const wchar_t* mask;
  bool matches;
};

TEST(DirWildcard, Table) {
  // '?' takes exactly one character, so "ac" fails against "a?c". The mask must cover the whole
  // name, which rules out "log_1.txt2". For "a.b.c" against "*.c" the star has to extend past the
  // first dot and take "a.b".
  const WildcardRow rows[] = {
      {L"a.zip", L"*.zip", true},   {L"b.ZIP", L"*.zip", true},     {L"c.json", L"*.zip", false},
      {L"2024-05-01", L"*.*", true}, {L"noext", L"*", true},        {L"", L"*", true},
      {L"abc", L"a?c", true},        {L"ac", L"a?c", false},        {L"abc", L"a*", true},
      {L"abc", L"*c", true},         {L"abc", L"*d", false},        {L"a.b.c", L"*.c", true},
      {L"log_1.txt", L"log_*.txt", true}, {L"log_1.txt2", L"log_*.txt", false},
      {L"aXbXc", L"a*b*c", true},    {L"abc", L"ABC", true},        {L"\x00C4", L"\x00E4", false},
      {L"abc", L"", false},          {L"", L"", true},
  };
  for (const WildcardRow& row : rows)
    EXPECT_EQ(Dir::MatchesWildcard(row.name, row.mask), row.matches) << row.name << L" ~ " << row.mask;
}

TEST(DirLessy, FoldsAsciiOnly) {
  Dir::wstring_lessy less;
  // Neither name being less than the other is what makes them the same key in a set or map.
  EXPECT_FALSE(less(L"ABC", L"abc"));
  EXPECT_FALSE(less(L"abc", L"ABC"));
  EXPECT_TRUE(less(L"abc", L"ABD"));
  Dir::FileSet set{L"Name", L"NAME", L"name"};
  EXPECT_EQ(set.size(), 1u);
  // Only ASCII letters are folded, so these two stay separate entries.
  Dir::FileSet umlauts{L"\x00C4", L"\x00E4"};
  EXPECT_EQ(umlauts.size(), 2u);
}

}  // namespace
