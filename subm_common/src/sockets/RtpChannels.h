#pragma once
// The channels of the RTP channel manager. Network::RtpRecvChan receives one
// RTP stream on up to two UDP sockets (main and redundant address), hands
// every datagram to its receiver (the manager) and keeps the small ring of
// packet slots that the manager fills by sequence number and reads one slot
// per tick. Network::RtpSendChan sends one stream to up to two destinations.
//
// Life cycle: a receive channel is made by Create, opens its sockets in Init
// and closes them in Stop (also on destruction); a send channel opens a
// socket per destination as the destinations are set and closes them when
// they are cleared or the channel goes. Socket failures are not returned:
// the channel stays without that socket and the failure reaches the debug
// log when its result is dropped. A receive socket reads datagrams up to the
// channel's LargestPacket (one packet time of its layout, at least 1472
// bytes); a longer one is refused, counted (GetRefusedPackets) and, the
// first time after Init, logged.
//
// Thread affinity: the receive callbacks run on the socket service's thread
// with the socket's lock held. The ring (Put, TakePacket, IsStreamOk) is
// guarded by the manager's "RtpManager::RecvChansLock", which the caller
// holds. Init, Stop and SetSendAddr run while no packets flow.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ComponentInfo.h"
#include "core/ErrInfo.h"
#include "sockets/IUdpSock.h"
#include "sockets/Packet.h"
#include "sockets/RefusedDatagrams.h"
#include "sockets/RtpTransportInfo.h"

class IDebugLog;

namespace Network {

class INetManager;
class RtpRecvChan;

class IRtpReceiver {
 public:
  virtual ~IRtpReceiver() = default;
  // One datagram of `channel`; the receiver may take the packet, what it
  // leaves is released by the caller.
  virtual void OnRtpPacket(RtpRecvChan* channel, std::unique_ptr<Packet>& packet) = 0;
};

class RtpRecvChan : public IUdpReceiver, public std::enable_shared_from_this<RtpRecvChan> {
 public:
  static std::shared_ptr<RtpRecvChan> Create(const ComponentInfo& info, INetManager* netManager,
                                             const RtpRecvChanInfoEx& infoEx, bool autoReopen);
  RtpRecvChan(const ComponentInfo& info, INetManager* netManager, const RtpRecvChanInfoEx& infoEx, bool autoReopen);
  ~RtpRecvChan() override;
  RtpRecvChan(const RtpRecvChan&) = delete;
  RtpRecvChan& operator=(const RtpRecvChan&) = delete;

  // Opens a socket on each address that is set; open failures are not returned.
  void Init();
  void Stop();

  // The ring, under the manager's lock: stores `packet` `offset` slots past
  // the read position (replacing what is there) ...
  void Put(uint32_t offset, std::shared_ptr<Packet> packet);
  // ... and takes the slot at the read position, moving the position on.
  std::shared_ptr<Packet> TakePacket();
  bool IsStreamOk() const { return streamOk_; }
  uint32_t GetSlotCount() const { return static_cast<uint32_t>(ring_.size()); }
  const RtpRecvChanInfoEx& GetInfo() const { return info_; }
  const std::wstring& GetName() const { return name_; }
  // The address socket `socketIndex` is bound to (the port the system chose
  // for a configured port 0); not set without that socket.
  SockAddr GetBoundAddr(uint32_t socketIndex) const;
  // Datagrams refused for being longer than the channel's LargestPacket.
  uint64_t GetRefusedPackets() const { return refused_.Count(); }

  // IUdpReceiver
  void OnDataReceived(IUdpSock& sock, std::unique_ptr<Packet> packet, const SockAddr& from) override;
  void OnError(IUdpSock& sock, ErrInfo error) override;

 private:
  std::wstring name_;
  RtpRecvChanInfoEx info_;
  IRtpReceiver* receiver_;
  std::shared_ptr<IUdpSock> sockets_[2];
  INetManager* netManager_;
  std::vector<std::shared_ptr<Packet>> ring_;
  uint32_t readPos_ = 0;
  std::shared_ptr<IDebugLog> log_;
  bool streamLogging_ = true;
  bool streamOk_ = false;
  bool autoReopen_;
  // The first refusal since Init is logged, the rest only counted.
  RefusedDatagrams refused_;
};

class RtpSendChan {
 public:
  RtpSendChan(const ComponentInfo& info, INetManager* netManager, const RtpSendChanInfo& sendInfo, bool autoReopen);
  virtual ~RtpSendChan();
  RtpSendChan(const RtpSendChan&) = delete;
  RtpSendChan& operator=(const RtpSendChan&) = delete;

  // Destination `socketIndex` (0 or 1): a set address opens a socket to it
  // (or redirects the open one), an unset address closes it.
  ErrInfo SetSendAddr(uint32_t socketIndex, const SockAddr& address);
  // Sends the bytes to every destination; the sockets' results are not
  // returned. Fails only for a missing packet.
  ErrInfo Send(const std::shared_ptr<Packet>& packet);

  const RtpSendChanInfo& GetInfo() const { return info_; }
  void SetPayloadType(uint8_t pt) { info_.PayloadType = pt; }

 private:
  std::wstring name_;
  std::shared_ptr<IUdpSock> sockets_[2];
  INetManager* netManager_;
  std::shared_ptr<IDebugLog> log_;
  RtpSendChanInfo info_;
  bool autoReopen_;
};

}  // namespace Network
