#pragma once
// Bare UDP on 127.0.0.1 for the RTP benchmarks.
//
// BareUdpLoop is the reference road of the RTP benchmarks: datagrams from one bare socket to
// another on 127.0.0.1, drained by a reader thread of their own. Send waits
// while `inFlight` datagrams are unread, so a figure is the per-datagram cost
// rather than the socket buffer's depth.
//
// Thread affinity: Send and WaitUntilRead on the benchmark's thread; the
// reader thread only counts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench {

// A socket on 127.0.0.1 that nobody reads: datagrams beyond its buffer are
// dropped by the kernel, which costs every path sending to it the same.
struct LoopbackSink {
  LoopbackSink() {
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  }
  ~LoopbackSink() { ::close(fd); }
  LoopbackSink(const LoopbackSink&) = delete;
  LoopbackSink& operator=(const LoopbackSink&) = delete;
  uint16_t Port() const { return ntohs(addr.sin_port); }

  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
};

class BareUdpLoop {
 public:
  explicit BareUdpLoop(size_t datagramBytes) : datagram_(datagramBytes) {
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(rx_, reinterpret_cast<sockaddr*>(&address_), sizeof(address_));
    socklen_t length = sizeof(address_);
    ::getsockname(rx_, reinterpret_cast<sockaddr*>(&address_), &length);
    reader_ = std::thread([this] { Read(); });
  }
  ~BareUdpLoop() {
    stop_ = true;
    reader_.join();
    ::close(rx_);
    ::close(tx_);
  }
  BareUdpLoop(const BareUdpLoop&) = delete;
  BareUdpLoop& operator=(const BareUdpLoop&) = delete;

  void Send(int64_t inFlight) {
    while (sent_ - received_.load(std::memory_order_acquire) >= inFlight) {
    }
    ::sendto(tx_, datagram_.data(), datagram_.size(), 0, reinterpret_cast<sockaddr*>(&address_), sizeof(address_));
    ++sent_;
  }
  void WaitUntilRead() const {
    while (received_.load(std::memory_order_acquire) < sent_) {
    }
  }

 private:
  void Read() {
    std::vector<uint8_t> buffer(1472);
    pollfd p{rx_, POLLIN, 0};
    while (!stop_.load()) {
      if (::poll(&p, 1, 100) != 1) continue;
      sockaddr_in from{};
      socklen_t fromLength = sizeof(from);
      if (::recvfrom(rx_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength) > 0)
        received_.fetch_add(1, std::memory_order_release);
    }
  }

  const int rx_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int tx_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address_{};
  std::vector<uint8_t> datagram_;
  int64_t sent_ = 0;
  std::atomic<int64_t> received_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace bench
