#pragma once
// Listening sockets on loopback that are no servers, for the server link's
// retry tests: a port that refuses, a listener that closes every
// connection at once (and notes when each came), and one that keeps every
// connection and trickles a frame that never ends, a byte at a time.
// Blocking sockets on one thread each; header-only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace EmuTest {

// A listening socket on `address` (an ephemeral port); -1 on failure.
inline int ListenOn(const char* address, uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &a.sin_addr);
  socklen_t len = sizeof(a);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

// A port on `address` that was free a moment ago and now refuses.
inline uint16_t RefusingPort(const char* address) {
  uint16_t port = 0;
  const int fd = ListenOn(address, port);
  if (fd >= 0) ::close(fd);
  return port;
}

// Accepts on its own thread and hands each connection to `serve`.
class LoopbackListener {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LoopbackListener(const char* address) { fd_ = ListenOn(address, port_); }
  virtual ~LoopbackListener() { Stop(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t Port() const { return port_; }
  std::vector<Clock::time_point> Accepts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepts_;
  }
  bool WaitAccepts(size_t count, std::chrono::seconds deadline) {
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
      if (Accepts().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 protected:
  void Run() {
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, Tick()) == 1) {
          const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (peer >= 0) {
            {
              std::lock_guard<std::mutex> lock(mutex_);
              accepts_.push_back(Clock::now());
            }
            Serve(peer);
          }
        }
        OnTick();
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  virtual int Tick() const { return 50; }
  virtual void Serve(int peer) = 0;
  virtual void OnTick() {}

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Clock::time_point> accepts_;
};

// Closes every connection as soon as it is accepted.
class ClosingListener : public LoopbackListener {
 public:
  explicit ClosingListener(const char* address) : LoopbackListener(address) { Run(); }
  ~ClosingListener() override { Stop(); }

 protected:
  void Serve(int peer) override { ::close(peer); }
};

// Keeps every connection and writes to each, every 300 ms, one more byte of
// a JSON text that never ends: the connection never falls silent and no
// message ever arrives.
class TricklingServer : public LoopbackListener {
 public:
  explicit TricklingServer(const char* address) : LoopbackListener(address) { Run(); }
  ~TricklingServer() override {
    Stop();
    for (int peer : peers_) ::close(peer);
  }

 protected:
  int Tick() const override { return 300; }
  void Serve(int peer) override {
    ::send(peer, "{", 1, MSG_NOSIGNAL);
    peers_.push_back(peer);
  }
  void OnTick() override {
    for (int peer : peers_) ::send(peer, " ", 1, MSG_NOSIGNAL);
  }

 private:
  std::vector<int> peers_;  // the listener's thread only
};

}  // namespace EmuTest
