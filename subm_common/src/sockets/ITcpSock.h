#pragma once
// The owner's view of a TCP or TLS socket (Network::ITcpSock), the owner's
// callbacks (Network::ITcpSockManager) and the connection record
// (Network::TcpSockInfo).
//
// An owner hears, in this order: OnConnect once the connection is up (for a
// TLS socket, once the handshake has finished); OnDataReceived for each
// chunk, in the order read; at the end OnClose or OnError, after which the
// socket closes itself. After Close no callback reaches the owner.
//
// Thread affinity: callbacks run on the socket service's thread (or its
// post-process thread) with the socket's lock held; an owner may call back
// into the socket from them. Sends, Open and Close come from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ErrInfo.h"
#include "sockets/Packet.h"
#include "sockets/SockAddr.h"

namespace Network {

class INetManagerImpl;
class ITcpSock;

enum TcpSockState : int32_t {
  Disconnected = 0,
  Connecting = 1,
  Connected = 2,
};

class ITcpSockManager {
 public:
  virtual ~ITcpSockManager() = default;
  virtual void OnConnect(ITcpSock* sock) = 0;
  virtual void OnDataReceived(ITcpSock* sock, const std::shared_ptr<Packet>& data) = 0;
  virtual void OnError(ITcpSock* sock, const ErrInfo& error) = 0;
  virtual void OnClose(ITcpSock* sock, const ErrInfo& reason) = 0;
  // Asked before each chunk is read (like the callbacks, with the socket's
  // lock held): whether the owner has room for one more. No leaves what
  // came in the socket's buffer, so that TCP holds the peer back, until the
  // owner calls the socket's ResumeReceive; nothing waits meanwhile. What
  // came with the peer's close is read whatever the answer.
  virtual bool MayReceive(ITcpSock* sock) {
    (void)sock;
    return true;
  }
};

struct TcpSockInfo {
  SockAddr LocalAddr;   // not set = no bind
  SockAddr RemoteAddr;  // the peer
  uint32_t SendChunkSize = 8192;
  uint32_t RecvChunkSize = 8192;
  // The system's receive buffer of an outgoing socket, set before the
  // connect (SO_RCVBUF; the system's own sizing stops then); 0: the
  // system's default. A small one keeps what a fast sender has in flight
  // small when the owner reads slowly.
  uint32_t RecvBufferBytes = 0;
  uint32_t LoadWeight = 1000;
  std::weak_ptr<ITcpSockManager> Manager;
  bool Secure = false;  // read by the listening socket
  // The host name dialled, when the peer was given by name: a TLS client
  // sends it as SNI and checks the server's certificate against it (else
  // against RemoteAddr).
  std::wstring RemoteHostName;
};

class ITcpSock {
 public:
  virtual ~ITcpSock() = default;
  virtual INetManagerImpl* GetNetManager() = 0;
  virtual ErrInfo Open(const TcpSockInfo& info) = 0;
  virtual void Close() = 0;
  virtual ErrInfo Send(std::shared_ptr<Packet> packet) = 0;
  virtual ErrInfo Send(const std::shared_ptr<Packet>* packets, size_t count) = 0;
  virtual ErrInfo Send(const void* data, size_t size) = 0;
  virtual const TcpSockInfo& GetInfo() = 0;
  // The address of this end once connected: the bound one, or the one the
  // system chose for the connect (LocalAddr is not set then). Not set
  // without a connection.
  virtual SockAddr GetLocalAddr() { return GetInfo().LocalAddr; }
  virtual TcpSockState GetState() = 0;
  // The owner has room again after its MayReceive said no: the socket reads
  // on at its service's next pass. Any thread; takes no lock.
  virtual void ResumeReceive() {}
  // The system's error code of a connect that failed (the peer refused it,
  // or it timed out); 0 while none did. Any thread.
  virtual int GetConnectError() { return 0; }
  virtual void Log(const wchar_t* text) = 0;
  virtual size_t GetSendQueueSize() = 0;
  virtual bool IsOpen() = 0;
};

}  // namespace Network
