#pragma once
// Runs the built dbsvc program as a child process in a folder of its own,
// for the tests of the program as a whole. The program file is linked (or
// copied) into a fresh temporary folder, because the service keeps its
// storage and its debug-log settings beside the program file. Standard
// output and error go to files in that folder; the debug log is written
// there too (the settings file is made before the start).
//
// Header-only; a test includes it by path ("../support/ServiceProcess.h")
// and defines DBSVC_PROGRAM_PATH to the built program.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace DbServiceTest {

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Waits until `condition` holds or the deadline passes; true when it held.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A folder holding a copy of the program.
class ServiceFolder {
 public:
  ServiceFolder() {
    std::string pattern = testing::TempDir();
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += "dbsvc_test_XXXXXX";
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    std::error_code ec;
    std::filesystem::create_hard_link(DBSVC_PROGRAM_PATH, Program(), ec);
    if (ec) std::filesystem::copy_file(DBSVC_PROGRAM_PATH, Program(), ec);
    EXPECT_FALSE(ec) << "cannot place the program in " << path_ << ": " << ec.message();
  }
  ~ServiceFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ServiceFolder(const ServiceFolder&) = delete;
  ServiceFolder& operator=(const ServiceFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string Program() const { return path_ + "/dbsvc"; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string LogFolder() const { return path_ + "/dbsvc.logs"; }

  // The debug-log settings: files in this folder, the given level, and the
  // log streams switched on by name.
  void WriteLogSettings(int level, const std::vector<std::string>& streamsOn = {}) const {
    std::string states;
    for (const std::string& name : streamsOn) states += std::string(states.empty() ? "" : ",") + "{\"" + name + "\":true}";
    WriteWholeFile(File("dbsvc.log_settings.json"),
                   "{\"LogFolderPath\":\"" + path_ + "\",\"LoggingLevel\":" + std::to_string(level) +
                       ",\"EntriesPerMinute\":0,\"LogStates\":[" + states + "]}");
  }

  // Every debug-log file's text, joined.
  std::string ReadLogs() const {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), ec)) all += ReadWholeFile(entry.path());
    return all;
  }

  // The stored record file of a key storage key and type.
  std::string StoredRecordPath(const std::string& typeId, const std::string& key) const {
    return path_ + "/storage/" + typeId + "-" + key + ".json";
  }

 private:
  std::string path_;
};

// One run of the program in a ServiceFolder.
class ServiceProcess {
 public:
  // `extraEnvironment` ("NAME=value") is added to this process's
  // environment, replacing a variable of the same name. `launcher`, when
  // given, is a command that runs the program in its own process (as
  // "prlimit --nofile=128:128 --" does), so Pid() is the program's.
  ServiceProcess(const ServiceFolder& folder, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnvironment = {},
                 const std::vector<std::string>& launcher = {})
      : folder_(folder) {
    std::vector<std::string> argStrings = launcher;
    argStrings.push_back(folder.Program());
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    const auto replaced = [&](const std::string& entry) {
      for (const std::string& extra : extraEnvironment) {
        if (entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) return true;
      }
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
      if (!replaced(*e)) envStrings.emplace_back(*e);
    }
    envStrings.insert(envStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, StdoutPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, StderrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "posix_spawn failed: " << rc;
      pid_ = -1;
    }
  }
  ~ServiceProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // The exit code once the program ended within the deadline; -1 when it
  // did not (or ended by a signal, then -100 - signal).
  int WaitExit(std::chrono::milliseconds deadline) {
    if (pid_ <= 0) return -1;
    if (exited_) return exitCode_;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
        return exitCode_;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool Running() {
    if (pid_ <= 0 || exited_) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done != pid_) return true;
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
    return false;
  }

  std::string Stdout() const { return ReadWholeFile(StdoutPath()); }
  std::string Stderr() const { return ReadWholeFile(StderrPath()); }

 private:
  std::string StdoutPath() const { return folder_.File("stdout.txt"); }
  std::string StderrPath() const { return folder_.File("stderr.txt"); }

  const ServiceFolder& folder_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
};

}  // namespace DbServiceTest
