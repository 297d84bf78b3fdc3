#pragma once
// Network::BaseSock: the part every socket class (TCP, TLS, listening, UDP)
// has in common and through which its socket service drives it: the handle,
// the socket's recursive named lock, the service, the registry index and
// identifier, the log identity, and the operations the service calls.
//
// Life cycle: a socket is created only by its service (or, accepted, by a
// listening socket), always owned by std::shared_ptr and registered with the
// service at once. Opening it is the socket class's work; once the handle
// exists the class calls InstallSocketEventHandling. From then on the service
// thread hands it its events in every pass. Closing removes it from the
// service for good; a closed socket is never served again. Each socket class
// closes itself in its own destructor.
//
// Events: the service turns the platform's readiness into the program's own
// event bits (kEvRead, ...), each reported once per occurrence: read again
// only after new data, write after a connect and after a send would have
// blocked, connect and close once. A socket that leaves readiness
// unconsumed asks for its event again with RepostEvents.
//
// Thread affinity: the service thread calls HandleSocketEvents,
// HasPendingOutput and OnTlsTimeout; owners call open, send and close on
// their own threads. The lock (recursive, "<class>::_SockMutex") guards the
// handle and the connect-check flag; it is taken before the service's
// registry lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ErrInfo.h"
#include "sockets/NamedMutex.h"

class IDebugLog;
namespace cmn {
class UsageCounterManager;
}

namespace Network {

class INetManagerImpl;

// The program's own event bits.
enum SockEvent : uint32_t {
  kEvIdle = 0x1,
  kEvRead = 0x2,
  kEvWrite = 0x4,
  kEvOob = 0x8,
  kEvClose = 0x10,
  kEvAccept = 0x20,
  kEvConnect = 0x40,
  kEvSockErr = 0x8000,
};

// Socket kinds (GetKind).
enum SockKind : uint32_t {
  kSockKindNone = 0,
  kSockKindUdp = 1,
  kSockKindTcp = 3,
  kSockKindTls = 4,
  kSockKindListen = 5,
};

// "IDLE FD_ACCEPT FD_READ " ...: the texts of the set bits in log order.
std::wstring SockEventsToString(uint32_t events);

class BaseSock : public std::enable_shared_from_this<BaseSock> {
 public:
  BaseSock(INetManagerImpl& service, const std::wstring& className);
  virtual ~BaseSock();
  BaseSock(const BaseSock&) = delete;
  BaseSock& operator=(const BaseSock&) = delete;

  // Raises std::bad_weak_ptr when no shared owner exists.
  virtual std::shared_ptr<BaseSock> GetSharedSelf() { return shared_from_this(); }
  virtual void Close() = 0;
  virtual uint32_t GetKind() { return kSockKindNone; }
  virtual uint32_t GetEventMask() { return 0; }
  virtual bool HandleSocketEvents(uint32_t events) = 0;
  // A connect that failed (`systemError`, a WSA-style code): handled as the
  // close event unless the socket class keeps the reason.
  virtual bool HandleConnectFailure(int systemError) {
    (void)systemError;
    return HandleSocketEvents(kEvClose);
  }
  // Asked on every pass; true makes the service add kEvIdle.
  virtual bool HasPendingOutput(uint32_t events, uint32_t rawEvents) {
    (void)events;
    (void)rawEvents;
    return false;
  }
  virtual bool IsConnecting() { return false; }
  virtual uint32_t GetLoadWeight() = 0;
  virtual void OnTlsTimeout() {}
  virtual void NotifyError(ErrInfo& error) = 0;
  virtual void NotifyClose(ErrInfo& error) = 0;

  int64_t GetHandle() const { return handle_.load(std::memory_order_acquire); }
  bool IsOpen() const { return GetHandle() != -1; }
  // Closes the handle after leaving the service; true when it was open.
  bool CloseSocket();
  // Level 2, when socket logging is on.
  void Log(const wchar_t* text);
  void LogEvents(const wchar_t* prefix, uint32_t events);
  void NotifyErrorLocked(ErrInfo& error);
  void NotifyCloseLocked(ErrInfo& error);

  // Asks the service to report `events` again in its next pass (and wakes
  // it): for a socket that did not consume all of its readiness.
  void RepostEvents(uint32_t events);

  // The eight-digit tag of log lines.
  uint32_t GetTag() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }
  uint32_t GetId() const { return id_; }
  INetManagerImpl* GetService() const { return service_; }
  const std::wstring& GetServiceName() const { return serviceName_; }
  NamedMutex& GetMutex() { return mutex_; }
  bool IsSocketLogging() const { return logging_; }

  // Written only by the service under its registry lock.
  std::atomic<int32_t> registryIndex_{-1};
  // Set by NotifyConnectCompleted; cleared when CONNECT is delivered.
  std::atomic<uint8_t> connectCheck_{0};
  // Raw readiness recorded by the service since the last enumeration.
  std::atomic<uint32_t> recordedEvents_{0};
  // Events the socket asked to have reported again.
  std::atomic<uint32_t> repostedEvents_{0};

 protected:
  // For socket classes: the handle they opened or accepted.
  void SetHandle(int64_t handle) { handle_.store(handle, std::memory_order_release); }
  template <typename T>
  std::shared_ptr<T> SharedAs() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

  NamedMutex mutex_;
  std::shared_ptr<IDebugLog> log_;
  INetManagerImpl* service_;
  std::wstring serviceName_;
  std::atomic<int64_t> handle_{-1};
  bool logging_;
  uint32_t id_;
  // Steady-clock stamps of the TCP socket (open, connect).
  uint64_t timeStamp1_ = 0;
  uint64_t timeStamp2_ = 0;
  // Held for the socket's lifetime: it counts the live sockets.
  std::shared_ptr<cmn::UsageCounterManager> usage_;
};

}  // namespace Network
