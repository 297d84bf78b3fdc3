/*
 * Lets a test wait for events that the socket service delivers on another thread. Make registers a
 * socket that has no handle yet; Adopt then gives it one, which the socket owns from there on, and
 * asks the service to start delivery. HandleSocketEvents stores what arrives under a mutex and
 * wakes the waiting test through a condition variable. The plain public settings are not locked,
 * so set them before Adopt. WaitUntil polls for conditions that have no such signal.
 */
#pragma once
// A bare socket class for the socket-service tests: it wraps a handle the
// test made (a TCP connection, a listener, a UDP socket), records the events
// the service hands it and, when asked, reads what arrives.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sockets/BaseSock.h"
#include "sockets/INetManager.h"
#include "sockets/NetManager.h"

namespace TestSupport {

class TestSocket : public Network::BaseSock {
 public:
  TestSocket(Network::INetManagerImpl& service, uint32_t kind, uint32_t mask)
      : BaseSock(service, L"TestSock"), kind_(kind), mask_(mask) {}
  ~TestSocket() override { CloseSocket(); }

  static std::shared_ptr<TestSocket> Make(Network::NetManager& service, uint32_t kind, uint32_t mask) {
    auto sock = std::make_shared<TestSocket>(service, kind, mask);
    service.RegisterNewSocket(sock, L"test socket");
    return sock;
  }

  bool Adopt(int fd) {
    // The handle has to be set first, because the service takes it from the socket when it
    // installs the event handling.
    SetHandle(fd);
    return GetService()->InstallSocketEventHandling(*this);
  }

  void Close() override { CloseSocket(); }
  uint32_t GetKind() override { return kind_; }
  uint32_t GetEventMask() override { return mask_; }
  bool IsConnecting() override { return connecting_.load(); }
  uint32_t GetLoadWeight() override { return weight_; }
  void OnTlsTimeout() override {
    std::lock_guard<std::mutex> lock(recMutex_);
    ++tlsTimeouts_;
    changed_.notify_all();
  }
  void NotifyError(ErrInfo& error) override { error.SetChecked(); }
  void NotifyClose(ErrInfo& error) override { error.SetChecked(); }
  bool HandleSocketEvents(uint32_t events) override {
    calls_.fetch_add(1);
    // Clearing the flag makes IsConnecting answer false, so a later connect check finds nothing
    // left to report.
    if (events & Network::kEvConnect) connecting_.store(false);
    if ((events & Network::kEvRead) && drain_) {
      char buffer[4096];
      // Reads until recv returns 0 at the end of the stream or -1 when nothing is left. This
      // relies on a non-blocking handle; a blocking one would hold up the service's thread here.
      while (::recv(static_cast<int>(GetHandle()), buffer, sizeof(buffer), 0) > 0) {
      }
    }
    // Calls without events are counted in calls_ but not recorded, so Events holds only non-zero
    // sets.
    if (events != 0) {
      std::lock_guard<std::mutex> lock(recMutex_);
      events_.push_back(events);
      changed_.notify_all();
    }
    return true;
  }

  // Waits until some recorded event set has all of `bits`.
  bool WaitForEvent(uint32_t bits, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(recMutex_);
    return changed_.wait_for(lock, timeout, [&] {
      // The search covers the whole record, so an event that came before the wait is found as
      // well. The bits must be together in one set; two calls with one bit each do not match.
      for (uint32_t e : events_) {
        if ((e & bits) == bits) return true;
      }
      return false;
    });
  }
  bool WaitForTlsTimeouts(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(recMutex_);
    return changed_.wait_for(lock, timeout, [&] { return tlsTimeouts_ >= count; });
  }
  std::vector<uint32_t> Events() {
    std::lock_guard<std::mutex> lock(recMutex_);
    return events_;
  }
  int TlsTimeouts() {
    std::lock_guard<std::mutex> lock(recMutex_);
    return tlsTimeouts_;
  }
  uint64_t Calls() const { return calls_.load(); }

  std::atomic<bool> connecting_{false};
  bool drain_ = false;
  // What this socket adds to the service's load; 86 sockets with the default give 86000.
  uint32_t weight_ = 1000;

 private:
  uint32_t kind_;
  uint32_t mask_;
  std::atomic<uint64_t> calls_{0};
  std::mutex recMutex_;
  std::condition_variable changed_;
  std::vector<uint32_t> events_;
  int tlsTimeouts_ = 0;
};

// Waits until `condition` holds, generously.
template <typename F>
bool WaitUntil(F condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // The steady clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace TestSupport
