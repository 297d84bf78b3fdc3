#pragma once
// The plain records that say where RTP goes: Network::RtpTransportInfo (one
// direction: up to two UDP addresses, or a packet pipe), the channel records
// of the RTP channel manager and its Init argument, Network::RtpManagerInfo.
// The media path's extensions of the transport record (the stream's format
// and synchronisation) live with the core message set, beside the media
// formats they hold.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <string>
#include <vector>

#include "core/ErrInfo.h"
#include "sockets/IUdpSock.h"
#include "sockets/SockAddr.h"

namespace Network {

class PacketPipeManager;
class IRtpReceiver;

struct RtpTransportInfo {
  SockAddr Addr1;  // first UDP address
  SockAddr Addr2;  // second UDP address (the redundant path)
  uint8_t Synchronous = 1;
  uint32_t AsyncQueueSize = 100;
  bool UseTcp = false;  // true: RTP travels through a packet pipe
  PacketPipeManager* PipeManager = nullptr;  // not owned
  std::wstring PipeId;
  uint32_t RecvDelay = 5;
  uint32_t RecvDelayMax = 9;

  // Addresses, delays, UseTcp, PipeId and PipeManager; the send mode is not
  // compared.
  bool operator==(const RtpTransportInfo& other) const;
  bool operator!=(const RtpTransportInfo& other) const { return !(*this == other); }

  // UDP to `text1` / `text2` at `port`; an empty text clears that address.
  // A name that does not resolve leaves its address not set, unreported.
  void SetUdp(const std::wstring& text1, const std::wstring& text2, int32_t port);
  // Through the pipe `pipeId` of `manager`; both addresses are cleared.
  void SetPipe(PacketPipeManager* manager, const std::wstring& pipeId);
  // UDP: an address is set; pipe: a manager and a pipe name.
  bool IsValid() const;
};

struct RtpRecvChanInfo : RtpTransportInfo {
  // The payload type a channel sends; for a receive channel the layout it
  // expects (0 takes two channels).
  uint8_t PayloadType = 0;
};

struct RtpSendChanInfo : RtpRecvChanInfo {
  uint8_t SendSynchronous = 1;
  uint32_t SendAsyncQueueSize = 100;
};

struct RtpRecvChanInfoEx : RtpRecvChanInfo {
  IRtpReceiver* Receiver = nullptr;
  uint32_t SlotCount = 0;
  // The longest datagram the channel's peer sends, in bytes: the room each
  // of its sockets reads into (until told, the least room a receiver keeps).
  uint32_t LargestPacket = DatagramRoomFor(0);
};

struct RtpManagerInfo {
  uint32_t SampleFreq = 0;      // samples per second
  uint32_t PacketSmplSize = 0;  // samples per packet and channel
  uint32_t RecvDelayMax = 9;    // receive window in packets
  uint32_t RecvDelay = 5;       // start delay in packets
  std::vector<RtpRecvChanInfo> RecvChans;
  std::vector<RtpSendChanInfo> SendChans;
  bool AutoReopen = false;  // channels use self-reopening UDP sockets

  // "SampleFreq con not be 0", then "PacketSmplSize rate con not be 0".
  ErrInfo IsValid() const;
};

}  // namespace Network
