#pragma once
// The socket service's interfaces.
//
// Network::INetManager is what a component holds: every component that talks
// over the network creates its own service with INetManager::Create, keeps it
// in a std::shared_ptr and creates its sockets through it.
// Network::INetManagerImpl is what sockets see of their service (Network::
// BaseSock and the socket classes call it); Network::ITLSTimerManager arms and
// clears a socket's TLS handshake time-out.
//
// Thread affinity: every operation may be called from any thread, except
// Stop and destruction, which join the service's threads and must not be
// called on them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Network {

class BaseSock;
class ITcpSock;
class ITcpListenSock;
class IUdpSock;
class INetManagerMulti;

// A callback to a socket's owner carried to the post-process thread.
class ICallbackJob {
 public:
  static constexpr uint32_t kKindUdpRecv = 1;
  static constexpr uint32_t kKindTcpRecv = 3;

  virtual ~ICallbackJob() = default;
  virtual void Run() = 0;

  uint32_t Kind = 0;
};

class INetManager {
 public:
  // With more than one worker a multi-worker service, else a single service.
  // The caller owns the result.
  static INetManager* Create(const wchar_t* name, bool start, uint32_t workers, bool postProcess);
  // The same, held by a shared pointer.
  static std::shared_ptr<INetManager> CreateShared(const wchar_t* name, bool start = true, uint32_t workers = 0,
                                                   bool postProcess = false) {
    return std::shared_ptr<INetManager>(Create(name, start, workers, postProcess));
  }

  virtual ~INetManager() = default;
  // True when the service runs afterwards; false when its events do not exist.
  virtual bool Start() = 0;
  // Stops and joins the threads; every socket is closed first.
  virtual int Stop() = 0;
  virtual bool IsRunning() = 0;
  virtual std::shared_ptr<IUdpSock> CreateUdpSock() = 0;
  virtual std::shared_ptr<ITcpSock> CreateTcpSock() = 0;
  virtual std::shared_ptr<ITcpSock> CreateTcpSecureSock() = 0;
  virtual std::shared_ptr<ITcpListenSock> CreateTcpListenSock() = 0;
  virtual bool IsLoggingEnabled() = 0;
  virtual uint64_t GetNumSockets() = 0;
  virtual uint64_t GetLoad() = 0;
};

class ITLSTimerManager {
 public:
  virtual bool SetTlsTimeout(BaseSock& sock, uint32_t timeoutMs) = 0;
  virtual bool ClearTlsTimeout(BaseSock& sock) = 0;

 protected:
  ~ITLSTimerManager() = default;
};

// Indices of the service's duration statistics.
enum NetDuration : uint32_t {
  kDurTotal = 0,
  kDurWait,
  kDurUdpRecv,
  kDurUdpRecvCallback,
  kDurUdpSendSleep,
  kDurUdpSendSync,
  kDurUdpSendAsync,
  kDurTcpRecv,
  kDurTcpRecvCallback,
  kDurTcpSend,
  kDurTlsHandshake,
  kDurCount
};

// Indices of the service's I/O counters.
enum NetCounter : uint32_t {
  kCntUdpRecvBytes = 0,
  kCntUdpSentSyncBytes,
  kCntUdpSentAsyncBytes,
  kCntUdpSendSyncDrops,
  kCntUdpSendAsyncDrops,
  kCntUdpSendSyncBlocks,
  kCntUdpSendAsyncBlocks,
  kCntTcpRecvBytes,
  kCntTcpSendBytes,
  kCntCount
};

class INetManagerImpl : public INetManager, public ITLSTimerManager {
 public:
  virtual const std::wstring& GetName() = 0;
  virtual bool GetSocketLogging() = 0;
  virtual void AddSocketToService(const std::shared_ptr<BaseSock>& sock) = 0;
  // Watches the socket's events and wakes the service; false when the
  // socket is closed or cannot be watched.
  virtual bool InstallSocketEventHandling(BaseSock& sock) = 0;
  virtual void UninstallSocketEventHandling(BaseSock& sock) = 0;
  virtual void NotifyConnectCompleted(BaseSock& sock) = 0;
  virtual void WakeForOutput(BaseSock& sock) = 0;
  virtual void OnSendWouldBlock(BaseSock& sock) = 0;
  virtual void SetMultiManager(INetManagerMulti* multi) = 0;
  virtual INetManagerMulti* GetMultiManager() = 0;
  virtual void Wake() = 0;
  // Start and end are high-resolution counter values; a start of 0 records
  // only the end point.
  virtual void AddDuration(uint32_t index, uint64_t start, uint64_t end) = 0;
  virtual void AddCounter(uint32_t index, uint64_t amount) = 0;
  virtual void PostCallbackJob(std::shared_ptr<ICallbackJob> job) = 0;
  virtual bool IsPostProcessing() = 0;
  virtual bool ClearTlsTimer(BaseSock& sock) = 0;
};

}  // namespace Network
