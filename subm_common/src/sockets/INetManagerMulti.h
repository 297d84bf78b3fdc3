#pragma once
// Network::INetManagerMulti: a socket service that spreads the sockets of
// one component over several workers, each a socket service with its own
// service thread. Every socket is made on the least loaded worker; a group
// made in one call lives on one worker.
//
// Thread affinity: any thread; see NetManagerMulti.

#include <cstddef>
#include <memory>
#include <vector>

#include "sockets/INetManager.h"

namespace Network {

class INetManagerMulti : public INetManager {
 public:
  // The worker with the smallest load (ties to the earlier one), or null.
  virtual INetManagerImpl* PickWorker() = 0;
  virtual std::vector<std::shared_ptr<IUdpSock>> CreateUdpSocks(size_t count) = 0;
  virtual std::vector<std::shared_ptr<ITcpSock>> CreateTcpSocks(size_t count) = 0;
  virtual std::vector<std::shared_ptr<ITcpSock>> CreateTcpSecureSocks(size_t count) = 0;
  virtual std::vector<std::shared_ptr<ITcpListenSock>> CreateTcpListenSocks(size_t count) = 0;
};

}  // namespace Network
