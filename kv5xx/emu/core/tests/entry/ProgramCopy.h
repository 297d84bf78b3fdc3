#pragma once
// devemu as a program for the process tests: a copy of the program in an
// empty folder with its own temporary and configuration folders, started
// with arguments, waited for, its output and debug log read back; its
// stored records changed between runs.
// Header-only; DEVEMU_PATH names the built program.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EmuTestSupport.h"
#include "storage/StorageValue.h"
#include "storage/TypedValue.h"

namespace EmuTest {

namespace fsys = std::filesystem;

// Starts the program `args[0]` with the arguments that follow, its standard
// output and error in `outFile` (error in `errFile` when one is given), with
// the environment entries of `env` set and those of `defaults` set unless the
// environment has them already.
// The program is killed when the thread that started it ends (a test
// process that crashes, times out or is killed leaves no program running
// on its own), so start it from the thread that waits for it.
inline pid_t StartProgram(std::vector<std::string> args, const std::string& outFile,
                          const std::vector<std::string>& env, const std::vector<std::string>& defaults = {},
                          const std::string& errFile = std::string()) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Asked before the exec, which keeps it; a parent that ended before the
    // request was made is seen as a changed parent.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    FILE* file = fopen(outFile.c_str(), "w");
    FILE* errors = errFile.empty() ? file : fopen(errFile.c_str(), "w");
    if (file) dup2(fileno(file), 1);
    if (errors) dup2(fileno(errors), 2);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (const std::string& entry : env) putenv(strdup(entry.c_str()));
    for (const std::string& entry : defaults) {
      const size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 0);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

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
  std::string Output() const { return ReadFile(folder_.Sub("stdout")); }
  // Standard error of a start with `errorsApart`.
  std::string Errors() const { return ReadFile(folder_.Sub("stderr")); }

  // Starts the program with `args`; its standard output goes to a file,
  // and so does its standard error: the same one, or with `errorsApart`
  // one of its own.
  pid_t Start(std::vector<std::string> args, bool errorsApart = false) {
    args.insert(args.begin(), Program());
    // The window opens offscreen unless the caller chose a platform.
    return StartProgram(args, folder_.Sub("stdout"),
                        {"TMPDIR=" + Tmp(), "XDG_CONFIG_HOME=" + folder_.Sub("config")}, {"QT_QPA_PLATFORM=offscreen"},
                        errorsApart ? folder_.Sub("stderr") : std::string());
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

  // How often `part` stands in the debug log.
  size_t CountInLog(const std::string& part) const {
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + part.size())) ++count;
    return count;
  }
  // Waits until `part` stands at least `count` times in the debug log.
  bool WaitForLog(const std::string& part, size_t count = 1,
                  std::chrono::seconds deadline = std::chrono::seconds(20)) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      if (CountInLog(part) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The text of every log segment the program wrote.
  std::string Log() const {
    std::string text;
    const std::string logs = folder_.Sub("tmp/devemu.logs");
    if (!fsys::exists(logs)) return text;
    for (const auto& entry : fsys::directory_iterator(logs)) text += ReadFile(entry.path().string());
    return text;
  }

 private:
  TempFolder folder_;
};

// Rewrites the stored record in `path` through `change` (the program is
// not running), or writes it changed to `to` (an edit folder's file, which
// the running program imports).
template <class T>
void ChangeStored(const std::string& path, const std::wstring& key, const std::function<void(T&)>& change,
                  const std::string& to = std::string()) {
  auto value = Storage::CastValue<T>(Storage::ReadValueFromText(ReadFile(path)));
  ASSERT_TRUE(value) << path;
  change(value->Record());
  WriteFile(to.empty() ? path : to, Storage::WriteValueToText(*value, &key));
}

inline bool WaitForFile(const std::string& path, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (fsys::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace EmuTest
