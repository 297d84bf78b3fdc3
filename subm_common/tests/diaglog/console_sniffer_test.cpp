// The console copy of the log on a pipe that nobody reads: it holds neither
// the log's file nor its stop, drops what the console does not take at once,
// never tears a line, and counts the lines it missed once the console takes
// lines again.
//
// Nothing here asserts while standard output is the pipe: a failure message
// printed into a full pipe would hang the test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <future>

#include "diag/DebugLog.h"
#include "diag/LogToConsoleSniffer.h"
#include "test_support.h"

namespace diag_test {
namespace {

// Standard output goes into a pipe of `capacity` bytes while the object
// lives (or until Restore); the pipe is read only when the test says so.
class StdoutPipe {
 public:
  explicit StdoutPipe(int capacity) {
    std::fflush(stdout);
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read_ = fds[0];
    (void)::fcntl(fds[1], F_SETPIPE_SZ, capacity);
    // The read end's own description: the write end stays blocking.
    (void)::fcntl(read_, F_SETFL, O_NONBLOCK);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
  }
  ~StdoutPipe() {
    Restore();
    if (read_ >= 0) ::close(read_);
  }
  bool Ok() const { return read_ >= 0 && saved_ >= 0; }

  // The reader goes away: the pipe takes nothing any more.
  void CloseReader() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
  }

  // Standard output goes where it went before; the pipe stays readable.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  // Whatever the pipe holds now; it is empty afterwards.
  std::string ReadAvailable() {
    std::string out;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(read_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int read_ = -1;
  int saved_ = -1;
};

// Reads the pipe into `shown` until `done` is ready, and once more after.
void ReadUntil(StdoutPipe& pipe, std::future<void>& done, std::string* shown) {
  while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) *shown += pipe.ReadAvailable();
  *shown += pipe.ReadAvailable();
}

// Runs `work` while nobody reads the pipe; true when it ended within 10 s.
// Otherwise the pipe is read (into `drained`) until the work has ended, so
// that a console copy that waits for its reader fails the test rather than
// hangs it.
bool EndsWithoutAReader(StdoutPipe& pipe, std::function<void()> work, std::string* drained) {
  std::future<void> done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
  ReadUntil(pipe, done, drained);
  return false;
}

// Runs `work` while a reader takes everything from the pipe into `shown`.
void RunWhileRead(StdoutPipe& pipe, std::function<void()> work, std::string* shown) {
  std::future<void> done = std::async(std::launch::async, std::move(work));
  ReadUntil(pipe, done, shown);
}

// A log line of entry `i` with a text of `length` characters after its number.
std::wstring LogLine(int i, size_t length) {
  return L"2025/01/01 00:00:00.000 @ 0000002a @ line " + std::to_wstring(i) + L" " + std::wstring(length, L'x') +
         L"\r\n";
}

// The number i of a console line of LogLine(i, lengths[i]); -1 for any
// other line.
int ShownNumber(const std::string& line, const std::vector<size_t>& lengths) {
  static const std::string prefix = "2025/01/01 00:00:00.000 @ 0000002a @ line ";
  if (line.compare(0, prefix.size(), prefix) != 0) return -1;
  size_t at = prefix.size();
  int number = 0;
  const size_t digits = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) && at - digits < 9)
    number = number * 10 + (line[at++] - '0');
  if (at == digits || at >= line.size() || line[at++] != ' ') return -1;
  if (static_cast<size_t>(number) >= lengths.size() || line.size() - at != lengths[number]) return -1;
  if (line.find_first_not_of('x', at) != std::string::npos) return -1;
  return number;
}

const std::regex& MissedNote() {
  static const std::regex note(R"(Debug log: (\d+) lines not shown \(the console did not take them\))");
  return note;
}

std::vector<std::string> ConsoleLines(const std::string& shown) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = shown.find('\n'); end != std::string::npos; end = shown.find('\n', start)) {
    lines.push_back(shown.substr(start, end - start));
    start = end + 1;
  }
  if (start < shown.size()) lines.push_back(shown.substr(start));  // unfinished
  return lines;
}

struct MissCase {
  const char* name;
  size_t length;  // of each line's text
};

TEST(ConsoleSniffer, DropsWhatTheConsoleDoesNotTakeAndCountsIt) {
  const std::vector<MissCase> cases = {
      {"short lines, each taken whole or not at all", 40},
      {"lines of most of the pipe", 3000},
      {"lines longer than the pipe holds, taken in parts", 6000},
  };
  for (const MissCase& c : cases) {
    SCOPED_TRACE(c.name);
    StdoutPipe pipe(4096);
    ASSERT_TRUE(pipe.Ok());
    std::string shown;
    std::vector<size_t> lengths;  // of the lines offered
    bool quick = false;
    {
      LogToConsoleSniffer sniffer(LogToConsoleSniffer::LineEnd::kOwnEndOfLine);
      const auto offer = [&](size_t length) {
        lengths.push_back(length);
        sniffer.OnLine(LogLine(static_cast<int>(lengths.size() - 1), length));
      };
      quick = EndsWithoutAReader(
          pipe,
          [&] {
            for (int i = 0; i < 50; ++i) offer(c.length);
          },
          &shown);
      // The console takes lines again: a few more of these, then short ones
      // until the last one offered is shown whole.
      for (int i = 0; i < 23; ++i) {
        RunWhileRead(pipe, [&] { offer(i < 3 ? c.length : 40); }, &shown);
        const std::vector<std::string> lines = ConsoleLines(shown);
        if (i >= 3 && !shown.empty() && shown.back() == '\n' && ShownNumber(lines.back(), lengths) + 1 == static_cast<int>(lengths.size()))
          break;
      }
    }
    pipe.Restore();
    EXPECT_TRUE(quick) << "the console copy waited for a reader";
    uint64_t whole = 0;
    uint64_t missed = 0;
    int previous = -1;
    for (const std::string& line : ConsoleLines(shown)) {
      std::smatch m;
      if (const int number = ShownNumber(line, lengths); number >= 0) {
        EXPECT_GT(number, previous) << line.substr(0, 80);
        previous = number;
        ++whole;
      } else if (std::regex_match(line, m, MissedNote())) {
        missed += std::stoull(m[1]);
      } else {
        ADD_FAILURE() << "not a whole line: " << line.substr(0, 80) << "... (" << line.size() << " bytes)";
      }
    }
    EXPECT_EQ(previous + 1, static_cast<int>(lengths.size())) << "the last line offered is not shown";
    EXPECT_GT(missed, 0u);
    EXPECT_EQ(whole + missed, lengths.size());
  }
}

TEST(ConsoleSniffer, APipeNobodyReadsHoldsNeitherTheLogsFileNorItsStop) {
  TempFolder folder;
  StdoutPipe pipe(4096);
  ASSERT_TRUE(pipe.Ok());
  LogToConsoleSniffer sniffer(LogToConsoleSniffer::LineEnd::kOwnEndOfLine);
  DebugLogSettings s = SettingsIn(folder);
  s.EntriesPerMinute = 0;
  auto log = CDebugLog::CreateWithSettings(s, nullptr);
  log->SetSniffer(&sniffer);
  const std::wstring filler(100, L'x');
  for (int i = 0; i < 200; ++i) log->Write(L"entry " + std::to_wstring(i) + L" " + filler);
  const auto fileText = [&] {
    const auto names = ListNames(folder.path());
    return names.size() == 1 ? ReadFile(folder.Sub(names[0])) : std::string();
  };
  const bool fileGotAll = WaitFor([&] { return fileText().find("entry 199 ") != std::string::npos; });
  std::string shown;
  const bool stopped = EndsWithoutAReader(pipe, [&] { log.reset(); }, &shown);
  shown += pipe.ReadAvailable();
  pipe.Restore();

  EXPECT_TRUE(fileGotAll) << "the log's file waited for the console";
  EXPECT_TRUE(stopped) << "the log's stop waited for the console";
  const std::string text = fileText();
  for (int i = 0; i < 200; ++i) EXPECT_NE(text.find("entry " + std::to_string(i) + " x"), std::string::npos) << i;
  EXPECT_NE(text.find("<<< END LOG >>>"), std::string::npos);
  const std::regex entry(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} @ [0-9a-f]{8} @ entry \d+ x{100})");
  const std::vector<std::string> lines = ConsoleLines(shown);
  EXPECT_FALSE(lines.empty());
  EXPECT_LT(lines.size(), 200u) << "nothing was dropped: the pipe took it all";
  // A count of missed lines may fit where the next entry did not.
  for (const std::string& line : lines)
    EXPECT_TRUE(std::regex_match(line, entry) || std::regex_match(line, MissedNote())) << "not a whole line: " << line;
}

// `devemu -v | head`: the reader goes. The console takes nothing any more,
// as a full one does; its SIGPIPE neither ends the program nor is left
// pending for it.
TEST(ConsoleSniffer, AConsoleWhoseReaderHasGoneEndsNothing) {
  StdoutPipe pipe(4096);
  ASSERT_TRUE(pipe.Ok());
  {
    LogToConsoleSniffer sniffer(LogToConsoleSniffer::LineEnd::kOwnEndOfLine);
    sniffer.OnLine(LogLine(0, 40));
    pipe.CloseReader();
    for (int i = 1; i < 5; ++i) sniffer.OnLine(LogLine(i, 40));
  }
  pipe.Restore();
  sigset_t pending;
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace diag_test
