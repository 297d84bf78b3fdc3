// The writer: levels, the per-minute cut, named streams, sinks and the
// sniffer, line formats and banners, raw writes, draining at destruction.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <future>

#include "core/MyThread.h"
#include "diag/DebugLog.h"
#include "diag/LogToConsoleSniffer.h"
#include "test_support.h"

namespace diag_test {
namespace {


// The text after the "<time> @ <thread> @ " prefix of a file line.
std::string TextOf(const std::string& line) {
  // The prefix is 23 characters of time, 3 of separator, 8 of thread id and 3 of separator, 37 in
  // total. Both letter cases are accepted for the id, because banner lines use upper case and
  // entry lines lower case. A line without the prefix, such as a continuation, is returned whole.
  static const std::regex prefix(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} @ [0-9a-fA-F]{8} @ )");
  std::smatch m;
  if (std::regex_search(line, m, prefix)) return line.substr(m.length(0));
  return line;
}

std::vector<std::string> FileTexts(const std::string& path) {
  std::vector<std::string> texts;
  for (const std::string& line : SplitLines(ReadFile(path))) texts.push_back(TextOf(line));
  return texts;
}

// Entry texts between BEGIN LOG and END LOG.
std::vector<std::string> EntryTexts(const std::string& path) {
  // Header and footer texts lie between the two banners too, so they are returned along with the
  // entries.
  std::vector<std::string> all = FileTexts(path), entries;
  bool in = false;
  for (const std::string& t : all) {
    if (t.find("<<< BEGIN LOG >>>") != std::string::npos) {
      in = true;
      continue;
    }
    // Reading stops at the first closing banner. In a file that several runs were appended to,
    // this gives the first run alone; in a file still open, it goes on to the end.
    if (t.find("<<< END LOG >>>") != std::string::npos) break;
    if (in) entries.push_back(t);
  }
  return entries;
}

// The path of the folder's single file. A wrong count is reported but does not stop the test; an
// empty folder then gives an empty path.
std::string OnlyFile(const TempFolder& folder) {
  auto names = ListNames(folder.path());
  EXPECT_EQ(names.size(), 1u);
  return names.empty() ? std::string() : folder.Sub(names[0]);
}

TEST(DebugLogWriter, LevelsAboveTheLoggingLevelAreDropped) {
  TempFolder folder;
  // The sink is declared before the log, so it is still there while the log drains its queue on
  // the way out. Tests that declare it after the log end the log explicitly before the sink goes.
  CollectingSink sink;
  auto log = CDebugLog::CreateWithSettings(SettingsIn(folder), nullptr);
  log->AddSink(&sink);
  for (int level = 0; level <= 5; ++level) log->WriteLevel(L"level " + std::to_wstring(level), level);
  log->WriteLevel(std::string_view("utf8 level 3"), 3);
  // The two bytes C3 A9 are one character in UTF-8: the sink sees it as U+00E9, and the file gets
  // the same two bytes back.
  log->WriteLevel(std::string_view("utf8 level 2 \xC3\xA9"), 2);
  log->Write(L"no level");
  // Without Synchronous the entries are handled on the writer thread. Ending the log waits for
  // them, so the results can be compared without polling.
  log.reset();
  const std::vector<std::wstring> expected = {L"level 0", L"level 1", L"level 2", L"utf8 level 2 \u00e9", L"no level"};
  EXPECT_EQ(sink.Texts(), expected);
  const std::vector<std::string> inFile = {"level 0", "level 1", "level 2", "utf8 level 2 \xC3\xA9", "no level"};
  EXPECT_EQ(EntryTexts(OnlyFile(folder)), inFile);
  const auto entries = sink.Entries();
  // An entry written without a level carries -1, which is below any threshold and so passes the
  // filter.
  EXPECT_EQ(entries.back().level, -1);
  EXPECT_EQ(entries[1].level, 1);
}

TEST(DebugLogWriter, SetLoggingLevelReturnsThePreviousLevel) {
  TempFolder folder;
  auto log = CDebugLog::CreateWithSettings(SettingsIn(folder), nullptr);
  EXPECT_EQ(log->SetLoggingLevel(5), 2);
  EXPECT_EQ(log->GetLoggingLevel(), 5);
}

// With a limit of 3, e1 to e3 are kept, an empty entry marks the cut, and e4 and e5 are dropped
// and counted.
TEST(DebugLogWriter, PerMinuteLimitCutsWithAnEmptyLine) {
  FakeClock clock;
  TempFolder folder;
  CollectingSink sink;
  DebugLogSettings s = SettingsIn(folder);
  s.EntriesPerMinute = 3;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  log->AddSink(&sink);
  for (int i = 1; i <= 5; ++i) log->Write(L"e" + std::to_wstring(i));
  // Moves the fake clock into the next window, so the count of 2 must come out ahead of the entry
  // that opens it.
  clock.AdvanceSeconds(60);
  log->Write(L"next minute");
  log.reset();
  // The drops are counted when their minute has ended.
  const std::wstring count = L"Debug log: 2 entries dropped by the limit of 3 a minute";
  const std::vector<std::wstring> expected = {L"e1", L"e2", L"e3", L"", count, L"next minute"};
  EXPECT_EQ(sink.Texts(), expected);
  const std::vector<std::string> inFile = {"e1", "e2", "e3", "", cmn::WideToUtf8(count), "next minute"};
  EXPECT_EQ(EntryTexts(OnlyFile(folder)), inFile);
}

TEST(DebugLogWriter, SetEntriesPerMinuteSwitchesOffOrRestartsTheWindow) {
  FakeClock clock;
  TempFolder folder;
  CollectingSink sink;
  DebugLogSettings s = SettingsIn(folder);
  s.EntriesPerMinute = 2;
  s.WriteToDisk = false;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  log->AddSink(&sink);
  log->Write(L"a");
  log->Write(L"b");  // limit reached: cut mark
  log->Write(L"dropped");
  // Zero means no limit. The call closes the running window, so its one drop is counted before c,
  // and the three entries that follow pass although the old limit was 2.
  EXPECT_EQ(log->SetEntriesPerMinute(0), 2u);
  log->Write(L"c");
  log->Write(L"d");
  log->Write(L"e");
  // The new window starts empty: c, d and e do not count against it, so f is kept and the entry
  // after it is dropped.
  EXPECT_EQ(log->SetEntriesPerMinute(1), 0u);  // a new window at once
  log->Write(L"f");
  log->Write(L"lost");
  EXPECT_EQ(log->GetEntriesPerMinute(), 1u);
  log.reset();
  // Each change of the limit ends the window and counts its drops; the last
  // window's come at the stop.
  const std::vector<std::wstring> expected = {L"a", L"b", L"", L"Debug log: 1 entries dropped by the limit of 2 a minute",
                                              L"c", L"d", L"e", L"f", L"",
                                              L"Debug log: 1 entries dropped by the limit of 1 a minute"};
  EXPECT_EQ(sink.Texts(), expected);
}

// The fake clock never moves here, so the minute does not end and the stop itself has to bring out
// the count.
TEST(DebugLogWriter, DropsAreCountedBeforeTheClosingBannerAtAStopInTheSameMinute) {
  FakeClock clock;
  TempFolder folder;
  DebugLogSettings s = SettingsIn(folder);
  s.EntriesPerMinute = 100;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  for (int i = 0; i < 1234; ++i) log->Write(L"flood " + std::to_wstring(i));
  // Entries with a level fall under the limit as well. This one makes 1235 in all, of which 100
  // are kept and 1135 dropped.
  log->WriteLevel(L"service stopped", 1);
  log.reset();
  const std::vector<std::string> texts = FileTexts(OnlyFile(folder));
  ASSERT_GE(texts.size(), 3u);
  EXPECT_NE(texts[texts.size() - 1].find("<<< END LOG >>>"), std::string::npos);
  EXPECT_EQ(texts[texts.size() - 2], "Debug log: 1135 entries dropped by the limit of 100 a minute");
  const auto entries = EntryTexts(OnlyFile(folder));
  EXPECT_EQ(entries.size(), 100u + 1u + 1u);  // the kept ones, the cut mark and the count
}

// Nothing is written after the limit is hit, so the writer has to notice the end of the minute
// without being woken by an entry.
TEST(DebugLogWriter, DropsAreCountedWhenTheMinuteEndsWithoutAnotherEntry) {
  FakeClock clock;
  TempFolder folder;
  CollectingSink sink;
  DebugLogSettings s = SettingsIn(folder);
  s.EntriesPerMinute = 2;
  s.WriteToDisk = false;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  log->AddSink(&sink);
  for (int i = 0; i < 5; ++i) log->Write(L"e");
  // Two kept entries and the cut mark make three; the other three are dropped.
  ASSERT_TRUE(WaitFor([&] { return sink.Entries().size() >= 3; }));
  // Real time passes while the fake clock stands still. The wait is longer than the second within
  // which the idle writer wakes, so a count made too early would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(sink.Entries().size(), 3u) << "counted before the minute ended";
  clock.AdvanceSeconds(60);
  ASSERT_TRUE(WaitFor([&] { return sink.Entries().size() >= 4; }));
  EXPECT_EQ(sink.Texts().back(), L"Debug log: 3 entries dropped by the limit of 2 a minute");
  log.reset();
  // The drops were reported when the minute ended, so the stop must not report them again.
  EXPECT_EQ(sink.Entries().size(), 4u);
}

// The first question about a name writes a report, later ones are silent, and both query calls
// share that memory. A.Log is reported by IsLogEnabled, so the later GetLogStreamState for it says
// nothing. Setting a state is not a query and writes no report.
TEST(DebugLogWriter, StreamQueriesAreReportedOncePerName) {
  TempFolder folder;
  CollectingSink sink;
  DebugLogSettings s = SettingsIn(folder);
  s.WriteToDisk = false;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  log->AddSink(&sink);
  EXPECT_FALSE(log->SetLogStreamState(L"A.Log", true));  // new name
  // The return value is the state before the call, so a new name gives false and the repeat gives
  // true.
  EXPECT_TRUE(log->SetLogStreamState(L"A.Log", true));   // previous state
  log->SetLogStreamState(L"B.State", false);
  EXPECT_TRUE(log->IsLogEnabled(L"A.Log"));
  EXPECT_TRUE(log->IsLogEnabled(L"A.Log"));
  EXPECT_EQ(log->GetLogStreamState(L"A.Log"), 2);
  EXPECT_EQ(log->GetLogStreamState(L"B.State"), 1);
  EXPECT_EQ(log->GetLogStreamState(L"Z.Trace"), 0);
  EXPECT_FALSE(log->IsLogEnabled(L"Z.Trace"));
  EXPECT_FALSE(log->IsLogEnabled(L"C.Log"));
  std::vector<std::wstring> queried;
  log->ForEachQueriedLogId([&](const std::wstring& id) { queried.push_back(id); });
  log.reset();
  const std::vector<std::wstring> expected = {
      L"IsLogEnabled() check for log-id = \"A.Log\"; logging is ON",
      L"GetLogStreamState() check for log-id = \"B.State\"; found in log_settings; logging is OFF",
      L"GetLogStreamState() check for log-id = \"Z.Trace\"; not found in log_settings; logging is not set",
      L"IsLogEnabled() check for log-id = \"C.Log\"; logging is OFF",
  };
  EXPECT_EQ(sink.Texts(), expected);
  // The names come back sorted, whereas the reports above follow the order of the calls: C.Log was
  // asked last but stands before Z.Trace here.
  EXPECT_EQ(queried, (std::vector<std::wstring>{L"A.Log", L"B.State", L"C.Log", L"Z.Trace"}));
}

// An id is not handed out again after its sink is removed: with 1 gone, the next sink gets 3. An
// id kept by a caller thus cannot come to mean another sink.
TEST(DebugLogWriter, SinkIdsCountUpAndRemovalKeepsTheOrder) {
  TempFolder folder;
  DebugLogSettings s = SettingsIn(folder);
  s.WriteToDisk = false;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  CollectingSink a, b, c;
  EXPECT_EQ(log->AddSink(&a), 0u);
  EXPECT_EQ(log->AddSink(&b), 1u);
  EXPECT_EQ(log->AddSink(&c), 2u);
  log->RemoveSink(1);
  EXPECT_EQ(log->FindSink(1), nullptr);
  EXPECT_EQ(log->FindSink(0), &a);
  EXPECT_EQ(log->FindSink(2), &c);
  EXPECT_EQ(log->AddSink(&b), 3u);
  log->Write(L"x");
  log.reset();
  EXPECT_EQ(a.Texts().size(), 1u);
  EXPECT_EQ(b.Texts().size(), 1u);
  EXPECT_EQ(c.Texts().size(), 1u);
}

// Keeps the finished lines, prefix and line end included, where a sink receives the bare text of
// the entry.
class CollectingSniffer : public IDebugLogSniffer {
 public:
  // May be called on the writer thread while the test reads, so both sides take the mutex.
  void OnLine(const std::wstring& line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  // Returns a copy made under the lock, so the caller can go through it while more lines arrive.
  std::vector<std::wstring> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::wstring> lines_;
};

TEST(DebugLogWriter, WithoutDiskSnifferAndSinksStillGetEveryEntry) {
  TempFolder folder;
  DebugLogSettings s = SettingsIn(folder);
  s.WriteToDisk = false;
  // With the time off, a line begins directly with the thread id, as the pattern below expects.
  s.TimeLogging = false;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  CollectingSniffer sniffer;
  CollectingSink sink;
  log->SetSniffer(&sniffer);
  EXPECT_EQ(log->GetSniffer(), &sniffer);
  log->AddSink(&sink);
  log->Write(L"one");
  log->WriteWithIds(L"dev", L"7", L"hello");
  // The sniffer and the sink were declared after the log and would be destroyed before it, so the
  // log has to end here.
  log.reset();
  EXPECT_TRUE(ListNames(folder.path()).empty());
  ASSERT_EQ(sniffer.Lines().size(), 2u);
  EXPECT_TRUE(std::regex_match(cmn::WideToUtf8(sniffer.Lines()[0]), std::regex("[0-9a-f]{8} @ one\r\n")));
  EXPECT_EQ(sink.Texts()[1], L"ID=dev SUB_ID=7 MSG=hello");
}

TEST(DebugLogWriter, ConsoleSnifferPrintsEachLineAndAnEndOfLine) {
  LogToConsoleSniffer sniffer;
  // Text already buffered is pushed out first, or it would end up in the captured file.
  std::fflush(stdout);
  TempFolder folder;
  const std::string captured = folder.Sub("stdout.txt");
  // Keeps a second descriptor for the real standard output, so that it can be put back after the
  // redirection.
  const int saved = dup(fileno(stdout));
  FILE* file = std::fopen(captured.c_str(), "w");
  // This check comes before the redirection, so a failed open returns with standard output
  // untouched.
  ASSERT_NE(file, nullptr);
  dup2(fileno(file), fileno(stdout));
  sniffer.OnLine(L"2025/01/01 00:00:00.000 @ 0000002a @ caf\u00e9\r\n");
  // The buffer must be emptied while the descriptor still leads to the file; after the switch back
  // the text would go to the real output.
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  std::fclose(file);
  // The line keeps its own \r\n and the sniffer adds a \n, which leaves an empty line after it.
  EXPECT_EQ(ReadFile(captured), "2025/01/01 00:00:00.000 @ 0000002a @ caf\xC3\xA9\r\n\n");
}

TEST(DebugLogWriter, ConsoleSnifferWithItsOwnLineEndPrintsOneLinePerLine) {
  LogToConsoleSniffer sniffer(LogToConsoleSniffer::LineEnd::kOwnEndOfLine);
  std::fflush(stdout);
  TempFolder folder;
  const std::string captured = folder.Sub("stdout.txt");
  const int saved = dup(fileno(stdout));
  FILE* file = std::fopen(captured.c_str(), "w");
  ASSERT_NE(file, nullptr);
  dup2(fileno(file), fileno(stdout));
  sniffer.OnLine(L"one\r\n");
  sniffer.OnLine(L"two\r\n                    continued\r\n");
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  std::fclose(file);
  // In this mode the \r\n at the end is replaced, not followed, by \n, and the one inside the text
  // is turned into \n too.
  EXPECT_EQ(ReadFile(captured), "one\ntwo\n                    continued\n");
}

TEST(DebugLogWriter, LineFormats) {
  FakeClock clock;
  struct Row {
    bool time;
    bool thread;
  };
  // The fake clock's local time, as the lines must show it.
  const time_t seconds = static_cast<time_t>(FakeClock::kStart / 10000000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char stamp[64];
  std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &tm);
  char tid[16];
  std::snprintf(tid, sizeof(tid), "%08x", os::GetCurrentThreadId());
  const std::string time = std::string(stamp) + ".000 @ ";
  const std::string thread = std::string(tid) + " @ ";
  const Row rows[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Row& row : rows) {
    TempFolder folder;
    DebugLogSettings s = SettingsIn(folder);
    s.TimeLogging = row.time;
    s.ThreadIdLogging = row.thread;
    // Entries are written in this thread, so the sniffer has its line as soon as Write returns.
    s.Synchronous = true;
    CollectingSniffer sniffer;
    auto log = CDebugLog::CreateWithSettings(s, nullptr);
    log->SetSniffer(&sniffer);
    log->Write(L"text");
    log->SetSniffer(nullptr);
    const std::string expected = (row.time ? time : "") + (row.thread ? thread : "") + "text\r\n";
    ASSERT_EQ(sniffer.Lines().size(), 1u);
    EXPECT_EQ(cmn::WideToUtf8(sniffer.Lines()[0]), expected);
    log.reset();
    const std::string file = ReadFile(OnlyFile(folder));
    // The \r\n in front ties the match to the start of a line. With both flags off the expected
    // text is just "text", which could otherwise match the tail of a prefixed line.
    EXPECT_NE(file.find("\r\n" + expected), std::string::npos);
  }
}

TEST(DebugLogWriter, LineBreakIndentsContinuationLinesUnderTheText) {
  TempFolder folder;
  auto log = CDebugLog::CreateWithSettings(SettingsIn(folder), nullptr);
  // The 37 spaces are as wide as the full prefix: 23 for the time, 3, 8 for the thread id, and 3
  // again.
  EXPECT_EQ(log->GetLineBreak(), L"\r\n" + std::wstring(37, L' '));
}

// Each line of a file is an entry's or a continuation under its text.
void ExpectEveryLineHasThePrefixOrTheIndent(const std::string& text) {
  static const std::regex start(R"(^(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} @ [0-9a-fA-F]{8} @ | {37}))");
  // The text must close with a complete line end. A failure leaves this helper, not the test that
  // called it.
  ASSERT_TRUE(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
  for (const std::string& line : SplitLines(text)) {
    EXPECT_TRUE(std::regex_search(line, start)) << "[" << line << "]";
    // A lone \r or \n left inside a line would show that some form of line break was not
    // converted.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "[" << line << "]";
  }
}

TEST(DebugLogWriter, LineBreaksInAnEntryBecomeContinuationLines) {
  TempFolder folder;
  CollectingSink sink;
  auto log = CDebugLog::CreateWithSettings(SettingsIn(folder), nullptr);
  log->AddSink(&sink);
  const std::wstring indent(37, L' ');
  // The text ends with a newline, which must not add an empty continuation line.
  log->Write(L"Database connection failed: could not connect\nDETAIL: refused\n\tat line 2\n");
  log->Write(L"crlf\r\nsecond\rthird");
  // A break that already has the indent must come out as it is, not indented twice.
  log->Write(L"already" + log->GetLineBreak() + L"indented");
  log->Write(L"\n");
  log.reset();
  // The sinks get the text as it was written.
  EXPECT_EQ(sink.Texts()[1], L"crlf\r\nsecond\rthird");
  const std::string text = ReadFile(OnlyFile(folder));
  ExpectEveryLineHasThePrefixOrTheIndent(text);
  const std::string in(37, ' ');
  // The final "2" is the first digit of the year on the following line, which shows that the next
  // entry starts right after the last continuation.
  EXPECT_NE(text.find("could not connect\r\n" + in + "DETAIL: refused\r\n" + in + "\tat line 2\r\n2"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("crlf\r\n" + in + "second\r\n" + in + "third\r\n"), std::string::npos);
  EXPECT_NE(text.find("already\r\n" + in + "indented\r\n"), std::string::npos);
}

// Writes fail past `bytes` of any file, as on a full disk (the write that
// crosses the mark is cut short), until the object goes.
class ScopedFileSizeLimit {
 public:
  // The limit applies to the whole process, so other files written during the object's life are
  // cut as well.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // Exceeding the limit raises SIGXFSZ, which would end the process by default. Ignored, the
    // write fails with an error instead; this has to be in place before the limit is.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // The soft limit alone is lowered. The hard limit stays, which is what lets the destructor
    // raise it again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes first and the handler after it, so there is no moment with the low limit and a
  // deadly signal.
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

TEST(DebugLogWriter, AWriteThatFailsPartWayLeavesNoEntryGluedToHalfALine) {
  TempFolder folder;
  DebugLogSettings s = SettingsIn(folder);
  // Each write must happen inside the scope of the limit, not later on a writer thread.
  s.Synchronous = true;
  s.LogSegmentSize = 0;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  log->Write(L"before");
  const std::string path = OnlyFile(folder);
  const rlim_t size = static_cast<rlim_t>(std::filesystem::file_size(path));
  {
    // 37 bytes of prefix plus 8 of text make 45, so the first entry is cut to "lost ent" and the
    // four after it find no room at all. The cut one counts as lost too, hence 5.
    ScopedFileSizeLimit full(size + 45);  // the next line is cut 8 bytes into its text
    for (int i = 0; i < 5; ++i) log->Write(L"lost entry " + std::to_wstring(i));
  }
  // The first write with room again has to end the half line, then report the count, then add its
  // own entry.
  log->Write(L"after");
  {
    // Full again to the end: the count comes before the closing banner.
    ScopedFileSizeLimit full(static_cast<rlim_t>(std::filesystem::file_size(path)));
    log->Write(L"lost at the end");
    log->Write(L"lost at the end too");
  }
  // There is room again by now, and the stop is the first chance to report the last two losses.
  log.reset();
  const std::string text = ReadFile(path);
  ExpectEveryLineHasThePrefixOrTheIndent(text);
  const std::vector<std::string> texts = EntryTexts(path);
  ASSERT_EQ(texts.size(), 5u) << text;
  EXPECT_EQ(texts[0], "before");
  EXPECT_EQ(texts[1], "lost ent");  // the cut line, ended
  EXPECT_EQ(texts[2], "Debug log: 5 entries not written (File too large)");
  EXPECT_EQ(texts[3], "after");
  EXPECT_EQ(texts[4], "Debug log: 2 entries not written (File too large)");
  EXPECT_NE(FileTexts(path).back().find("<<< END LOG >>>"), std::string::npos);
}

TEST(DebugLogWriter, BannersOpenAndCloseEveryFile) {
  TempFolder app, folder;
  DebugLogSettings s = SettingsIn(folder, L"banner");
  s.HeaderText = [] { return std::wstring(L"my header"); };
  s.FooterText = [] { return std::wstring(L"my footer"); };
  // A plain int is enough although the callback may run on the writer thread, since it is read
  // after the log has ended.
  int opened = 0;
  s.OnNewFile = [&opened] { ++opened; };
  auto log = CDebugLog::CreateWithSettings(s, app.wpath().c_str());
  log->Write(L"entry");
  log.reset();
  EXPECT_EQ(opened, 1);
  const std::string path = OnlyFile(folder);
  const auto lines = SplitLines(ReadFile(path));
  const auto texts = FileTexts(path);
  ASSERT_EQ(texts.size(), 18u);
  // The version and commit lines differ from build to build, so they are compared with themselves
  // here and checked by pattern below.
  const std::vector<std::string> expected = {
      "------------------------<<< BUILD VER >>>------------------------",
      texts[1],
      "-----------------------<<< COMMIT HASH >>>-----------------------",
      texts[3],
      "----------------------<<< LOG PARAMETERS >>>---------------------",
      "App Folder Path : " + app.path(),
      "Log Folder Path : " + folder.path(),
      "Debug Log Name  : banner",
      "Logger severity level      : 2",
      "Max days to keep files     : 30",
      "Max total bytes in files   : 31457280",
      "Max bytes per log file     : 1048576",
      "Max log records per minute : 10000",
      "------------------------<<< BEGIN LOG >>>------------------------",
      "my header",
      "entry",
      "my footer",
      "-------------------------<<< END LOG >>>-------------------------",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(texts[i], expected[i]) << i;
  EXPECT_EQ(texts[1].rfind("diaglog_tests v", 0), 0u) << texts[1];
  EXPECT_TRUE(std::regex_match(texts[3], std::regex("[0-9a-f]{40}"))) << texts[3];
  // Stamped lines carry the thread id in upper case, entry lines in lower case.
  EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"( @ [0-9A-F]{8} @ )")));
  // Index 15 is the entry: 14 banner lines come first, from 0 to 13, and then the header text.
  EXPECT_TRUE(std::regex_search(lines[15], std::regex(R"( @ [0-9a-f]{8} @ entry$)")));
}

TEST(DebugLogWriter, WriteRawGoesStraightToTheFile) {
  TempFolder folder;
  auto log = CDebugLog::CreateWithSettings(SettingsIn(folder), nullptr);
  ASSERT_TRUE(WaitFor([&] { return !log->GetCurrentFilePath().empty(); }));
  // The path can be known before the banner is fully written. Waiting for BEGIN LOG makes sure the
  // raw line comes after a complete opening.
  ASSERT_TRUE(WaitFor([&] { return ReadFile(cmn::WideToUtf8(log->GetCurrentFilePath())).find("BEGIN LOG") !=
                                   std::string::npos; }));
  const std::string path = cmn::WideToUtf8(log->GetCurrentFilePath());
  log->WriteRaw("raw \xC3\xA9 bytes");
  // A null text is passed as well; the test asks no more than that the call returns.
  log->WriteRaw(static_cast<const char*>(nullptr));
  // The log is still running when the file is read: a raw write is in the file once the call is
  // back, without passing through the queue.
  const std::string file = ReadFile(path);
  EXPECT_TRUE(std::regex_search(file, std::regex(R"(\r\n\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} @ [0-9A-F]{8} @ raw \xC3\xA9 bytes\r\n)")));
}

// Raw writes go on while the file rotates and another thread opens files
// all the time, so that the number of a closed log descriptor is soon taken
// again: no raw line may land in such a file.
TEST(DebugLogWriter, RawWritesDuringRotationsNeverReachAnotherFile) {
  TempFolder folder;
  TempFolder foreign;
  DebugLogSettings s = SettingsIn(folder);
  // With the total and age limits off, neither takes part in the many rotations below.
  s.TotalBytesLimit = 0;
  s.MaxDaysKeepAlive = 0;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !log->GetCurrentFilePath().empty(); }));
  // Each raw write holds its descriptor a while before writing.
  CDebugLog::SetRawWriteHookForTesting([] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
  // The hook is static and outlives this log, so it is cleared when the scope ends, also after a
  // failed ASSERT.
  struct HookReset {
    ~HookReset() { CDebugLog::SetRawWriteHookForTesting(nullptr); }
  } hookReset;
  std::atomic<bool> stop{false};
  std::atomic<int> strays{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      while (!stop.load()) log->WriteRaw("raw line");
    });
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (unsigned i = 0; !stop.load(); ++i) {
        // Eight names per thread are used over and over. O_TRUNC empties the file each time, so
        // leftovers of an earlier round are not taken for strays.
        const std::string path = foreign.Sub(std::to_string(t) + "-" + std::to_string(i % 8));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        // Holds the descriptor open for longer than the hook delays a raw write, giving a
        // misdirected line time to arrive.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        struct stat st {};
        // Nobody writes to this file on purpose, so a size other than 0 means a raw line was sent
        // to a reused descriptor number.
        if (::fstat(fd, &st) == 0 && st.st_size != 0) ++strays;
        ::close(fd);
      }
    });
  for (int i = 0; i < 150; ++i) {
    const std::wstring before = log->StartNewSegment();
    // Waits for the new file before asking for the next one. The path can be empty between two
    // files, so that is not taken as a change.
    ASSERT_TRUE(WaitFor([&] {
      const std::wstring now = log->GetCurrentFilePath();
      return !now.empty() && now != before;
    }));
  }
  // The threads loop until this is set, so it has to come before the joins.
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(strays.load(), 0);
}

TEST(DebugLogWriter, DestroyingAfterABurstWritesEveryEntryThenEndLog) {
  TempFolder folder;
  DebugLogSettings s = SettingsIn(folder);
  // No per-minute limit and no segments, so that 4 * 2500 = 10000 entries can be kept in one file
  // of a fixed name.
  s.EntriesPerMinute = 0;
  s.LogSegmentSize = 0;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&log, t] {
      for (int i = 0; i < 2500; ++i) log->Write(L"t" + std::to_wstring(t) + L" " + std::to_wstring(i));
    });
  for (auto& w : writers) w.join();
  // The writers are finished but the queue may still be long; ending the log has to write out the
  // rest before the closing banner.
  log.reset();
  const auto texts = FileTexts(folder.Sub("testlog.log"));
  const auto entries = EntryTexts(folder.Sub("testlog.log"));
  EXPECT_EQ(entries.size(), 10000u);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), "-------------------------<<< END LOG >>>-------------------------");
}

// Holds the last reference to a log and drops it on the log's writer thread
// (from a sink or a new-file callback), once the test thread has stopped
// using the log through its plain pointer.
struct LastReference {
  std::shared_ptr<IDebugLog> log;
  std::promise<void> callerDone;
  // Initialised from callerDone, so it must stay declared after it: members are set up in the
  // order of their declaration.
  std::shared_future<void> callerDoneFuture = callerDone.get_future().share();
  std::atomic<bool> dropped{false};

  void Drop() {
    // The exchange lets one call through; a later callback returns at once and does not wait
    // again.
    if (dropped.exchange(true)) return;
    // Holds the writer thread until the test has finished with its plain pointer. The time limit
    // keeps a failing test from hanging for good.
    callerDoneFuture.wait_for(std::chrono::seconds(10));
    // The release happens on the log's own writer thread, which cannot join itself, so this is the
    // case the tests below are after.
    log.reset();
  }
};

class DroppingSink : public IDebugLogSink {
 public:
  explicit DroppingSink(LastReference& last) : last_(last) {}
  void OnEntry(const DebugLogEntry& entry) override {
    // Other entries pass by untouched, so the test decides by a text when the reference goes.
    if (entry.text == L"drop") last_.Drop();
  }

 private:
  LastReference& last_;
};

// Settings whose footer holds `token`, so that `alive` expires when the log
// is freed.
DebugLogSettings WatchedSettings(const TempFolder& folder, std::weak_ptr<int>* alive) {
  DebugLogSettings s = SettingsIn(folder);
  s.LogSegmentSize = 0;
  auto token = std::make_shared<int>(0);
  *alive = token;
  // The lambda holds its own copy of the token. The local one ends with this function, so the
  // token then lives exactly as long as the copies of these settings.
  s.FooterText = [token] { return std::wstring(L"footer"); };
  return s;
}

TEST(DebugLogWriter, LastReferenceDroppedInASinkFreesTheLogAfterItsWriterEnds) {
  TempFolder folder;
  LastReference last;
  DroppingSink sink(last);
  std::weak_ptr<int> alive;
  last.log = CDebugLog::CreateWithSettings(WatchedSettings(folder, &alive), nullptr);
  // A plain pointer, so that last.log stays the single owner. It may be used until callerDone is
  // set and not after.
  IDebugLog* log = last.log.get();
  log->AddSink(&sink);
  log->Write(L"before");
  log->Write(L"drop");
  // Queued before callerDone is set, while the sink has to wait, so it is certain to be in the
  // queue when the reference is dropped.
  log->Write(L"after");
  // From here on the log may be freed at any moment on its own thread.
  last.callerDone.set_value();
  // The token expires when the settings inside the log are destroyed, which shows that the log was
  // freed and not leaked.
  ASSERT_TRUE(WaitFor([&] { return alive.expired(); }));
  // Entries queued before the drop are still written, then the file is closed.
  const auto texts = FileTexts(folder.Sub("testlog.log"));
  EXPECT_EQ(EntryTexts(folder.Sub("testlog.log")), (std::vector<std::string>{"before", "drop", "after", "footer"}));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "-------------------------<<< END LOG >>>-------------------------");
}

TEST(DebugLogWriter, LastReferenceDroppedInANewFileCallbackFreesTheLogAfterItsWriterEnds) {
  TempFolder folder;
  LastReference last;
  std::weak_ptr<int> alive;
  DebugLogSettings s = WatchedSettings(folder, &alive);
  // Segments are switched back on, so that StartNewSegment opens a second file with a name of its
  // own.
  s.LogSegmentSize = 1 << 20;
  std::atomic<int> files{0};
  s.OnNewFile = [&] {
    // The first file opens while the log is starting, so the drop waits for the second one.
    if (++files == 2) last.Drop();
  };
  last.log = CDebugLog::CreateWithSettings(s, nullptr);
  s = DebugLogSettings();  // the footer's token is held by the log alone
  IDebugLog* log = last.log.get();
  // The first file must be open already, or the count of two would not be tied to the segment
  // requested next.
  ASSERT_TRUE(WaitFor([&] { return files.load() == 1; }));
  log->StartNewSegment();
  last.callerDone.set_value();
  ASSERT_TRUE(WaitFor([&] { return alive.expired(); }));
  const auto names = ListNames(folder.path());
  ASSERT_EQ(names.size(), 2u);
  const auto texts = FileTexts(folder.Sub(names[1]));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "-------------------------<<< END LOG >>>-------------------------");
}

TEST(DebugLogWriter, UnsegmentedFileIsAppendedAcrossRuns) {
  TempFolder folder;
  DebugLogSettings s = SettingsIn(folder);
  s.LogSegmentSize = 0;
  for (const wchar_t* text : {L"first run", L"second run"}) {
    // The log ends with each pass of the loop, so the first run is closed before the second opens
    // the same file.
    auto log = CDebugLog::CreateWithSettings(s, nullptr);
    log->Write(text);
  }
  EXPECT_EQ(ListNames(folder.path()), std::vector<std::string>{"testlog.log"});
  const std::string file = ReadFile(folder.Sub("testlog.log"));
  EXPECT_LT(file.find("first run"), file.find("second run"));
  size_t begins = 0;
  // Counts the opening banners. EntryTexts stops at the first closing one and would not show the
  // second run.
  for (size_t at = file.find("BEGIN LOG"); at != std::string::npos; at = file.find("BEGIN LOG", at + 1)) ++begins;
  EXPECT_EQ(begins, 2u);
}

TEST(DebugLogWriter, StartNewSegmentClosesTheFileAndOpensANewOneWithoutEntries) {
  TempFolder folder;
  auto log = CDebugLog::CreateWithSettings(SettingsIn(folder), nullptr);
  ASSERT_TRUE(WaitFor([&] { return !log->GetCurrentFilePath().empty(); }));
  log->Write(L"before");
  // Returns the path of the file being closed. The entry queued just before still belongs to that
  // file.
  const std::wstring first = log->StartNewSegment();
  EXPECT_FALSE(first.empty());
  // No entry arrives; the writer wakes by itself within a second.
  ASSERT_TRUE(WaitFor([&] {
    const std::wstring now = log->GetCurrentFilePath();
    return !now.empty() && now != first;
  }));
  log->Write(L"after");
  // Taken while the log is alive, since there is nothing left to ask after the reset.
  const std::wstring second = log->GetCurrentFilePath();
  log.reset();
  const auto firstTexts = FileTexts(cmn::WideToUtf8(first));
  EXPECT_EQ(EntryTexts(cmn::WideToUtf8(first)), std::vector<std::string>{"before"});
  EXPECT_EQ(firstTexts.back(), "-------------------------<<< END LOG >>>-------------------------");
  EXPECT_EQ(EntryTexts(cmn::WideToUtf8(second)), std::vector<std::string>{"after"});
}

// A sink that writes to the log it listens to.
class EchoSink : public IDebugLogSink {
 public:
  explicit EchoSink(IDebugLog* log) : log_(log) {}
  void OnEntry(const DebugLogEntry& entry) override {
    // The prefix check stops the echo from answering itself; without it each echo would cause
    // another one without end.
    if (entry.text.rfind(L"echo:", 0) != 0) log_->Write(L"echo:" + entry.text);
  }

 private:
  IDebugLog* log_;
};

TEST(DebugLogWriter, SinkMayWriteToTheSameLogInBothModes) {
  for (bool synchronous : {false, true}) {
    TempFolder folder;
    DebugLogSettings s = SettingsIn(folder);
    s.Synchronous = synchronous;
    s.WriteToDisk = false;
    auto log = CDebugLog::CreateWithSettings(s, nullptr);
    EchoSink echo(log.get());
    CollectingSink sink;
    log->AddSink(&echo);
    log->AddSink(&sink);
    log->Write(L"a");
    // The sinks were declared after the log and the echo uses a plain pointer to it, so the log is
    // ended while they still exist. In queued mode the echo may be written during this drain and
    // must still reach the second sink.
    log.reset();
    // Synchronous: the echo is written inside the first sink, before the
    // second sink sees the entry that caused it.
    const std::vector<std::wstring> expected =
        synchronous ? std::vector<std::wstring>{L"echo:a", L"a"} : std::vector<std::wstring>{L"a", L"echo:a"};
    EXPECT_EQ(sink.Texts(), expected) << synchronous;
  }
}

TEST(DebugLogWriter, SynchronousModeWritesInTheCallingThreadWithoutLimit) {
  TempFolder folder;
  DebugLogSettings s = SettingsIn(folder);
  s.Synchronous = true;
  // Five entries against a limit of 2: in this mode they all get through, with no cut mark and no
  // count.
  s.EntriesPerMinute = 2;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  CollectingSink sink;
  log->AddSink(&sink);
  for (int i = 0; i < 5; ++i) log->Write(L"s" + std::to_wstring(i));
  // Written already, before any writer thread could have run.
  EXPECT_EQ(sink.Texts().size(), 5u);
  EXPECT_EQ(sink.Entries()[0].threadId, os::GetCurrentThreadId());
  // The log is still open, so there is no closing banner yet and the entries are read up to the
  // end of the file.
  EXPECT_EQ(EntryTexts(cmn::WideToUtf8(log->GetCurrentFilePath())).size(), 5u);
}

}  // namespace
}  // namespace diag_test
