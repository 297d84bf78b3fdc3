#pragma once
// A throwaway PgBouncer of one test's own in front of a PostgreSQL cluster,
// started and stopped by pg_bouncer.sh: the connection pooler users put
// between the service and its database. Installed() is false when the
// system has no PgBouncer (the test then skips, saying so).

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace DbServiceTest {

class PgBouncer {
 public:
  // In front of `host`:`port`, in pool mode `mode`; its state goes into
  // `stateDir` (made by the script).
  PgBouncer(std::string stateDir, const std::string& host, const std::string& port, const std::string& mode)
      : stateDir_(std::move(stateDir)) {
    const int status = std::system((Command("start") + " '" + host + "' '" + port + "' '" + mode + "'").c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    installed_ = code != 3;
    started_ = code == 0;
    std::ifstream conninfo(stateDir_ + "/conninfo");
    conninfo >> host_ >> port_;
  }
  ~PgBouncer() {
    if (started_) (void)std::system(Command("stop").c_str());
  }
  PgBouncer(const PgBouncer&) = delete;
  PgBouncer& operator=(const PgBouncer&) = delete;

  bool Installed() const { return installed_; }
  bool Started() const { return started_; }
  const std::string& Host() const { return host_; }
  uint16_t Port() const { return port_.empty() ? 0 : static_cast<uint16_t>(std::stoi(port_)); }

 private:
  std::string Command(const char* verb) const {
    return std::string("bash ") + DBSVC_PG_BOUNCER_SCRIPT + " " + verb + " '" + stateDir_ + "'";
  }

  std::string stateDir_;
  bool installed_ = false;
  bool started_ = false;
  std::string host_;
  std::string port_;
};

}  // namespace DbServiceTest
