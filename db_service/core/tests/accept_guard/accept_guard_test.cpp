// AcceptMonitor::Check over a real listening socket of 127.0.0.1 with a
// client waiting in its backlog: when it starts an accept again and when it
// must not (an accept that is merely slow, no client waiting).

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "db_service/core/AcceptGuard.h"

namespace {

using Web::Restinio::AcceptMonitor;

// The acceptor's side: counts the accepts the monitor starts again.
class RecordingAcceptor : public AcceptMonitor::AcceptorCallbacks {
 public:
  void call_accept_now(std::size_t index) noexcept override { restarted.push_back(index); }
  void schedule_next_accept_attempt(std::size_t) noexcept override {}

  std::vector<std::size_t> restarted;
};

// A listening socket of 127.0.0.1 and, on demand, a client waiting in its
// backlog (nobody accepts it).
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address_);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length), 0);
  }
  ~Listener() {
    if (client_ >= 0) ::close(client_);
    ::close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int Fd() const { return fd_; }
  void ClientWaits() {
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client_, reinterpret_cast<const sockaddr*>(&address_), sizeof(address_)), 0);
  }

 private:
  int fd_ = -1;
  int client_ = -1;
  sockaddr_in address_{};
};

// The descriptor table full while it lives: the open files limit a few
// above what is open, and the rest taken by copies of /dev/null.
class FullDescriptorTable {
 public:
  FullDescriptorTable() {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0) highest = fd;
    }
    const rlimit low{static_cast<rlim_t>(highest + 8), saved_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    while (true) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      taken_.push_back(fd);
    }
  }
  ~FullDescriptorTable() { Free(); }
  FullDescriptorTable(const FullDescriptorTable&) = delete;
  FullDescriptorTable& operator=(const FullDescriptorTable&) = delete;

  void Free() {
    for (int fd : taken_) ::close(fd);
    taken_.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

struct Guarded {
  Listener listener;
  RecordingAcceptor acceptor;
  AcceptMonitor monitor{nullptr, L"http://127.0.0.1:0", 100};

  Guarded() {
    monitor.OnBound(listener.Fd());
    monitor.OnAcceptNext(0);
    monitor.OnAcceptStarted(0, &acceptor);
  }
  void Check(int times) {
    for (int i = 0; i < times; ++i) monitor.Check();
  }
};

// An accept that has taken its client but whose completion has not run yet
// (an I/O thread held up on a loaded machine) looks like one that failed.
// Started a second time, two accepts would share the slot; so it is started
// again only after a long stall.
TEST(AcceptGuard, SlowAcceptIsNotStartedTwice) {
  Guarded guarded;
  guarded.listener.ClientWaits();
  guarded.Check(AcceptMonitor::kLongStalledChecks - 1);
  EXPECT_TRUE(guarded.acceptor.restarted.empty());
  guarded.Check(1);
  EXPECT_EQ(guarded.acceptor.restarted, std::vector<std::size_t>{0});
  // Counted from the start again.
  guarded.Check(AcceptMonitor::kLongStalledChecks - 1);
  EXPECT_EQ(guarded.acceptor.restarted.size(), 1u);
}

// With the descriptor table full the accept has failed: it is started again
// as soon as a descriptor is free, and not before.
TEST(AcceptGuard, AcceptThatRanOutOfDescriptorsStartsAgainOnceOneIsFree) {
  Guarded guarded;
  guarded.listener.ClientWaits();
  {
    FullDescriptorTable full;
    guarded.Check(AcceptMonitor::kStalledChecks + 3);
  }
  // Looked at once descriptors are free again: UBSan's type check of the
  // acceptor opens a pipe, and with none to open it reports a bad object.
  EXPECT_TRUE(guarded.acceptor.restarted.empty());
  guarded.Check(1);
  EXPECT_EQ(guarded.acceptor.restarted, std::vector<std::size_t>{0});
}

// An accept that takes its client in time, or waits with nobody to take, is
// left alone whatever the table.
TEST(AcceptGuard, AcceptsThatGoOnAreLeftAlone) {
  {
    Guarded guarded;
    guarded.listener.ClientWaits();
    for (int i = 0; i < AcceptMonitor::kLongStalledChecks * 2; ++i) {
      guarded.Check(1);
      // The accept took the client and the next one started.
      guarded.monitor.OnAcceptNext(0);
      guarded.monitor.OnAcceptStarted(0, &guarded.acceptor);
    }
    EXPECT_TRUE(guarded.acceptor.restarted.empty());
  }
  {
    Guarded guarded;
    FullDescriptorTable full;
    guarded.Check(AcceptMonitor::kLongStalledChecks * 2);
    full.Free();
    guarded.Check(AcceptMonitor::kLongStalledChecks * 2);
    EXPECT_TRUE(guarded.acceptor.restarted.empty());
  }
}

}  // namespace
