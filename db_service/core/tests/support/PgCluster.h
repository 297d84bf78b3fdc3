#pragma once
// A throwaway PostgreSQL cluster of one test's own, started and stopped by
// pg_cluster.sh (the script behind CTest's shared cluster), for a test that
// must do to its server what would disturb the other tests: stopping the
// postmaster with SIGSTOP, for one. The connection is in StateDir()/conninfo,
// as EventStoreDatabase reads it.
//
// Freeze() stops the postmaster (SIGSTOP) until Thaw() or the object's end:
// the server's existing connections go on, new ones hang in their start-up.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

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
    frozen_ = pid;
    return true;
  }
  void Thaw() {
    if (frozen_ > 0) ::kill(frozen_, SIGCONT);
    frozen_ = 0;
  }

 private:
  std::string Command(const char* verb) const {
    return std::string("bash ") + DBSVC_PG_CLUSTER_SCRIPT + " " + verb + " '" + stateDir_ + "' >/dev/null";
  }

  std::string stateDir_;
  bool started_ = false;
  pid_t frozen_ = 0;
};

}  // namespace DbServiceTest
