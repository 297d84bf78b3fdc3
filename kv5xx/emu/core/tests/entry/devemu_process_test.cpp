// devemu as a program: a copy in an empty folder keeps its storage beside
// it; --help and unknown options; the window (offscreen) and console mode,
// each stopped by SIGTERM; -v's log on the console; a program started for a
// test ends with the test.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "EmuTestSupport.h"
#include "ProgramCopy.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "storage/TypedValue.h"

namespace {

using EmuTest::ProgramCopy;
using EmuTest::WaitForFile;
namespace fsys = std::filesystem;

// Whether the process `pid` still runs (a zombie has ended).
bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t name = text.rfind(')');
  return name != std::string::npos && name + 2 < text.size() && text[name + 2] != 'Z' && text[name + 2] != 'X';
}

// Starts the copy with `args`, waits until its brain is up (the last record
// of a first start is on disk) and ends it with SIGTERM. Returns the exit
// code, or -1 when the brain never came up.
int StartThenSigterm(ProgramCopy& copy, std::vector<std::string> args, std::chrono::seconds stopWithin) {
  const pid_t pid = copy.Start(std::move(args));
  if (!WaitForFile(copy.App("storage/EmuUserConfig-EmuUserConfig0.json"), std::chrono::seconds(120))) {
    kill(pid, SIGKILL);
    ProgramCopy::Wait(pid, std::chrono::seconds(10));
    return -1;
  }
  kill(pid, SIGTERM);
  return ProgramCopy::Wait(pid, stopWithin);
}

// A test process killed while a program it started runs (a crash, a
// time-out of the test runner) takes the program with it: no program is
// left to run on its own.
TEST(ProgramStart, AProgramEndsWithTheProcessThatStartedIt) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    close(channel[0]);
    const pid_t program = EmuTest::StartProgram({"/bin/sleep", "300"}, "/dev/null", {});
    if (write(channel[1], &program, sizeof program) != ssize_t(sizeof program)) _exit(1);
    for (;;) pause();
  }
  close(channel[1]);
  pid_t program = -1;
  const ssize_t got = read(channel[0], &program, sizeof program);
  close(channel[0]);
  kill(starter, SIGKILL);
  int status = 0;
  waitpid(starter, &status, 0);
  ASSERT_EQ(got, ssize_t(sizeof program));
  ASSERT_GT(program, 0);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Runs(program) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const bool orphaned = Runs(program);
  if (orphaned) kill(program, SIGKILL);
  EXPECT_FALSE(orphaned) << "the program ran on without the process that started it";
}

TEST(DevemuProcess, HelpPrintsTheOptionsAndMakesNothing) {
  ProgramCopy copy;
  const int code = ProgramCopy::Wait(copy.Start({"--help"}), std::chrono::seconds(60));
  EXPECT_EQ(code, 0);
  const std::string out = copy.Output();
  EXPECT_EQ(out.rfind("Options:\n", 0), 0u) << out;
  EXPECT_NE(out.find("Run without the window (console mode)"), std::string::npos) << out;
  std::vector<std::string> made;
  for (const auto& entry : fsys::directory_iterator(copy.App())) made.push_back(entry.path().filename().string());
  EXPECT_EQ(made, std::vector<std::string>{"devemu"}) << "no log settings, no storage";
  EXPECT_TRUE(fsys::is_empty(copy.Tmp())) << "no log";
}

TEST(DevemuProcess, UnknownOptionIsReportedAndTheWindowOpens) {
  ProgramCopy copy;
  // Nothing of the line is kept, so this is window mode (offscreen): the
  // window's event loop ends on SIGTERM, and the brain stops in order.
  ASSERT_EQ(StartThenSigterm(copy, {"--foo", "--console"}, std::chrono::seconds(120)), 0) << copy.Output();
  const std::string out = copy.Output();
  EXPECT_EQ(out.rfind("unrecognised option '--foo'\nOptions:\n", 0), 0u) << out;
  const std::string log = copy.Log();
  const size_t ok = log.find("GUI returned  OK");
  EXPECT_NE(ok, std::string::npos) << log;
  EXPECT_LT(ok, log.find("Deinit Device 5XX emulator")) << log;
  EXPECT_EQ(log.find("Failed to load QML engine"), std::string::npos) << log;
  EXPECT_EQ(log.find("QML warning"), std::string::npos) << log;
}

TEST(DevemuProcess, ConsoleModeKeepsItsRecordsBesideItAndStopsOnSigterm) {
  ProgramCopy copy;
  ASSERT_EQ(StartThenSigterm(copy, {"--console"}, std::chrono::seconds(60)), 0) << copy.Output();

  for (const char* file : {"EmuConfig-EmuConfig0.json", "EmuNetConfig-EmuNetConfig0.json",
                           "EmuAudioConfig-EmuAudioConfig0.json", "EmuUserConfig-EmuUserConfig0.json"})
    EXPECT_TRUE(fsys::exists(copy.App(std::string("storage/") + file))) << file;
  EXPECT_FALSE(fsys::exists(copy.App("storage/EmuWorkState-EmuWorkState0.json")));

  const auto config =
      Storage::CastValue<Kv5xx::EmuConfig>(Storage::ReadValueFromText(EmuTest::ReadFile(copy.App("storage/EmuConfig-EmuConfig0.json"))));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->DeviceType, Vastrel::Core::DeviceType::KV522);
  ASSERT_EQ(config->DeviceInfo.size(), 17u);
  for (const auto& [type, info] : config->DeviceInfo)
    EXPECT_TRUE(std::regex_match(cmn::WideToUtf8(info.DeviceId), std::regex("^#[0-9A-F]{8}$")));
  const std::string configText = EmuTest::ReadFile(copy.App("storage/EmuConfig-EmuConfig0.json"));
  EXPECT_NE(configText.find("\"DeviceType\":\"KV522\""), std::string::npos);

  const auto net = Storage::CastValue<Kv5xx::EmuNetConfig>(
      Storage::ReadValueFromText(EmuTest::ReadFile(copy.App("storage/EmuNetConfig-EmuNetConfig0.json"))));
  ASSERT_TRUE(net);
  EXPECT_TRUE(net->Record() == Kv5xx::MakeDefaultEmuNetConfig());

  const std::string log = copy.Log();
  const size_t deinit = log.find("Deinit Device 5XX emulator");
  EXPECT_NE(deinit, std::string::npos) << log;
  EXPECT_LT(log.find("Stopping Device 5XX emulator"), deinit);
}

// -v prints the debug log on the console, one console line per log line:
// no empty line after each, no CR of the log file's line ends.
TEST(DevemuProcess, VerboseConsolePrintsEachLogLineOnOneLine) {
  ProgramCopy copy;
  ASSERT_EQ(StartThenSigterm(copy, {"--console", "-v"}, std::chrono::seconds(60)), 0) << copy.Output();
  const std::string out = copy.Output();
  EXPECT_NE(out.find("Device 5XX emulator created\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
  EXPECT_EQ(out.find("\n\n"), std::string::npos) << out;
}

// A start that cannot read its storage ends at once and says on standard
// error which file and why, and where the debug log is; in window mode as
// in console mode, since Init comes before either.
TEST(DevemuProcess, UnreadableStorageSaysWhyOnStandardError) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--console"}, std::vector<std::string>{}}) {
    const std::string mode = args.empty() ? "window" : "console";
    ProgramCopy copy;
    const std::string file = copy.App("storage/BaseBrainConfig-BaseBrainConfig.json");
    fsys::create_directories(copy.App("storage"));
    EmuTest::WriteFile(file,
                       "{\"type\":\"BaseBrainConfig\",\"key\":\"BaseBrainConfig\",\"value\":"
                       "{\"OperationLogTotalBytesLimit\":18446744073709551616}}");
    const int code = ProgramCopy::Wait(copy.Start(args, true), std::chrono::seconds(60));
    const std::string err = copy.Errors();
    EXPECT_EQ(code, 1) << mode << "\n" << err;
    EXPECT_EQ(err.rfind("Brain init error: CANNOT READ STORAGE - JSON FILE(S) CORRUPTED\n", 0), 0u) << mode << "\n" << err;
    EXPECT_NE(err.find("Cannot parse JSON file '" + file + "' because it contains syntax errors' (integer digits overflow)\n"),
              std::string::npos)
        << mode << "\n" << err;
    const std::string logLine = "\nDebug log: ";
    const size_t log = err.find(logLine);
    ASSERT_NE(log, std::string::npos) << mode << "\n" << err;
    const std::string logPath = err.substr(log + logLine.size(), err.find('\n', log + 1) - log - logLine.size());
    EXPECT_EQ(logPath.rfind(copy.Tmp() + "/devemu.logs/", 0), 0u) << mode << ": " << logPath;
    EXPECT_NE(EmuTest::ReadFile(logPath).find("Brain init error"), std::string::npos) << mode << ": " << logPath;
  }
}

}  // namespace
