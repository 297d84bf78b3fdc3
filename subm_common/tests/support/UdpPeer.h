/*
 * Gives a network test both ends of a loopback exchange: a raw socket driven directly from the
 * test, and a receiver whose callbacks store what arrives. The callbacks append under one mutex
 * and signal one condition variable. The test blocks in a wait method, then reads a copied
 * snapshot, so callbacks may run on another thread meanwhile.
 */
#pragma once
// Small UDP helpers for the network tests on 127.0.0.1.
//
// UdpPeer: a plain blocking UDP socket bound to an ephemeral port, the far
// end a test sends to or reads from. UdpRecorder: an IUdpReceiver that keeps
// every datagram, error and close it is given and lets a test wait for them.
// Header-only; a test includes it by path ("../support/UdpPeer.h").

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sockets/IUdpSock.h"
#include "sockets/SockAddr.h"

namespace TestSupport {

class UdpPeer {
 public:
  UdpPeer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    // The port was left 0 for bind, so the kernel chose a free one; getsockname wrote it into `a`
    // in network byte order.
    port_ = ntohs(a.sin_port);
  }
  ~UdpPeer() { Close(); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  // Resetting to -1 lets the destructor run after an early Close without closing a descriptor
  // number that has been reused since. Afterwards SendTo returns false, and Receive waits out its
  // timeout because poll ignores negative descriptors.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }
  uint16_t Port() const { return port_; }
  Network::SockAddr Address() const { return Network::SockAddr(L"127.0.0.1", port_); }

  bool SendTo(const Network::SockAddr& to, const std::string& bytes) {
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, to.Raw(), Network::SockAddr::RawSize()) ==
           static_cast<ssize_t>(bytes.size());
  }

  // The next datagram, or nothing within `timeout`. `from` gets its source.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                     Network::SockAddr* from = nullptr) {
    // The socket blocks, so poll bounds the wait; the default 10 s is passed as 10000 ms.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    // Larger than any UDP payload over IPv4 (65507 bytes), so nothing is cut off.
    char buffer[65536];
    Network::SockAddr source;
    socklen_t length = Network::SockAddr::RawSize();
    const ssize_t n = ::recvfrom(fd_, buffer, sizeof(buffer), 0, source.Raw(), &length);
    // Zero is a valid length: an empty datagram returns an empty string, not nullopt.
    if (n < 0) return std::nullopt;
    if (from != nullptr) *from = source;
    return std::string(buffer, static_cast<size_t>(n));
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

class UdpRecorder : public Network::IUdpReceiver {
 public:
  struct Datagram {
    std::string bytes;
    Network::SockAddr from;
  };

  void OnDataReceived(Network::IUdpSock&, std::unique_ptr<Network::Packet> packet,
                      const Network::SockAddr& from) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies the bytes because the packet is destroyed with the parameter.
    datagrams_.push_back({std::string(reinterpret_cast<const char*>(packet->Data()), packet->Size()), from});
    changed_.notify_all();
  }
  void OnError(Network::IUdpSock&, ErrInfo error) override {
    error.SetChecked();
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(error.GetText());
    changed_.notify_all();
  }
  void OnClose(Network::IUdpSock&, ErrInfo reason) override {
    reason.SetChecked();
    std::lock_guard<std::mutex> lock(mutex_);
    ++closes_;
    changed_.notify_all();
  }

  // `count` is the total since construction: after two datagrams, waiting for one more takes 3.
  // Earlier arrivals satisfy it at once; false means timeout.
  bool WaitForDatagrams(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return datagrams_.size() >= count; });
  }
  bool WaitForErrors(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return errors_.size() >= count; });
  }
  std::vector<Datagram> Datagrams() {
    std::lock_guard<std::mutex> lock(mutex_);
    return datagrams_;
  }
  std::vector<std::wstring> Errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  int Closes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closes_;
  }

 private:
  std::mutex mutex_;
  // Shared by both kinds of wait, hence notify_all: notify_one might wake only a waiter whose
  // condition is still unmet.
  std::condition_variable changed_;
  std::vector<Datagram> datagrams_;
  std::vector<std::wstring> errors_;
  int closes_ = 0;
};

}  // namespace TestSupport
