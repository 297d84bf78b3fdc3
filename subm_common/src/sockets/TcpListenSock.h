#pragma once
// Network::TcpListenSock: a listening IPv4 TCP socket in a socket service.
// For each incoming connection it accepts one peer, wraps the handle in a
// connected TCP socket or, with Secure set, a TLS socket in the server role,
// registers it with a service (the least loaded worker when its service
// belongs to a multi-worker service) and hands it to its owner
// (ITcpListenSockManager::OnAccept), which answers with the socket's owner.
// A TLS socket reaches the owner only once its handshake has finished.
//
// Life cycle: made closed by the service's CreateTcpListenSock; Open binds
// and listens; Close (or a failure inside Open) ends it for good. Accepted
// sockets are independent of it once registered.
//
// Thread affinity: Open and Close from the owner's thread; event handling on
// the service thread. The lock ("TcpListenSock::_SockMutex") is held while
// the parameters and the owner are read and while an accepted socket is
// registered; accept() itself runs without it.

#include <memory>

#include "sockets/BaseSock.h"
#include "sockets/ITcpListenSock.h"

namespace Network {

class TcpListenSock : public ITcpListenSock, public BaseSock {
 public:
  explicit TcpListenSock(INetManagerImpl& service);
  ~TcpListenSock() override;

  // ITcpListenSock
  INetManagerImpl* GetNetManager() override { return GetService(); }
  ErrInfo Open(const TcpListenSockParams& params) override;
  void Close() override;
  SockAddr GetLocalAddr() override;

  // BaseSock
  uint32_t GetKind() override { return kSockKindListen; }
  uint32_t GetEventMask() override { return kEvAccept; }
  bool HandleSocketEvents(uint32_t events) override;
  uint32_t GetLoadWeight() override { return Params.LoadWeight; }
  void NotifyError(ErrInfo& error) override;
  void NotifyClose(ErrInfo& error) override { error.SetChecked(); }

 private:
  void LogLevel(int level, const std::wstring& text);
  std::wstring Prefix() const;

  TcpListenSockParams Params;
};

}  // namespace Network
