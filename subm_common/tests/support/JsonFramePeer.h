#pragma once
// A small peer of our own that speaks the JSON frames on TCP: it listens on
// 127.0.0.1 (an ephemeral port), accepts one connection at a time (again after each ends), reads text frames
// (JSON text, a zero byte, "att" attachment bytes) and binary frames (0xFF,
// a free byte, a little-endian 16-bit length, the payload), and keeps them
// for the test. It can answer requests ("req": 1) by itself and send any
// bytes. Blocking sockets on a reader thread; header-only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/TextConv.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace TestSupport {

class JsonFramePeer {
 public:
  struct Frame {
    bool binary = false;
    std::string text;              // text frames
    std::vector<uint8_t> bytes;    // attachment or binary payload
    JSON::Value json;
  };
  // Answers a request frame; return the reply text (without the zero byte),
  // or empty for no reply.
  using Responder = std::function<std::string(const Frame&)>;

  JsonFramePeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener_, 8);
    socklen_t len = sizeof(a);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~JsonFramePeer() {
    stop_ = true;
    CloseConnection();
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }

  uint16_t Port() const { return port_; }
  void SetResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
  }

  // Waits until `count` connections have been accepted in all.
  bool WaitAccepted(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
  }
  bool WaitConnected(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return fd_ >= 0; });
  }
  bool WaitFrames(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
  }
  bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return peerClosed_; });
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

  void SendRaw(const void* data, size_t size) {
    const int fd = Fd();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0 && fd >= 0) {
      const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
      if (n <= 0) return;
      p += n;
      size -= static_cast<size_t>(n);
    }
  }
  void SendText(const std::string& json, const std::vector<uint8_t>& attachment = {}) {
    std::string frame = json;
    frame.push_back('\0');
    frame.append(attachment.begin(), attachment.end());
    SendRaw(frame.data(), frame.size());
  }
  void SendBinary(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame = {0xFF, 0x00, static_cast<uint8_t>(payload.size() & 0xFF),
                                  static_cast<uint8_t>(payload.size() >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    SendRaw(frame.data(), frame.size());
  }
  // Ends the connection in an orderly way (the peer sees a read of 0).
  void Shutdown() {
    const int fd = Fd();
    if (fd >= 0) ::shutdown(fd, SHUT_WR);
  }
  void CloseConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  int Fd() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_;
  }

  // Accepts one connection at a time, again after each one ends.
  void Run() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      while (!stop_ && ::poll(&p, 1, 50) <= 0) {
      }
      if (stop_) return;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        fd_ = fd;
        peerClosed_ = false;
        ++accepted_;
        changed_.notify_all();
      }
      std::vector<uint8_t> buffer;
      uint8_t chunk[16384];
      for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) break;
        buffer.insert(buffer.end(), chunk, chunk + n);
        while (TakeFrame(buffer)) {
        }
      }
      std::lock_guard<std::mutex> lock(mutex_);
      peerClosed_ = true;
      ::close(fd_);
      fd_ = -1;
      changed_.notify_all();
    }
  }

  // Cuts one complete frame off the front of `buffer`.
  bool TakeFrame(std::vector<uint8_t>& buffer) {
    if (buffer.empty()) return false;
    Frame frame;
    size_t used = 0;
    if (buffer[0] == 0xFF) {
      if (buffer.size() < 4) return false;
      const size_t len = buffer[2] | (buffer[3] << 8);
      if (buffer.size() < 4 + len) return false;
      frame.binary = true;
      frame.bytes.assign(buffer.begin() + 4, buffer.begin() + 4 + static_cast<long>(len));
      used = 4 + len;
    } else {
      auto zero = std::find(buffer.begin(), buffer.end(), 0);
      if (zero == buffer.end()) return false;
      frame.text.assign(buffer.begin(), zero);
      JSON::ParseUtf8(frame.text, frame.json);
      const size_t att = static_cast<size_t>(frame.json.IsObject() ? frame.json.GetInt64Or(L"att", 0) : 0);
      const size_t textEnd = static_cast<size_t>(zero - buffer.begin()) + 1;
      if (buffer.size() < textEnd + att) return false;
      frame.bytes.assign(buffer.begin() + static_cast<long>(textEnd), buffer.begin() + static_cast<long>(textEnd + att));
      used = textEnd + att;
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(used));
    Responder responder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frames_.push_back(frame);
      responder = responder_;
      changed_.notify_all();
    }
    if (responder && !frame.binary && frame.json.IsObject() && frame.json.GetInt64Or(L"req", 0) == 1) {
      const std::string reply = responder(frame);
      if (!reply.empty()) SendText(reply);
    }
    return true;
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int fd_ = -1;
  bool peerClosed_ = false;
  int accepted_ = 0;
  std::vector<Frame> frames_;
  Responder responder_;
};

}  // namespace TestSupport
