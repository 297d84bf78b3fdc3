// Files on disk: rotation by segment size and the cleanup of old files by
// total size and by age.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>

#include "../support/FileCheckGate.h"
#include "diag/DebugLog.h"
#include "test_support.h"

namespace diag_test {
namespace {

CDebugLog& AsC(const std::shared_ptr<IDebugLog>& log) { return *static_cast<CDebugLog*>(log.get()); }

class DebugLogFiles : public testing::Test {
 protected:
  void SetUp() override { CDebugLog::SetCleanupPauseMsForTesting(0); }
  void TearDown() override { CDebugLog::SetCleanupPauseMsForTesting(100); }
};

std::string TextAfterPrefix(const std::string& line) {
  static const std::regex prefix(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} @ [0-9a-fA-F]{8} @ )");
  std::smatch m;
  return std::regex_search(line, m, prefix) ? line.substr(m.length(0)) : line;
}

// Segments of `segment` bytes and a total of `total` (0: none), with no
// removal by age and no per-minute limit.
DebugLogSettings SegmentsIn(const TempFolder& folder, uint64_t segment, uint64_t total) {
  DebugLogSettings s = SettingsIn(folder);
  s.LogSegmentSize = segment;
  s.TotalBytesLimit = total;
  s.MaxDaysKeepAlive = 0;
  s.EntriesPerMinute = 0;
  return s;
}

TEST_F(DebugLogFiles, RotatesAfterTheEntryThatTakesTheFilePastTheSegmentSize) {
  FakeClock clock;
  TempFolder folder;
  DebugLogSettings s = SegmentsIn(folder, 3000, 0);
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  const std::wstring filler(80, L'x');
  for (int i = 0; i < 100; ++i) log->Write(std::to_wstring(1000 + i) + L" " + filler);
  log.reset();

  const auto names = ListNames(folder.path());
  ASSERT_GE(names.size(), 3u);
  // Same fake millisecond for every file: each later one takes the next.
  for (const auto& name : names)
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(testlog-\d{4}-\d\d-\d\d \d\d_\d\d_\d\d\.\d{3}\.log)"))) << name;
  std::vector<int> numbers;
  for (size_t f = 0; f < names.size(); ++f) {
    const std::string bytes = ReadFile(folder.Sub(names[f]));
    const auto lines = SplitLines(bytes);
    ASSERT_GE(lines.size(), 15u);
    EXPECT_NE(lines[0].find("<<< BUILD VER >>>"), std::string::npos);
    EXPECT_NE(lines[13].find("<<< BEGIN LOG >>>"), std::string::npos);
    EXPECT_NE(lines.back().find("<<< END LOG >>>"), std::string::npos);
    // Size of the file up to and including each entry line.
    uint64_t size = 0;
    std::vector<uint64_t> sizeAfter;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      size += lines[i].size() + 2;
      if (i >= 14) {
        sizeAfter.push_back(size);
        numbers.push_back(std::stoi(TextAfterPrefix(lines[i]).substr(0, 4)));
      }
    }
    ASSERT_FALSE(sizeAfter.empty());
    if (f + 1 < names.size()) {
      EXPECT_GT(sizeAfter.back(), s.LogSegmentSize) << names[f];
      if (sizeAfter.size() > 1) {
        EXPECT_LE(sizeAfter[sizeAfter.size() - 2], s.LogSegmentSize) << names[f];
      }
    }
  }
  ASSERT_EQ(numbers.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(numbers[i], 1000 + i);
}

TEST_F(DebugLogFiles, RotationBeforeTheWriteInSynchronousMode) {
  TempFolder folder;
  DebugLogSettings s = SettingsIn(folder);
  s.Synchronous = true;
  s.RotateAfterWrite = false;
  s.LogSegmentSize = 1;  // the banners alone are past it
  s.TotalBytesLimit = 0;
  s.MaxDaysKeepAlive = 0;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  log->Write(L"first");
  log->Write(L"second");
  log.reset();
  const auto names = ListNames(folder.path());
  ASSERT_EQ(names.size(), 3u);
  // Each check runs before the entry, so the first file keeps only banners.
  EXPECT_EQ(ReadFile(folder.Sub(names[0])).find("first"), std::string::npos);
  EXPECT_NE(ReadFile(folder.Sub(names[1])).find("first"), std::string::npos);
  EXPECT_NE(ReadFile(folder.Sub(names[2])).find("second"), std::string::npos);
}

// Old segments made by earlier runs, 1000 bytes each, oldest name first.
std::vector<std::string> MakeSegments(const TempFolder& folder, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "testlog-2020-01-%02d 10_00_00.000.log", i + 1);
    WriteFile(folder.Sub(name), std::string(1000, 'a'));
    names.push_back(name);
  }
  return names;
}

// Runs one log over the folder until its first cleanup pass has ended. The
// log's own file is unsegmented ("testlog.log"), which the name filter
// does not list.
void RunCleanup(DebugLogSettings s) {
  s.LogSegmentSize = 0;
  CollectingSink sink;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  log->AddSink(&sink);
  log->Write(L"started");  // emitted only after the first cleanup was queued
  ASSERT_TRUE(WaitFor([&] { return !sink.Entries().empty(); }));
  ASSERT_TRUE(WaitFor([&] { return !AsC(log).IsCleanupRunning(); }));
}

TEST_F(DebugLogFiles, SizeCleanupDeletesTheOldestWhileTheTotalIsAboveTheLimit) {
  struct Row {
    int files;
    uint64_t limit;
    int deleted;
  };
  const Row rows[] = {
      {31, 30000, 1},  // 30 files make exactly the limit: not above it
      {30, 30000, 0},
      {31, 0, 0},      // no size cleanup
      {5, 1, 4},       // the newest always stays
      {1, 1, 0},
  };
  for (const Row& row : rows) {
    TempFolder folder;
    const auto made = MakeSegments(folder, row.files);
    DebugLogSettings s = SettingsIn(folder);
    s.TotalBytesLimit = row.limit;
    s.MaxDaysKeepAlive = 0;
    RunCleanup(s);
    std::vector<std::string> expected(made.begin() + row.deleted, made.end());
    expected.push_back("testlog.log");
    EXPECT_EQ(ListNames(folder.path()), expected) << row.files << " " << row.limit;
  }
}

std::string SegmentNameDaysBefore(int64_t now, int days) {
  const time_t t = static_cast<time_t>(now / 10000000 - static_cast<int64_t>(days) * 86400);
  std::tm tm{};
  localtime_r(&t, &tm);
  char name[64];
  std::strftime(name, sizeof(name), "testlog-%Y-%m-%d 00_00_00.000.log", &tm);
  return name;
}

TEST_F(DebugLogFiles, AgeCleanupDeletesFilesOlderThanTheKeepDays) {
  FakeClock clock;  // "today" comes from the log's clock
  TempFolder folder;
  const std::string older = SegmentNameDaysBefore(FakeClock::kStart, 40);
  const std::string dayTooOld = SegmentNameDaysBefore(FakeClock::kStart, 31);
  const std::string exactly = SegmentNameDaysBefore(FakeClock::kStart, 30);
  const std::string today = SegmentNameDaysBefore(FakeClock::kStart, 0);
  for (const auto& name : {older, dayTooOld, exactly, today}) WriteFile(folder.Sub(name), "x");
  DebugLogSettings s = SettingsIn(folder);
  s.TotalBytesLimit = 0;
  s.MaxDaysKeepAlive = 30;
  RunCleanup(s);
  EXPECT_EQ(ListNames(folder.path()), (std::vector<std::string>{exactly, today, "testlog.log"}));
}

TEST_F(DebugLogFiles, AgeCleanupNeverDeletesTheLastListedFile) {
  FakeClock clock;
  TempFolder folder;
  const std::string old = SegmentNameDaysBefore(FakeClock::kStart, 400);
  WriteFile(folder.Sub(old), "x");
  DebugLogSettings s = SettingsIn(folder);
  s.TotalBytesLimit = 0;
  s.MaxDaysKeepAlive = 1;
  RunCleanup(s);
  EXPECT_EQ(ListNames(folder.path()), (std::vector<std::string>{old, "testlog.log"}));
}

TEST_F(DebugLogFiles, WithoutTheNameFilterEveryFileCounts) {
  TempFolder folder;
  WriteFile(folder.Sub("a-other.txt"), std::string(500, 'a'));
  WriteFile(folder.Sub("b-other.txt"), std::string(500, 'b'));
  MakeSegments(folder, 1);
  DebugLogSettings s = SettingsIn(folder);
  s.UseFilesFilter = false;
  s.TotalBytesLimit = 10;
  s.MaxDaysKeepAlive = 0;
  RunCleanup(s);
  // Oldest name first; the log's own file sorts last and stays.
  EXPECT_EQ(ListNames(folder.path()), std::vector<std::string>{"testlog.log"});
}

TEST_F(DebugLogFiles, NameFilterIgnoresOtherFiles) {
  TempFolder folder;
  WriteFile(folder.Sub("a-other.txt"), std::string(5000, 'a'));
  WriteFile(folder.Sub("TESTLOG-2020-01-01 10_00_00.000.LOG"), std::string(5000, 'a'));  // case-insensitive match
  WriteFile(folder.Sub("testlog-2020-01-02 10_00_00.000.log"), std::string(5000, 'a'));
  DebugLogSettings s = SettingsIn(folder);
  s.TotalBytesLimit = 10;
  s.MaxDaysKeepAlive = 0;
  RunCleanup(s);
  EXPECT_EQ(ListNames(folder.path()),
            (std::vector<std::string>{"a-other.txt", "testlog-2020-01-02 10_00_00.000.log", "testlog.log"}));
}


// Standard error goes to a file while in scope.
class StderrCapture {
 public:
  explicit StderrCapture(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  std::string Text() const { return ReadFile(path_); }

 private:
  std::string path_;
  int saved_ = -1;
};

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Every file of the folder, joined.
std::string AllText(const std::string& folder) {
  std::string all;
  for (const auto& name : ListNames(folder)) all += ReadFile(folder + "/" + name);
  return all;
}

// Writes numbered entries until `text` shows up in the folder's files (at
// most `seconds`); the log must come back by itself, a second or two after
// its folder can take files again.
bool WriteUntilInFolder(IDebugLog& log, const std::string& folder, const std::string& text, int seconds = 20) {
  int i = 0;
  return WaitFor(
      [&] {
        log.Write(cmn::Utf8ToWide(text + " " + std::to_string(i++)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return AllText(folder).find(text) != std::string::npos;
      },
      seconds);
}

TEST_F(DebugLogFiles, ComesBackAfterItsFolderIsRemovedAndMadeAgain) {
  TempFolder base;
  StderrCapture err(base.Sub("stderr.txt"));
  const std::string logs = base.Sub("logs");
  std::filesystem::create_directory(logs);
  DebugLogSettings s;
  s.LogFolderPath = cmn::Utf8ToWide(logs);
  s.DebugLogName = L"testlog";
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  ASSERT_TRUE(WriteUntilInFolder(*log, logs, "before"));
  std::filesystem::remove_all(logs);
  // Entries while the folder is gone are lost, and counted.
  for (int i = 0; i < 30; ++i) {
    log->Write(L"lost");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::filesystem::create_directory(logs);
  ASSERT_TRUE(WriteUntilInFolder(*log, logs, "after")) << "no new file in the folder made again";
  log.reset();
  const auto names = ListNames(logs);
  ASSERT_EQ(names.size(), 1u);
  const std::string text = ReadFile(logs + "/" + names[0]);
  EXPECT_NE(text.find("<<< BEGIN LOG >>>"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Debug log: \d+ entries not written \(No such file or directory\))")))
      << text;
  EXPECT_NE(text.find("<<< END LOG >>>"), std::string::npos);
  const std::string said = err.Text();
  EXPECT_EQ(CountOf(said, "Debug log: cannot write to " + logs + ": No such file or directory"), 1u) << said;
}

// The entries the count lines of `text` say were not written.
uint64_t CountedNotWritten(const std::string& text) {
  static const std::regex count(R"(Debug log: (\d+) entries not written \(No such file or directory\))");
  uint64_t n = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), count), end; it != end; ++it) n += std::stoull((*it)[1]);
  return n;
}

// Writes the gate entry and waits until `folder` holds it: the entries
// written from here on for about a second go without a look at the file.
bool PassTheGate(IDebugLog& log, TestSupport::FileCheckGate& gate, const std::string& folder) {
  log.AddSink(&gate);
  log.Write(TestSupport::FileCheckGate::kText);
  return WaitFor([&] { return AllText(folder).find(cmn::WideToUtf8(TestSupport::FileCheckGate::kText)) != std::string::npos; });
}

struct RemovedFolderCase {
  const char* name;
  // Makes the log in `base`; `folder` is set to its log folder.
  std::function<std::shared_ptr<IDebugLog>(const TempFolder& base, std::string* folder)> make;
};

TEST_F(DebugLogFiles, MakesItsFolderAgainWhenItIsRemoved) {
  const std::vector<RemovedFolderCase> cases = {
      {"settings file: the folder it makes at the start",
       [](const TempFolder& base, std::string* folder) {
         WriteFile(base.Sub("testlog.log_settings.json"), R"({"LogFolderPath": ")" + base.path() + R"(/"})");
         *folder = base.Sub("testlog.logs");
         return CDebugLog::Create(L"testlog", base.wpath().c_str());
       }},
      {"explicit settings: the folder it was given, made by its owner",
       [](const TempFolder& base, std::string* folder) {
         *folder = base.Sub("logs");
         std::filesystem::create_directory(*folder);
         DebugLogSettings s;
         s.LogFolderPath = cmn::Utf8ToWide(*folder);
         s.DebugLogName = L"testlog";
         return CDebugLog::CreateWithSettings(s, nullptr);
       }},
  };
  for (const RemovedFolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder base;
    StderrCapture err(base.Sub("stderr.txt"));
    TestSupport::FileCheckGate gate;
    std::string logs;
    auto log = c.make(base, &logs);
    ASSERT_TRUE(PassTheGate(*log, gate, logs));
    std::filesystem::remove_all(logs);
    // Entries into the removed file before the log notices, then entries
    // while it has no file, then (nobody makes the folder) entries in the
    // file of the folder it made again.
    int written = 0;
    for (; written < 10; ++written) log->Write(L"after " + std::to_wstring(written));
    const bool back = WaitFor(
        [&] {
          log->Write(L"after " + std::to_wstring(written++));
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return AllText(logs).find("after ") != std::string::npos;
        },
        20);
    log.reset();
    ASSERT_TRUE(back) << "nothing written to " << logs << " since it was removed";
    const auto names = ListNames(logs);
    ASSERT_EQ(names.size(), 1u);
    const std::string text = ReadFile(logs + "/" + names[0]);
    // The gate's entry and every one after it is in the new file or counted there.
    EXPECT_EQ(CountedNotWritten(text) + CountOf(text, "after "), static_cast<uint64_t>(written) + 1) << text;
    EXPECT_EQ(CountOf(err.Text(), "Debug log: cannot write to " + logs + ": No such file or directory"), 1u)
        << err.Text();
  }
}

TEST_F(DebugLogFiles, EntriesWrittenIntoAFileRemovedUnderTheLogAreCounted) {
  TempFolder folder;
  TestSupport::FileCheckGate gate;
  auto log = CDebugLog::CreateWithSettings(SettingsIn(folder), nullptr);
  ASSERT_TRUE(PassTheGate(*log, gate, folder.path()));
  const std::wstring removed = log->GetCurrentFilePath();
  std::filesystem::remove(cmn::WideToUtf8(removed));
  for (int i = 0; i < 10; ++i) log->Write(L"lost " + std::to_wstring(i));
  // Noticed within about a second: a new file.
  ASSERT_TRUE(WaitFor([&] { return ListNames(folder.path()).size() == 1; }));
  log->Write(std::wstring_view(L"kept"));
  log.reset();
  const auto names = ListNames(folder.path());
  ASSERT_EQ(names.size(), 1u);
  const std::string text = ReadFile(folder.Sub(names[0]));
  EXPECT_EQ(CountedNotWritten(text), 11u) << text;  // the gate's entry and the ten after it
  EXPECT_NE(text.find("kept\r\n"), std::string::npos) << text;
}

TEST_F(DebugLogFiles, ComesBackWhenAFolderMissingAtTheStartIsMade) {
  TempFolder base;
  StderrCapture err(base.Sub("stderr.txt"));
  const std::string logs = base.Sub("logs");
  DebugLogSettings s;
  s.LogFolderPath = cmn::Utf8ToWide(logs);
  s.DebugLogName = L"testlog";
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  for (int i = 0; i < 40; ++i) {  // two seconds and more of tries
    log->Write(L"lost");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::filesystem::create_directory(logs);
  ASSERT_TRUE(WriteUntilInFolder(*log, logs, "after"));
  log.reset();
  // One line however many tries failed.
  EXPECT_EQ(CountOf(err.Text(), "Debug log: cannot write to "), 1u) << err.Text();
}

TEST_F(DebugLogFiles, ComesBackWhenAnUnwritableFolderIsMadeWritable) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
  TempFolder base;
  StderrCapture err(base.Sub("stderr.txt"));
  const std::string logs = base.Sub("logs");
  std::filesystem::create_directory(logs);
  ::chmod(logs.c_str(), 0500);
  DebugLogSettings s;
  s.LogFolderPath = cmn::Utf8ToWide(logs);
  s.DebugLogName = L"testlog";
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  for (int i = 0; i < 30; ++i) {
    log->Write(L"lost");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::chmod(logs.c_str(), 0700);
  ASSERT_TRUE(WriteUntilInFolder(*log, logs, "after"));
  log.reset();
  EXPECT_EQ(CountOf(err.Text(), "Debug log: cannot write to " + logs + ": Permission denied"), 1u) << err.Text();
}

TEST_F(DebugLogFiles, TwoLogsOnOneFolderNeverRemoveEachOthersOpenFile) {
  CDebugLog::SetCleanupPauseMsForTesting(1);
  TempFolder folder;
  DebugLogSettings s = SegmentsIn(folder, 4000, 20000);
  auto quiet = CDebugLog::CreateWithSettings(s, nullptr);
  for (int i = 0; i < 15; ++i) quiet->Write(L"quiet " + std::to_wstring(i));
  ASSERT_TRUE(WaitFor([&] { return !quiet->GetCurrentFilePath().empty(); }));
  const std::wstring quietFile = quiet->GetCurrentFilePath();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the flood's names sort after it
  {
    CollectingSink sink;
    auto loud = CDebugLog::CreateWithSettings(s, nullptr);
    loud->AddSink(&sink);
    const std::wstring filler(100, L'x');
    for (int i = 0; i < 3000; ++i) loud->Write(L"loud " + filler);
    ASSERT_TRUE(WaitFor([&] { return sink.Entries().size() >= 3000; }, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(WaitFor([&] { return !AsC(loud).IsCleanupRunning(); }, 60));
    loud.reset();
  }
  EXPECT_EQ(quiet->GetCurrentFilePath(), quietFile);
  ASSERT_TRUE(std::filesystem::exists(cmn::WideToUtf8(quietFile))) << "the quiet log's open file was removed";
  quiet.reset();
  const std::string text = ReadFile(cmn::WideToUtf8(quietFile));
  for (int i = 0; i < 15; ++i) EXPECT_NE(text.find("quiet " + std::to_string(i) + "\r\n"), std::string::npos) << i;
  EXPECT_NE(text.find("<<< END LOG >>>"), std::string::npos);
  // The flood's own old files were removed.
  EXPECT_LT(ListNames(folder.path()).size(), 12u);
}

TEST_F(DebugLogFiles, RotationsDuringACleanupPassGetAnotherPass) {
  CDebugLog::SetCleanupPauseMsForTesting(20);
  TempFolder folder;
  DebugLogSettings s = SegmentsIn(folder, 3000, 12000);
  CollectingSink sink;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  log->AddSink(&sink);
  const std::wstring filler(100, L'x');
  for (int i = 0; i < 3000; ++i) log->Write(std::to_wstring(i) + L" " + filler);
  // The last rotation came while a pass deleted: a pass after it brings the
  // folder back under the limit.
  ASSERT_TRUE(WaitFor([&] { return sink.Entries().size() >= 3000; }, 60));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(WaitFor([&] { return !AsC(log).IsCleanupRunning(); }, 120));
  uint64_t total = 0;
  for (const auto& name : ListNames(folder.path())) total += std::filesystem::file_size(folder.Sub(name));
  // The current file grows after the last listing by less than a segment.
  EXPECT_LE(total, s.TotalBytesLimit + s.LogSegmentSize + 200) << ListNames(folder.path()).size() << " files";
  log.reset();
}

TEST_F(DebugLogFiles, ASustainedFloodOfSmallSegmentsDoesNotOutgrowTheTotal) {
  CDebugLog::SetCleanupPauseMsForTesting(200);  // at most five removals a second when paused
  TempFolder folder;
  DebugLogSettings s = SegmentsIn(folder, 2000, 10000);
  std::atomic<size_t> opened{0};
  s.OnNewFile = [&opened] { ++opened; };
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  const std::wstring filler(150, L'x');
  // Three seconds of a steady flood: many rotations a second.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  size_t written = 0;
  while (std::chrono::steady_clock::now() < end) {
    log->Write(filler);
    if (++written % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const size_t files = ListNames(folder.path()).size();
  const size_t segments = opened.load();
  log.reset();
  // Paused after every removal, the cleanup would leave nearly every segment
  // of the flood (all but five a second); keeping up, it leaves the total's
  // worth and what came during the last pass.
  ASSERT_GE(segments, 100u) << "not a flood";
  EXPECT_LE(files, 10 + segments / 4) << segments << " segments written";
}

}  // namespace
}  // namespace diag_test
