#pragma once
// A throwaway PostgreSQL cluster of one test's own, started and stopped by
// pg_cluster.sh (the script behind CTest's shared cluster), for a test that
// must do to its server what would disturb the other tests: stopping the
// postmaster with SIGSTOP, for one. The connection is in StateDir()/conninfo,
// as EventStoreDatabase reads it.
//
// Freeze() stops the postmaster (SIGSTOP) until Thaw() or the object's end:
// the server's existing connections go on, new ones hang in their start-up.
// FreezeAll() stops its server processes too, so that running queries hang
// as well.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace DbServiceTest {

class PgCluster {
 public:
  // The cluster's state goes into `stateDir` (made by the script).
  explicit PgCluster(std::string stateDir) : stateDir_(std::move(stateDir)) {
    started_ = std::system(Command("start").c_str()) == 0;
  }
  ~PgCluster() {
    Thaw();
    if (started_) (void)std::system(Command("stop").c_str());
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  bool Started() const { return started_; }
  const std::string& StateDir() const { return stateDir_; }

  // The postmaster's process id, from the first line of postmaster.pid.
  pid_t PostmasterPid() const {
    std::ifstream datadir(stateDir_ + "/datadir");
    std::string data;
    std::getline(datadir, data);
    std::ifstream pidFile(data + "/db/postmaster.pid");
    pid_t pid = 0;
    pidFile >> pid;
    return pid;
  }

  bool Freeze() {
    const pid_t pid = PostmasterPid();
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) return false;
    frozen_.push_back(pid);
    return true;
  }
  // The postmaster first, so that it starts no further process meanwhile.
  bool FreezeAll() {
    const pid_t postmaster = PostmasterPid();
    if (!Freeze()) return false;
    for (const pid_t child : Children(postmaster)) {
      if (::kill(child, SIGSTOP) == 0) frozen_.push_back(child);
    }
    return frozen_.size() > 1;
  }
  void Thaw() {
    for (const pid_t pid : frozen_) ::kill(pid, SIGCONT);
    frozen_.clear();
  }

 private:
  std::string Command(const char* verb) const {
    return std::string("bash ") + DBSVC_PG_CLUSTER_SCRIPT + " " + verb + " '" + stateDir_ + "' >/dev/null";
  }

  // The processes whose parent is `parent`, from /proc.
  static std::vector<pid_t> Children(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string text;
      std::getline(stat, text);
      // "pid (name) state ppid ...": the name may hold blanks and parentheses.
      const size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      pid_t ppid = 0;
      if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
        children.push_back(static_cast<pid_t>(std::stoi(name)));
      }
    }
    return children;
  }

  std::string stateDir_;
  bool started_ = false;
  std::vector<pid_t> frozen_;
};

// Thaws a cluster when it goes: declared after the objects that talk to the
// cluster (a database's destructor connects to it), it thaws the cluster
// before they go, also when a test ends early.
class ThawGuard {
 public:
  explicit ThawGuard(PgCluster& cluster) : cluster_(cluster) {}
  ~ThawGuard() { cluster_.Thaw(); }
  ThawGuard(const ThawGuard&) = delete;
  ThawGuard& operator=(const ThawGuard&) = delete;

 private:
  PgCluster& cluster_;
};

}  // namespace DbServiceTest
