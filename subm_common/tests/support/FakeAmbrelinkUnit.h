#pragma once
// A stand-in for an Ambrelink unit's discovery side, for tests on loopback
// addresses: a UDP socket bound to a given address and port that answers
// every "dev_find" it receives with "dev_info" datagrams in the protocol's
// byte form (JSON text and a zero byte), after a delay and as many times as
// asked (each answer a new message id). Everything else (the host's acks)
// is read and ignored. Header-only; a test includes it by path
// ("../support/FakeAmbrelinkUnit.h").
//
// Thread affinity: the unit answers on a thread of its own, started by the
// constructor and joined by the destructor; the counters are atomics.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "json/transport/JsonMsgAsioDriver.h"
#include "sockets/Packet.h"
#include "sockets/SockAddr.h"

namespace TestSupport {

class FakeAmbrelinkUnit {
 public:
  struct Answer {
    std::wstring unitId = L"unit";
    std::wstring unitType = L"KV260";
    uint32_t rtpPort = 5004;
    uint32_t inputs = 2;
    uint32_t outputs = 1;
    std::chrono::milliseconds delay{0};
    int copies = 1;
  };

  FakeAmbrelinkUnit(const wchar_t* host, uint16_t port, Answer answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    Network::SockAddr address(host, port);
    bound_ = fd_ >= 0 && ::bind(fd_, address.Raw(), Network::SockAddr::RawSize()) == 0;
    if (bound_) thread_ = std::thread([this] { Run(); });
  }
  ~FakeAmbrelinkUnit() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  FakeAmbrelinkUnit(const FakeAmbrelinkUnit&) = delete;
  FakeAmbrelinkUnit& operator=(const FakeAmbrelinkUnit&) = delete;

  bool Bound() const { return bound_; }
  int Finds() const { return finds_.load(); }
  // Where the last "dev_find" came from.
  Network::SockAddr FindSource() const {
    Network::SockAddr copy;
    const uint64_t packed = lastSource_.load();
    std::memcpy(copy.Raw(), &packed, sizeof(packed));
    reinterpret_cast<sockaddr_in*>(copy.Raw())->sin_family = AF_INET;
    return copy;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      char buffer[2048];
      Network::SockAddr from;
      socklen_t length = Network::SockAddr::RawSize();
      const ssize_t n = ::recvfrom(fd_, buffer, sizeof(buffer), 0, from.Raw(), &length);
      if (n <= 0) continue;
      if (std::string(buffer, size_t(n)).find("\"dev_find\"") == std::string::npos) continue;
      ++finds_;
      uint64_t packed = 0;
      std::memcpy(&packed, from.Raw(), sizeof(packed));
      lastSource_ = packed;
      const auto due = std::chrono::steady_clock::now() + answer_.delay;
      while (!stop_ && std::chrono::steady_clock::now() < due) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (int i = 0; i < answer_.copies && !stop_; ++i) SendAnswer(from);
    }
  }

  void SendAnswer(const Network::SockAddr& to) {
    Network::JsonMsgDevInfo info;
    info.unitId = answer_.unitId;
    info.unitType = answer_.unitType;
    info.rtpPort = answer_.rtpPort;
    info.inputs = answer_.inputs;
    info.outputs = answer_.outputs;
    Network::Packet packet;
    ErrInfo packed = info.ToPacket(packet, false, 0);
    if (!packed.IsOk()) return;
    ::sendto(fd_, packet.Data(), packet.Size(), 0, to.Raw(), Network::SockAddr::RawSize());
  }

  Answer answer_;
  int fd_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> finds_{0};
  std::atomic<uint64_t> lastSource_{0};
  std::thread thread_;
};

}  // namespace TestSupport
