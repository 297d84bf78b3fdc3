#pragma once
// The owner's view of a UDP socket (Network::IUdpSock), the owner's
// callbacks (Network::IUdpReceiver) and the parameters a socket opens with
// (Network::UdpSockParams). Network::UdpSock and the self-reopening
// Network::UdpSockAuto implement IUdpSock; owners hold either through it.
//
// An owner hears OnDataReceived for every datagram read, OnError for a
// receive or asynchronous send failure and OnClose when the socket closed on
// its own. After Close no callback reaches the owner.
//
// Thread affinity: callbacks run on the socket service's thread (or its
// post-process thread) with the socket's lock held; an owner may call back
// into the socket from them. Open, Close, SetSendAddr and the sends come from
// the owner's threads; asynchronous sends from one thread at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ErrInfo.h"
#include "sockets/Packet.h"
#include "sockets/SockAddr.h"

namespace Network {

class INetManager;
class IUdpSock;

class IUdpReceiver {
 public:
  virtual ~IUdpReceiver() = default;
  // One datagram; the packet is the receiver's from here on.
  virtual void OnDataReceived(IUdpSock& sock, std::unique_ptr<Packet> packet, const SockAddr& from) = 0;
  virtual void OnError(IUdpSock& sock, ErrInfo error) = 0;
  // The socket was closed by a close event.
  virtual void OnClose(IUdpSock& sock, ErrInfo reason) {
    (void)sock;
    reason.SetChecked();
  }
};

// The largest datagram IPv4 carries (65535 less the IP and UDP headers):
// a receive buffer of this size takes whatever a peer can send.
inline constexpr int kLargestUdpDatagram = 65507;
// One Ethernet frame's payload (1500 less the IP and UDP headers): the most
// a sender that splits its packets sends in one datagram, and so the least
// room a receiver keeps.
inline constexpr int kEthernetUdpPayload = 1472;

// The receive room for datagrams of `bytes`: never less than one Ethernet
// frame's payload, never more than the largest datagram.
constexpr uint32_t DatagramRoomFor(uint64_t bytes) {
  return uint32_t(std::clamp<uint64_t>(bytes, kEthernetUdpPayload, kLargestUdpDatagram));
}

// Every user starts from these defaults and sets what it needs.
struct UdpSockParams {
  // Local address and port to bind; in multicast mode the group and its port.
  SockAddr RecvAddr;
  // Destination of sends that name none.
  SockAddr SendAddr;
  bool Broadcast = false;
  bool Multicast = false;
  // Interface of group membership and outgoing multicast; 127.0.0.1 when not set.
  SockAddr MulticastIfAddr;
  // Room each received datagram is read into; a longer one is a receive error.
  int MaxDatagramSize = kEthernetUdpPayload;
  int LoadWeight = 1000;
  std::weak_ptr<IUdpReceiver> Receiver;
  // True: a send calls sendto on the caller's thread; false: sends are queued
  // and the service thread sends them.
  bool Synchronous = true;
  // Datagrams the asynchronous send queue holds.
  int AsyncQueueSize = 100;
  // A full send buffer: wait and retry (synchronous) or pause until writable
  // (asynchronous); false drops the datagram.
  bool WaitWhenBlocked = true;
};

class IUdpSock {
 public:
  virtual ~IUdpSock() = default;
  virtual INetManager* GetNetManager() = 0;
  // Opens a closed socket.
  virtual ErrInfo Open(const UdpSockParams& params) = 0;
  virtual void Close() = 0;
  virtual ErrInfo SetSendAddr(const SockAddr& addr) = 0;
  // In every form a `dest` that is not set means SendAddr.
  virtual ErrInfo Send(std::unique_ptr<Packet> packet, const SockAddr& dest) = 0;
  virtual ErrInfo Send(std::shared_ptr<Packet> packet, const SockAddr& dest) = 0;
  virtual ErrInfo Send(const void* data, size_t size, const SockAddr& dest) = 0;
  virtual const SockAddr& GetRecvAddr() = 0;
  // The socket that carries the traffic (a UdpSock answers itself; a
  // self-reopening socket its inner socket, or null while it has none).
  virtual IUdpSock* GetSock() = 0;
};

// A new closed UDP socket of `manager`; an empty reference without a manager.
std::shared_ptr<IUdpSock> CreateUdpSock(INetManager* manager);

}  // namespace Network
