#pragma once
// Network::NetManagerMulti: the multi-worker socket service. It holds a fixed
// set of workers (at least two socket services named "<name>:<i>") and
// creates each socket on the worker with the smallest load at that moment;
// a listening socket on any worker asks it where each accepted connection
// should live.
//
// Life cycle: constructed (workers made, started when asked) → started →
// stopped → destroyed (stops the workers). The set of workers never changes.
//
// Thread affinity: no thread of its own; each worker runs its own. Loads are
// read without a common lock, so two creations at one moment may pick the
// same worker.

#include <memory>
#include <string>
#include <vector>

#include "sockets/INetManagerMulti.h"

class IDebugLog;

namespace Network {

class NetManagerMulti : public INetManagerMulti {
 public:
  NetManagerMulti(const wchar_t* name, bool start, uint32_t workers, bool postProcess);
  ~NetManagerMulti() override;

  bool Start() override;
  int Stop() override;
  bool IsRunning() override { return started_; }
  std::shared_ptr<IUdpSock> CreateUdpSock() override;
  std::shared_ptr<ITcpSock> CreateTcpSock() override;
  std::shared_ptr<ITcpSock> CreateTcpSecureSock() override;
  std::shared_ptr<ITcpListenSock> CreateTcpListenSock() override;
  bool IsLoggingEnabled() override { return logging_; }
  uint64_t GetNumSockets() override;
  uint64_t GetLoad() override;

  INetManagerImpl* PickWorker() override;
  std::vector<std::shared_ptr<IUdpSock>> CreateUdpSocks(size_t count) override;
  std::vector<std::shared_ptr<ITcpSock>> CreateTcpSocks(size_t count) override;
  std::vector<std::shared_ptr<ITcpSock>> CreateTcpSecureSocks(size_t count) override;
  std::vector<std::shared_ptr<ITcpListenSock>> CreateTcpListenSocks(size_t count) override;

  const std::vector<std::shared_ptr<INetManagerImpl>>& GetWorkers() const { return workers_; }

 private:
  std::shared_ptr<IDebugLog> log_;
  bool logging_ = false;
  std::wstring name_;
  std::vector<std::shared_ptr<INetManagerImpl>> workers_;
  bool started_ = false;
};

}  // namespace Network
