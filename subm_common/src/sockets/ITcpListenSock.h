#pragma once
// The owner's view of a listening TCP socket (Network::ITcpListenSock), its
// owner's callbacks (Network::ITcpListenSockManager) and its open record
// (Network::TcpListenSockParams).
//
// Thread affinity: OnAccept and OnListenError come from the socket
// service's thread; Open and Close from the owner's.

#include <memory>

#include "core/ErrInfo.h"
#include "sockets/ITcpSock.h"

namespace Network {

class ITcpListenSock;

class ITcpListenSockManager {
 public:
  virtual ~ITcpListenSockManager() = default;
  // Adopts a connected socket and returns its owner; an empty or expired
  // answer refuses the connection.
  virtual std::weak_ptr<ITcpSockManager> OnAccept(ITcpListenSock* listenSock, std::shared_ptr<ITcpSock> sock) = 0;
  virtual void OnListenError(ITcpListenSock* listenSock, const ErrInfo& error) = 0;
};

struct TcpListenSockParams : TcpSockInfo {
  std::weak_ptr<ITcpListenSockManager> ListenManager;
};

class ITcpListenSock {
 public:
  virtual ~ITcpListenSock() = default;
  virtual INetManagerImpl* GetNetManager() = 0;
  virtual ErrInfo Open(const TcpListenSockParams& params) = 0;
  virtual void Close() = 0;
  // The address it listens on (the port the system chose for port 0).
  virtual SockAddr GetLocalAddr() = 0;
};

}  // namespace Network
