// devemu as a program: a copy in an empty folder keeps its storage beside
// it; --help and unknown options; console mode and its stop by SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "EmuTestSupport.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "storage/TypedValue.h"

namespace {

namespace fsys = std::filesystem;

// A copy of the program (a hard link where the file system allows one) in
// an empty folder, with its own temporary and configuration folders.
class ProgramCopy {
 public:
  ProgramCopy() {
    fsys::create_directories(folder_.Sub("app"));
    fsys::create_directories(folder_.Sub("tmp"));
    std::error_code error;
    fsys::create_hard_link(DEVEMU_PATH, Program(), error);
    if (error) fsys::copy_file(DEVEMU_PATH, Program());
  }

  std::string Program() const { return folder_.Sub("app/devemu"); }
  std::string App(const std::string& name = "") const { return folder_.Sub("app/" + name); }
  std::string Tmp() const { return folder_.Sub("tmp"); }
  std::string Output() const { return EmuTest::ReadFile(folder_.Sub("stdout")); }

  // Starts the program with `args`; its standard output goes to a file.
  pid_t Start(std::vector<std::string> args) {
    args.insert(args.begin(), Program());
    const std::string out = folder_.Sub("stdout");
    const std::string tmpDir = "TMPDIR=" + Tmp();
    const std::string xdg = "XDG_CONFIG_HOME=" + folder_.Sub("config");
    const pid_t pid = fork();
    if (pid == 0) {
      FILE* file = fopen(out.c_str(), "w");
      if (file) {
        dup2(fileno(file), 1);
        dup2(fileno(file), 2);
      }
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      putenv(const_cast<char*>(tmpDir.c_str()));
      putenv(const_cast<char*>(xdg.c_str()));
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  // The exit code, or -1 when the program did not end by the deadline
  // (it is then killed).
  static int Wait(pid_t pid, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }

  // The text of every log segment the program wrote.
  std::string Log() const {
    std::string text;
    const std::string logs = folder_.Sub("tmp/devemu.logs");
    if (!fsys::exists(logs)) return text;
    for (const auto& entry : fsys::directory_iterator(logs)) text += EmuTest::ReadFile(entry.path().string());
    return text;
  }

 private:
  EmuTest::TempFolder folder_;
};

bool WaitForFile(const std::string& path, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (fsys::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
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

TEST(DevemuProcess, UnknownOptionIsReportedAndTheProgramStarts) {
  ProgramCopy copy;
  // Nothing of the line is kept, so this is window mode; a build without
  // the window ends after an orderly stop.
  const int code = ProgramCopy::Wait(copy.Start({"--foo", "--console"}), std::chrono::seconds(120));
  EXPECT_NE(code, -1);
  const std::string out = copy.Output();
  EXPECT_EQ(out.rfind("unrecognised option '--foo'\nOptions:\n", 0), 0u) << out;
  EXPECT_TRUE(fsys::exists(copy.App("storage/EmuConfig-EmuConfig0.json")));
}

TEST(DevemuProcess, ConsoleModeKeepsItsRecordsBesideItAndStopsOnSigterm) {
  ProgramCopy copy;
  const pid_t pid = copy.Start({"--console"});
  // The last record of the first start is on disk once the brain is up.
  ASSERT_TRUE(WaitForFile(copy.App("storage/EmuUserConfig-EmuUserConfig0.json"), std::chrono::seconds(120)))
      << copy.Output();
  kill(pid, SIGTERM);
  EXPECT_EQ(ProgramCopy::Wait(pid, std::chrono::seconds(60)), 0) << copy.Output();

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

}  // namespace
