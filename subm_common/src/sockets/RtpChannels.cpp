/*
 * Moves RTP datagrams between UDP sockets and the RTP manager, with up to two sockets per channel.
 * Incoming packets go from OnDataReceived straight to the receiver, not into the ring; Put later
 * places them by offset, and TakePacket empties one slot per call and notes whether the stream is
 * present. Outgoing packets go through Send to each socket the channel holds. Receiving starts
 * with Init, which needs the channel to be owned by a shared_ptr, while a send channel opens its
 * sockets from the constructor.
 */
#include "sockets/RtpChannels.h"

#include <algorithm>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/SystemError.h"
#include "diag/Environment.h"
#include "sockets/INetManager.h"
#include "sockets/UdpSockAuto.h"

namespace Network {
namespace {

std::shared_ptr<IDebugLog> ProcessLog() {
  cmn::SharedInstance<EnvironmentCommon> environment;
  return environment.Get()->GetDebugLog();
}

std::shared_ptr<IUdpSock> MakeSocket(INetManager* netManager, bool autoReopen) {
  if (autoReopen) return UdpSockAuto::Create(netManager);
  return CreateUdpSock(netManager);
}

UdpSockParams ChannelSocketParams() {
  UdpSockParams params;
  params.MaxDatagramSize = kEthernetUdpPayload;
  params.LoadWeight = 1000;
  params.Synchronous = true;
  params.AsyncQueueSize = 100;
  params.WaitWhenBlocked = true;
  return params;
}

}  // namespace

// --- RtpRecvChan ---------------------------------------------------------------

std::shared_ptr<RtpRecvChan> RtpRecvChan::Create(const ComponentInfo& info, INetManager* netManager,
                                                 const RtpRecvChanInfoEx& infoEx, bool autoReopen) {
  return std::make_shared<RtpRecvChan>(info, netManager, infoEx, autoReopen);
}

RtpRecvChan::RtpRecvChan(const ComponentInfo& info, INetManager* netManager, const RtpRecvChanInfoEx& infoEx,
                         bool autoReopen)
    : name_(info.name.empty() ? std::wstring(L"RtpRecvChan") : info.name),
      info_(infoEx),
      receiver_(infoEx.Receiver),
      netManager_(netManager),
      log_(ProcessLog()),
      autoReopen_(autoReopen) {
  if (log_) streamLogging_ = log_->GetLogStreamState(L"RtpStreams") != 1;
  // With a SlotCount of 0 the ring stays empty, and Put and TakePacket then do nothing.
  ring_.resize(infoEx.SlotCount);
}

RtpRecvChan::~RtpRecvChan() { Stop(); }

void RtpRecvChan::Init() {
  // Rearmed before the sockets open, so the first refusal on the new ones is logged again.
  refused_.Rearm();
  const SockAddr* addresses[2] = {&info_.Addr1, &info_.Addr2};
  for (uint32_t i = 0; i < 2; ++i) {
    if (!addresses[i]->IsValid()) continue;
    if (log_) {
      log_->WriteLevel(cmn::FormatW(L"RtpRecvChan \"%ls\": Init: RTP input #%u at %ls", name_, i,
                                    addresses[i]->ToString()),
                       2);
    }
    sockets_[i] = MakeSocket(netManager_, autoReopen_);
    // A missing socket does not end the loop: the redundant input can still work without the main
    // one.
    if (!sockets_[i]) continue;
    UdpSockParams params = ChannelSocketParams();
    // LargestPacket can only raise the limit: with a base of 1472 bytes, 1000 leaves it at 1472
    // and 3000 makes it 3000.
    params.MaxDatagramSize = static_cast<int>(std::max<uint32_t>(info_.LargestPacket, params.MaxDatagramSize));
    params.RecvAddr = *addresses[i];
    // The socket gets only a weak reference, so this does not keep the channel alive.
    // weak_from_this gives an empty one until a shared_ptr owns the channel, so Init cannot be
    // moved into the constructor.
    params.Receiver = weak_from_this();
    // An open failure reaches the debug log when its result is dropped.
    sockets_[i]->Open(params);
  }
}

void RtpRecvChan::Stop() {
  for (uint32_t i = 0; i < 2; ++i) {
    // Stopped sockets are reset, so a second Stop, such as the destructor's, finds nothing to
    // close.
    if (!sockets_[i]) continue;
    if (log_) {
      log_->WriteLevel(cmn::FormatW(L"RtpRecvChan \"%ls\": Stop: RTP input #%u at %ls", name_, i,
                                    sockets_[i]->GetRecvAddr().ToString()),
                       2);
    }
    sockets_[i]->Close();
    sockets_[i].reset();
  }
}

SockAddr RtpRecvChan::GetBoundAddr(uint32_t socketIndex) const {
  if (socketIndex >= 2 || !sockets_[socketIndex]) return SockAddr();
  return sockets_[socketIndex]->GetRecvAddr();
}

void RtpRecvChan::Put(uint32_t offset, std::shared_ptr<Packet> packet) {
  if (ring_.empty() || offset >= ring_.size()) return;
  // Both readPos_ and offset are below the ring size, so one subtraction is enough to wrap. With 8
  // slots, readPos_ 6 and offset 3 give 9, which becomes slot 1.
  uint32_t slot = readPos_ + offset;
  if (slot >= ring_.size()) slot -= static_cast<uint32_t>(ring_.size());
  ring_[slot] = std::move(packet);
}

std::shared_ptr<Packet> RtpRecvChan::TakePacket() {
  if (ring_.empty()) return nullptr;
  std::shared_ptr<Packet> packet = std::move(ring_[readPos_]);
  ring_[readPos_].reset();
  if (++readPos_ >= ring_.size()) readPos_ = 0;
  const bool present = packet != nullptr;
  // Only a change of state is logged, so a long gap gives one line. streamOk_ starts false, so a
  // stream that never arrives logs no error.
  if (present != streamOk_) {
    streamOk_ = present;
    if (streamLogging_ && log_) {
      log_->WriteLevel(cmn::FormatW(present ? L"%ls: Stream OK" : L"%ls: Stream ERROR", name_), 2);
    }
  }
  return packet;
}

void RtpRecvChan::OnDataReceived(IUdpSock& sock, std::unique_ptr<Packet> packet, const SockAddr& from) {
  (void)sock;
  (void)from;
  if (receiver_ != nullptr) receiver_->OnRtpPacket(this, packet);
}

void RtpRecvChan::OnError(IUdpSock& sock, ErrInfo error) {
  (void)sock;
  // The error is dealt with here; marking it checked keeps it from reaching the debug log a second
  // time when it is dropped.
  error.SetChecked();
  if (RefusedDatagrams::IsRefusal(error)) {
    // Take comes before the log_ test so that refusals are counted even without a log.
    if (refused_.Take() && log_) {
      log_->WriteLevel(RefusedDatagrams::Line(L"RtpRecvChan \"" + name_ + L"\"", L"channel", error), 0);
    }
    return;
  }
  if (log_) log_->WriteLevel(cmn::FormatW(L"RtpRecvChan \"%ls\": %ls", name_, error.ToShortString()), 2);
}

// --- RtpSendChan ---------------------------------------------------------------

RtpSendChan::RtpSendChan(const ComponentInfo& info, INetManager* netManager, const RtpSendChanInfo& sendInfo,
                         bool autoReopen)
    : name_(info.name.empty() ? std::wstring(L"RtpSendChan") : info.name),
      netManager_(netManager),
      log_(ProcessLog()),
      info_(sendInfo),
      autoReopen_(autoReopen) {
  // A failure reaches the debug log when its result is dropped.
  SetSendAddr(0, sendInfo.Addr1);
  SetSendAddr(1, sendInfo.Addr2);
}

RtpSendChan::~RtpSendChan() {
  SetSendAddr(0, SockAddr()).SetChecked();
  SetSendAddr(1, SockAddr()).SetChecked();
}

ErrInfo RtpSendChan::SetSendAddr(uint32_t socketIndex, const SockAddr& address) {
  ERRINFO(ei);
  if (socketIndex >= 2) return ei.SetAppError(L"Invalid socket index");
  (socketIndex == 0 ? info_.Addr1 : info_.Addr2) = address;
  // info_ already holds the new address here, so GetInfo shows it even if the socket work below
  // fails.
  std::shared_ptr<IUdpSock>& sock = sockets_[socketIndex];
  if (!address.IsValid()) {
    if (sock) {
      sock->Close();
      sock.reset();
    }
    return ei;
  }
  if (log_) {
    log_->WriteLevel(cmn::FormatW(L"RtpSendChan \"%ls\": Init: RTP output #%u to %ls", name_, socketIndex,
                                  address.ToString()),
                     2);
  }
  if (sock) return sock->SetSendAddr(address);
  sock = MakeSocket(netManager_, autoReopen_);
  if (!sock) return ei.SetAppError(L"UDP socket: create failed");
  UdpSockParams params = ChannelSocketParams();
  params.SendAddr = address;
  return sock->Open(params);
}

ErrInfo RtpSendChan::Send(const std::shared_ptr<Packet>& packet) {
  ERRINFO(ei);
  if (!packet) return ei.SetAppError(L"Can not send empty packet");
  for (const std::shared_ptr<IUdpSock>& sock : sockets_) {
    // The socket's error state lets a failure reach the debug log once a
    // minute when its result is dropped here.
    if (sock) sock->Send(packet->Data(), packet->Size(), SockAddr());
  }
  return ei;
}

}  // namespace Network
