// A connection's socket as the replies' budget uses it from other threads
// than the connection's: never once the connection has closed it, never
// after its number has passed to another socket, and a close waits for a
// use under way (so the number cannot pass meanwhile); and what is hooked to
// the connection's end.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "db_service/core/ClientConnections.h"

namespace {

using namespace std::chrono_literals;
using Web::Restinio::ConnectionWork;

// A connected pair of sockets, closed at the end.
struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  int fds[2] = {-1, -1};
};

bool Uses(const ConnectionWork& work, int fd) {
  int seen = -1;
  const bool ran = work.WithSocket([&seen](int used) { seen = used; });
  return ran && seen == fd;
}

TEST(ConnectionWork, TheSocketIsUsedOnlyWhileItIsTheConnections) {
  SocketPair pair;
  ConnectionWork work(pair.fds[0]);
  EXPECT_TRUE(Uses(work, pair.fds[0]));

  // The number passes to another socket behind the connection's back.
  SocketPair other;
  ASSERT_EQ(::dup2(other.fds[0], pair.fds[0]), pair.fds[0]);
  EXPECT_FALSE(work.WithSocket([](int) { ADD_FAILURE() << "used another connection's socket"; }));

  SocketPair closing;
  ConnectionWork closed(closing.fds[0]);
  closed.Closing();
  EXPECT_FALSE(closed.WithSocket([](int) { ADD_FAILURE() << "used a closed connection's socket"; }));
}

TEST(ConnectionWork, AClosingWaitsForAUseUnderWay) {
  SocketPair pair;
  ConnectionWork work(pair.fds[0]);
  std::mutex mutex;
  std::condition_variable changed;
  bool using_ = false;
  bool release = false;
  std::thread user([&] {
    work.WithSocket([&](int) {
      std::unique_lock<std::mutex> lock(mutex);
      using_ = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return using_; }));
  }
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    work.Closing();
    closed = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(closed.load()) << "the close went on while the socket was in use";
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  user.join();
  closer.join();
  EXPECT_TRUE(closed.load());
}

// What a request's work hooks to its connection's end (its query's
// cancellation) runs once when the connection closes, at once when it has
// closed already, and not once the request has taken it back.
TEST(ConnectionWork, ClosingHooksRunOnceWhenTheConnectionCloses) {
  SocketPair pair;
  ConnectionWork work(pair.fds[0]);
  int kept = 0;
  int removed = 0;
  (void)work.AddClosingHook([&kept] { ++kept; });
  const uint64_t id = work.AddClosingHook([&removed] { ++removed; });
  work.RemoveClosingHook(id);
  EXPECT_EQ(kept, 0);
  work.Closing();
  // A socket that goes after close() closes again.
  work.Closing();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(removed, 0);
  int late = 0;
  (void)work.AddClosingHook([&late] { ++late; });
  EXPECT_EQ(late, 1);
}

}  // namespace
