#pragma once
// Network::NetManager: the socket service of one component. It owns the
// sockets the component opens, runs one service thread that waits for their
// events and calls their handlers, optionally a post-process thread on which
// the sockets' callbacks to their owners run, keeps the TLS handshake
// time-outs of its sockets and collects I/O statistics ("STATISTICS: " lines
// once a minute).
//
// Life cycle: created through INetManager::Create (started at once in this
// program) → running → Stop or destruction, which closes every socket before
// the service thread ends. Start runs a stopped service again with an empty
// registry.
//
// The service thread waits on its wake event and the process-wide TLS timer
// event for at most 3000 ms, then hands every registered socket its events
// (also none) in one pass; a wait ended only by the TLS timer event runs the
// due time-outs without polling the sockets.
//
// Thread affinity: the service thread runs every socket handler, the TLS
// time-out actions and the statistics; the post-process thread runs callback
// jobs; any other thread creates, opens, sends on and closes sockets and
// starts or stops the service. Stop and destruction must not run on the
// service's own threads. Locks: a socket's lock before the registry lock
// ("NetManager::ServicedSocketsMutex"); the statistics mutex before the
// registry lock; the service thread never takes a socket lock while it holds
// the registry lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diag/StatisticsDuration.h"
#include "diag/StatisticsPeriod.h"
#include "sockets/BaseSock.h"
#include "sockets/INetManager.h"
#include "sockets/NamedMutex.h"
#include "sockets/SocketWatcher.h"
#include "sockets/TlsTimerManagerImpl.h"

class IDebugLog;

namespace Network {

class NetManager : public INetManagerImpl {
 public:
  static constexpr uint32_t kMaxWaitMs = 3000;
  static constexpr size_t kRingSlots = 8193;

  NetManager(const wchar_t* name, bool start, bool postProcess);
  ~NetManager() override;

  bool Start() override;
  int Stop() override;
  bool IsRunning() override { return running_.load(std::memory_order_acquire); }
  std::shared_ptr<IUdpSock> CreateUdpSock() override;
  std::shared_ptr<ITcpSock> CreateTcpSock() override;
  std::shared_ptr<ITcpSock> CreateTcpSecureSock() override;
  std::shared_ptr<ITcpListenSock> CreateTcpListenSock() override;
  bool IsLoggingEnabled() override { return logging_; }
  uint64_t GetNumSockets() override;
  uint64_t GetLoad() override { return load_.load(std::memory_order_relaxed); }

  bool SetTlsTimeout(BaseSock& sock, uint32_t timeoutMs) override;
  bool ClearTlsTimeout(BaseSock& sock) override;

  const std::wstring& GetName() override { return name_; }
  bool GetSocketLogging() override { return logging_; }
  void AddSocketToService(const std::shared_ptr<BaseSock>& sock) override;
  bool InstallSocketEventHandling(BaseSock& sock) override;
  void UninstallSocketEventHandling(BaseSock& sock) override;
  void NotifyConnectCompleted(BaseSock& sock) override;
  void WakeForOutput(BaseSock& sock) override;
  void OnSendWouldBlock(BaseSock& sock) override;
  void SetMultiManager(INetManagerMulti* multi) override { multi_ = multi; }
  INetManagerMulti* GetMultiManager() override { return multi_; }
  void Wake() override { watcher_.Wake(); }
  void AddDuration(uint32_t index, uint64_t start, uint64_t end) override;
  void AddCounter(uint32_t index, uint64_t amount) override;
  void PostCallbackJob(std::shared_ptr<ICallbackJob> job) override;
  bool IsPostProcessing() override { return postProcess_; }
  bool ClearTlsTimer(BaseSock& sock) override { return ClearTlsTimeout(sock); }

  // Registers a socket made by one of the creating operations (or by a
  // listening socket) under its own lock, with the creation line
  // "%ls: Create <what> (%08X)" when logging is on.
  void RegisterNewSocket(const std::shared_ptr<BaseSock>& sock, const wchar_t* what);

  // For tests and diagnostics: the registry's size and free slots, and the
  // number of passes the service thread has made.
  size_t GetCollectionSize();
  size_t GetFreeSlots();
  uint64_t GetPassCount() const { return passes_.load(std::memory_order_relaxed); }
  bool IsStatisticOn() const { return statistic_; }

 private:
  void Process();
  void PostProcess();
  void HandleSocketEvents(BaseSock& sock);
  std::vector<std::shared_ptr<BaseSock>> GetAllServicedSockets(const std::vector<SocketWatcher::Readiness>& ready);
  void RemoveSocketFromService(BaseSock& sock);
  void ClearAll();
  void IoStat();
  void StopThreads();
  void StartThreads();
  void WriteLevel(int level, std::wstring text);

  std::shared_ptr<IDebugLog> log_;
  bool statistic_ = false;
  bool logging_ = false;
  std::thread thread_;
  std::thread postThread_;

  std::vector<std::shared_ptr<ICallbackJob>> ring_;
  std::atomic<uint64_t> ringRead_{0};
  std::atomic<uint64_t> ringWrite_{0};
  bool postProcess_;
  std::mutex jobMutex_;
  std::condition_variable jobCondition_;
  std::atomic<bool> jobSignalled_{false};

  std::wstring name_;
  std::atomic<bool> running_{false};

  std::mutex statMutex_;
  std::vector<DurationStatistics> durations_;
  uint64_t counters_[kCntCount] = {};
  PeriodTrigger statTrigger_{1};
  std::wstring statPrefix_;

  SocketWatcher watcher_;

  NamedMutex registryMutex_;
  std::vector<std::shared_ptr<BaseSock>> collection_;
  size_t cursor_ = 0;
  size_t free_ = 0;
  INetManagerMulti* multi_ = nullptr;
  std::atomic<uint64_t> load_{0};

  TlsTimerManagerImpl tlsTimers_;

  std::atomic<uint64_t> passes_{0};
};

}  // namespace Network
