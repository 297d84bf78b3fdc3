// The crash handler: a fatal signal in a child process leaves the exception
// line and the symbolic stack in the log, and the process ends with abort().

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "core/CrashHandler.h"
#include "core/EventQueue.h"
#include "core/MyThread.h"
#include "core/ProcessLogRegistry.h"
#include "diag/DebugLog.h"
#include "test_support.h"

// Outside any anonymous namespace, so their names reach the dynamic symbol
// table and show in the stack. The faults must reach the handler as signals,
// so the undefined-behaviour sanitizer does not check these two.
__attribute__((noinline, no_sanitize("undefined"))) void DiaglogCrashWithNullWrite(volatile int* target) {
  *target = 42;
}

// The volatile copy makes the compiler do the division at run time instead of folding it. With a
// divisor of 0 the processor faults, which the division row expects to arrive as SIGFPE.
__attribute__((noinline, no_sanitize("undefined"))) int DiaglogCrashWithDivision(int divisor) {
  volatile int d = divisor;
  return 100 / d;
}

__attribute__((noinline)) void DiaglogCrashWithTrap() { __builtin_trap(); }

// Volatile, so each call reads it afresh and the compiler cannot treat the recursion as endless
// and reshape it.
volatile bool g_diaglogKeepRecursing = true;

// Each frame holds at least the 1024 bytes of `pad`, so a stack of 8 MiB is used up within about
// 8192 calls. Reading `pad[0]` after the inner call keeps the frame alive and rules out a tail
// call, which would turn the overflow into a loop.
__attribute__((noinline)) int DiaglogRecurse(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  if (!g_diaglogKeepRecursing) return pad[0];
  return DiaglogRecurse(depth + 1) + pad[0];
}

namespace diag_test {
namespace {

using CrashFn = void (*)();

// Runs `crash` in a child with a published log in `folder`; returns the
// child's wait status.
int CrashInChild(const TempFolder& folder, CrashFn crash) {
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    DebugLogSettings s = SettingsIn(folder, L"crash");
    s.Synchronous = true;  // no writer thread in the child
    auto log = CDebugLog::CreateWithSettings(s, nullptr);
    // Published before the crash, because the handler is given no log of its own and the report
    // goes to the published one.
    cmn::detail::PublishProcessLog(log);
    StackTraceLogger handler;
    handler.Install();
    log->Write(L"before the crash");
    crash();
    // An exit code, unlike a signal, makes WIFSIGNALED false in the parent, so a crash that did
    // not happen fails the test. `_exit` also keeps the child from returning into the test runner.
    _exit(3);  // not reached
  }
  // Stays 0 if waitpid fails, which reads as a normal exit and fails the caller's WIFSIGNALED
  // check too.
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A wrong number of files is recorded as a failure but does not stop the caller: it gets the first
// file's text, or an empty string that its searches then reject.
std::string OnlyFileText(const TempFolder& folder) {
  const auto names = ListNames(folder.path());
  EXPECT_EQ(names.size(), 1u);
  return names.empty() ? std::string() : ReadFile(folder.Sub(names[0]));
}

// One way to crash and what the log must show for it. Group 1 of `exceptionLine` has to capture
// the thread number, and a null `frameName` skips the search for a function in the stack.
struct CrashRow {
  const char* label;
  CrashFn crash;
  const char* exceptionLine;  // regular expression
  const char* frameName;      // a function that must show in the stack
};

// Each row crashes its own child, and the parent judges it by the wait status and the log file
// alone. The exception line names the signal that was raised first, while the child's end is
// SIGABRT in each row, since the handler finishes with abort().
TEST(CrashHandler, FatalSignalLeavesTheExceptionAndTheStackInTheLog) {
  // The lambdas capture nothing, which is what lets them convert to the plain function pointer
  // CrashFn.
  const CrashRow rows[] = {
      {"null write", [] { DiaglogCrashWithNullWrite(nullptr); },
       R"(\tEXCEPTION code: 0xC0000005 ACCESS_VIOLATION \(SIGSEGV\) on thread ([0-9A-F]{8}) address: 0x0\r\n)", "DiaglogCrashWithNullWrite"},
      {"division", [] { DiaglogCrashWithDivision(0); },
       R"(\tEXCEPTION code: 0xC0000094 INTEGER_DIVIDE_BY_ZERO \(SIGFPE\) on thread ([0-9A-F]{8}) address: 0x[0-9A-F]+\r\n)",
       "DiaglogCrashWithDivision"},
      {"trap", [] { DiaglogCrashWithTrap(); },
       R"(\tEXCEPTION code: 0xC000001D ILLEGAL_INSTRUCTION \(SIGILL\) on thread ([0-9A-F]{8}) address: 0x[0-9A-F]+\r\n)",
       "DiaglogCrashWithTrap"},
      {"abort", [] { std::abort(); }, R"(\tEXCEPTION code: 0x40000015 UNKNOWN \(SIGABRT\) on thread ([0-9A-F]{8}) address: 0x0\r\n)",
       nullptr},
      {"stack overflow", [] { DiaglogRecurse(0); },
       R"(\tEXCEPTION code: 0xC00000FD STACK_OVERFLOW \(SIGSEGV\) on thread ([0-9A-F]{8}) address: 0x[0-9A-F]+\r\n)", "DiaglogRecurse"},
  };
  for (const CrashRow& row : rows) {
    SCOPED_TRACE(row.label);
    // A new folder for each row, so that OnlyFileText finds one file and no text of an earlier
    // crash.
    TempFolder folder;
    const int status = CrashInChild(folder, row.crash);
    // Must hold before WTERMSIG is read, which has a meaning only for a child ended by a signal.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const std::string text = OnlyFileText(folder);
    EXPECT_NE(text.find("before the crash"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(row.exceptionLine))) << text;
    // The thread as the line's own prefix shows it.
    const std::string before = text.substr(0, m.position(0));
    // A prefix is 23 characters of time, " @ ", 8 of thread number and " @ ", 37 in total, which
    // is also the indent of continuation lines. Its last 11 characters are the number and the
    // separator, so "0000002A @ " gives "0000002A". The comparison is case-sensitive.
    EXPECT_EQ(before.size() >= 11 ? before.substr(before.size() - 11, 8) : std::string(), m.str(1)) << text;
    // Every line is an entry's or a continuation under its text.
    for (const std::string& line : SplitLines(text))
      EXPECT_TRUE(std::regex_search(line, std::regex(R"(^(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} @ [0-9a-fA-F]{8} @ | {37}))")))
          << "[" << line << "]";
    // Stack lines follow: "\t<nn> 0x<address> <name>", numbered down to 00.
    const std::string after = text.substr(m.position(0) + m.length(0));
    EXPECT_TRUE(std::regex_search(after, std::regex(R"(\t\d\d+ 0x[0-9A-F]+ \S)"))) << after;
    // Frame 00 may lack a name, so nothing is required after the space.
    EXPECT_TRUE(std::regex_search(after, std::regex(R"(\t00 0x[0-9A-F]+ )"))) << after;
    if (row.frameName) {
      // A substring search, so a mangled name or one followed by arguments matches as well.
      EXPECT_NE(after.find(row.frameName), std::string::npos) << after;
    }
  }
}

// A thread of the program's own whose body overflows its stack.
class OverflowingThread : public os::MyThread {
 protected:
  int Run() override { return DiaglogRecurse(0); }
};

class RecursingSink : public IDebugLogSink {
 public:
  // Called on the other log's writer thread, so that thread's stack overflows and not that of the
  // thread calling Write.
  void OnEntry(const DebugLogEntry&) override { DiaglogRecurse(0); }
};

// Keeps the child's main thread alive until the fault on the other thread
// ends the process.
[[noreturn]] void WaitForTheEnd() {
  // pause() returns after a handled signal, hence the loop.
  for (;;) pause();
}

// A handler can run after a stack overflow only on an alternate signal stack, and a new thread
// does not inherit one. Install() is called on the child's main thread, so these rows check that
// each kind of thread is covered as well.
TEST(CrashHandler, StackOverflowOnAThreadOfTheProgramIsReported) {
  const CrashRow rows[] = {
      {"MyThread",
       [] {
         static OverflowingThread thread;
         thread.Start(0);
         WaitForTheEnd();
       },
       R"(\tEXCEPTION code: 0xC00000FD STACK_OVERFLOW \(SIGSEGV\) on thread ([0-9A-F]{8}) address: 0x[0-9A-F]+\r\n)", "DiaglogRecurse"},
      {"event queue",
       [] {
         static Sync::EventQueue queue;
         // Set before Start, so the overflow happens as the queue's thread begins and no event has
         // to be posted.
         queue.SetThreadStartHandler([] { DiaglogRecurse(0); });
         (void)queue.Start();
         WaitForTheEnd();
       },
       R"(\tEXCEPTION code: 0xC00000FD STACK_OVERFLOW \(SIGSEGV\) on thread ([0-9A-F]{8}) address: 0x[0-9A-F]+\r\n)", "DiaglogRecurse"},
      {"debug log writer",
       [] {
         // A second log, with a writer thread, whose sink overflows; the
         // report goes to the published log.
         static RecursingSink sink;
         DebugLogSettings settings;
         // With no file of its own, this log cannot disturb the single file that the test reads.
         settings.WriteToDisk = false;
         static std::shared_ptr<IDebugLog> other = CDebugLog::CreateWithSettings(settings, nullptr);
         // Added before the Write, so that the entry reaches the sink.
         other->AddSink(&sink);
         other->Write(L"overflow");
         WaitForTheEnd();
       },
       R"(\tEXCEPTION code: 0xC00000FD STACK_OVERFLOW \(SIGSEGV\) on thread ([0-9A-F]{8}) address: 0x[0-9A-F]+\r\n)", "DiaglogRecurse"},
  };
  for (const CrashRow& row : rows) {
    SCOPED_TRACE(row.label);
    TempFolder folder;
    const int status = CrashInChild(folder, row.crash);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const std::string text = OnlyFileText(folder);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(row.exceptionLine))) << text;
    const std::string after = text.substr(m.position(0) + m.length(0));
    EXPECT_TRUE(std::regex_search(after, std::regex(R"(\t00 0x[0-9A-F]+ )"))) << after;
    EXPECT_NE(after.find(row.frameName), std::string::npos) << after;
  }
}

TEST(CrashHandler, WithoutALogTheProcessStillAborts) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child inherits the parent's registry through fork; this clears whatever was published
    // there.
    cmn::detail::PublishProcessLog(nullptr);
    StackTraceLogger handler;
    handler.Install();
    DiaglogCrashWithNullWrite(nullptr);
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

// A log whose raw write aborts: a fault while the report is being written.
class AbortingLog : public IDebugLog {
 public:
  int SetLoggingLevel(int) override { return 0; }
  int GetLoggingLevel() override { return 0; }
  unsigned SetEntriesPerMinute(unsigned) override { return 0; }
  unsigned GetEntriesPerMinute() override { return 0; }
  unsigned GetMaxDaysKeepAlive() override { return 0; }
  std::wstring GetSettingsFilePath() override { return {}; }
  void WriteLevel(std::wstring&&, int) override {}
  void WriteLevel(std::wstring_view, int) override {}
  void WriteLevel(std::string_view, int) override {}
  void WriteWithIds(const wchar_t*, const wchar_t*, const wchar_t*) override {}
  void Write(std::wstring&&) override {}
  void Write(std::wstring_view) override {}
  void Write(std::string_view) override {}
  // Raises SIGABRT while the handler is still busy with the first SIGSEGV.
  void WriteRaw(const char*, size_t) override { std::abort(); }
  void SetSniffer(IDebugLogSniffer*) override {}
  IDebugLogSniffer* GetSniffer() override { return nullptr; }
  uint64_t AddSink(IDebugLogSink*) override { return 0; }
  IDebugLogSink* FindSink(uint64_t) override { return nullptr; }
  void RemoveSink(uint64_t) override {}
};

// A handler that began a new report for the nested fault would meet the same abort again and might
// never end, leaving the parent in waitpid. The child must instead die of SIGABRT.
TEST(CrashHandler, AFaultWhileReportingEndsTheProcess) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The registry does not own the log: it must outlive the crash.
    auto log = std::make_shared<AbortingLog>();
    cmn::detail::PublishProcessLog(log);
    StackTraceLogger handler;
    handler.Install();
    DiaglogCrashWithNullWrite(nullptr);
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

// Codes without a name, 0 among them, give "UNKNOWN". The match is exact, including the two spaces
// that end "FLOAT_UNDERFLOW  ".
TEST(CrashHandler, ExceptionNames) {
  struct Row {
    uint32_t code;
    const char* name;
  };
  const Row rows[] = {
      {0xC0000005, "ACCESS_VIOLATION"}, {0xE06D7363, "UNKNOWN"},       {0xC0000093, "FLOAT_UNDERFLOW  "},
      {0x40000005, "SEGMENT_NOTIFICATION"}, {0xC000013A, "CONTROL_C_EXIT"}, {0, "UNKNOWN"},
  };
  for (const Row& row : rows) EXPECT_STREQ(StackTraceLogger::ExceptionName(row.code), row.name) << std::hex << row.code;
}

// The signal's code has to be read together with the signal, because the same code numbers recur
// across signals. `nearStack` alone separates an overflow from another bad access: SIGSEGV with
// SEGV_MAPERR gives 0xC00000FD when it is true and 0xC0000005 when it is false.
TEST(CrashHandler, SignalsMapToTheNearestException) {
  struct Row {
    int signal;
    int code;
    bool nearStack;
    uint32_t expected;
  };
  const Row rows[] = {
      {SIGSEGV, SEGV_MAPERR, false, 0xC0000005}, {SIGSEGV, SEGV_MAPERR, true, 0xC00000FD},
      {SIGBUS, BUS_ADRALN, false, 0x80000002},   {SIGBUS, BUS_ADRERR, false, 0xC0000006},
      {SIGFPE, FPE_INTDIV, false, 0xC0000094},   {SIGFPE, FPE_INTOVF, false, 0xC0000095},
      {SIGFPE, FPE_FLTDIV, false, 0xC000008E},   {SIGFPE, FPE_FLTUND, false, 0xC0000093},
      {SIGFPE, FPE_FLTINV, false, 0xC0000090},   {SIGILL, ILL_ILLOPN, false, 0xC000001D},
      {SIGILL, ILL_PRVOPC, false, 0xC0000096},   {SIGABRT, 0, false, 0x40000015},
  };
  for (const Row& row : rows)
    EXPECT_EQ(StackTraceLogger::ExceptionCodeForSignal(row.signal, row.code, row.nearStack), row.expected)
        << row.signal << " " << row.code;
}

__attribute__((noinline)) std::string DumpHere() { return ProcessDumper_WIN32().DumpStack(); }

// Keeps the recursion from becoming a loop or a tail call.
__attribute__((noinline)) void benchmark_guard(std::string& text) { asm volatile("" : : "r"(text.data()) : "memory"); }

TEST(CrashHandler, DumpStackNumbersFramesDownToZero) {
  const std::string text = DumpHere();
  // Text after the last newline is dropped, so the dump has to end each frame's line with one to
  // be counted here.
  const auto lines = [&] {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      out.push_back(text.substr(start, end - start));
    return out;
  }();
  ASSERT_FALSE(lines.empty());
  for (size_t i = 0; i < lines.size(); ++i) {
    char expected[32];
    // With 5 lines the first must start with "\t04 0x" and the last with "\t00 0x". The width of 2
    // is a minimum: frame 123 takes three digits.
    std::snprintf(expected, sizeof(expected), "\t%02zu 0x", lines.size() - 1 - i);
    EXPECT_EQ(lines[i].rfind(expected, 0), 0u) << lines[i];
  }
}

// Depth 140 puts 141 frames of this function on the stack, beyond the limit under test however
// deep the test runner's own calls are. The guard after the inner call keeps each frame in place.
__attribute__((noinline)) std::string DumpAtDepth(int depth) {
  if (depth <= 0) return DumpHere();
  std::string text = DumpAtDepth(depth - 1);
  benchmark_guard(text);
  return text;
}

TEST(CrashHandler, DumpStackCapturesAtMost128Frames) {
  const std::string text = DumpAtDepth(140);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // The first line's number follows from this count: 124 lines run from 123 down to 00, so both
  // expectations change together.
  EXPECT_EQ(lines, 124u);
  EXPECT_EQ(text.rfind("\t123 0x", 0), 0u) << text.substr(0, 40);
}

}  // namespace
}  // namespace diag_test
