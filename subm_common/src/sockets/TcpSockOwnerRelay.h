#pragma once
// Network::TcpSockOwnerRelay stands as a socket's owner for an object that
// its own socket's callbacks must not keep alive.
//
// A socket locks its owner's weak reference for each callback. When the
// owner is the object itself and every other reference goes meanwhile, the
// object is destroyed on the network thread inside its socket's handler,
// with the socket's lock held: its destructor can then neither have another
// thread close that socket nor stop the network service that is running
// it. The socket locks the relay instead, and the relay passes each
// callback on to its target until Detach.
//
//   relay_ = std::make_shared<Network::TcpSockOwnerRelay>(*this);
//   info.Manager = relay_;        // the socket's owner
//   ...
//   relay_->Detach();             // first thing in the target's destructor
//
// Thread affinity: callbacks come on the network threads, concurrently when
// the service has several workers. Detach comes from the target's owner,
// never from one of the callbacks: it waits until a callback in flight has
// returned, and no callback reaches the target afterwards.

#include <memory>
#include <shared_mutex>

#include "sockets/ITcpSock.h"

namespace Network {

class TcpSockOwnerRelay : public ITcpSockManager {
 public:
  explicit TcpSockOwnerRelay(ITcpSockManager& target) : target_(&target) {}
  TcpSockOwnerRelay(const TcpSockOwnerRelay&) = delete;
  TcpSockOwnerRelay& operator=(const TcpSockOwnerRelay&) = delete;

  void Detach();

  void OnConnect(ITcpSock* sock) override;
  void OnDataReceived(ITcpSock* sock, const std::shared_ptr<Packet>& data) override;
  void OnError(ITcpSock* sock, const ErrInfo& error) override;
  void OnClose(ITcpSock* sock, const ErrInfo& reason) override;
  // Once detached, reading goes on (what is read reaches nobody).
  bool MayReceive(ITcpSock* sock) override;

 private:
  std::shared_mutex mutex_;
  ITcpSockManager* target_;  // null once detached
};

}  // namespace Network
