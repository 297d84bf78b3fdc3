/*
 * Holds the transport half of an RTP sender: Init opens the pipe or up to two UDP sockets, and
 * _sendPacket stamps the header and delivers the packet. Packets are laid out by PreparePacket and
 * numbered only when sent. In Channels mode a renderer with its own clock calls Send from another
 * thread, so it is released before the settings or sockets it depends on change. sendMutex_ covers
 * numbering and delivery together.
 */
#include "rtp/send/RtpAudioSenderBase.h"

#include <algorithm>

#include "core/FormatW.h"
#include "diag/Environment.h"
#include "media/AudioCodecType.h"
#include "rtp/RtpStretchTransceiver.h"
#include "rtp/send/RtpDistort.h"
#include "sockets/RtpHeader.h"
#include "sockets/UdpSockAuto.h"

namespace Network {

namespace {

// Fills from the last byte back, so 0x1234 in 2 bytes becomes 0x12, 0x34; higher bits that do not
// fit are dropped.
void PutBigEndian(uint8_t* p, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

}  // namespace

// The registry is dereferenced for the metrics base, so it must not be null here.
RtpAudioSenderBase::RtpAudioSenderBase(metrics::Registry* registry, const metrics::LabelSet& labels,
                                       const std::wstring& name, INetManager* netManager)
    : RtpAudioSenderMetrics(*registry, labels),
      senderName_(name + L".Sender"),
      registry_(registry),
      labels_(labels),
      netManager_(netManager) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  logSwitch_ = log_ && (log_->IsLogEnabled(senderName_ + L".Log") || log_->IsLogEnabled(L"*.Sender.Log"));
  if (logSwitch_) WriteLog(log_, 5, name + L".AudioSender created");
}

RtpAudioSenderBase::~RtpAudioSenderBase() {
  ReleaseChannelsRenderer();
  CloseSockets();
  pipe_.reset();
}

bool RtpAudioSenderBase::ReportStats(std::wostream& out) { return WriteStatistics(out); }

// Deinit comes before the release so that the renderer forgets this sender and stops its clock
// first. Does nothing when there is no renderer.
void RtpAudioSenderBase::ReleaseChannelsRenderer() {
  if (!channelsRenderer_) return;
  channelsRenderer_->Deinit();
  channelsRenderer_.reset();
}

// Reads settings_, so it has to follow Init, which releases the old renderer but makes no new one.
// Succeeds without a renderer in other sync modes.
ErrInfo RtpAudioSenderBase::StartChannelsRenderer() {
  ERRINFO(ei);
  ReleaseChannelsRenderer();
  if (settings_.SyncMode != int32_t(kStretchKindChannels)) return ei;
  channelsRenderer_ = CreateRtpAudioChannelsRenderer(*registry_, labels_, senderName_, this, log_);
  ErrInfo rendering = channelsRenderer_->Init(settings_);
  if (!rendering.IsOk()) return rendering;
  return ei;
}

void RtpAudioSenderBase::CloseSockets() {
  for (auto& sock : sockets_) {
    if (sock) sock->Close();
    sock.reset();
  }
}

ErrInfo RtpAudioSenderBase::Init(const RtpSenderInfo& settings) {
  ERRINFO(ei);
  // Checked before anything changes, so a bad format leaves the earlier set-up as it was.
  if (!media::IsValidAudioCodec(settings.Format.GetCodecType())) {
    return ei.SetAppError(L"Can't initialize RtpAudioSender: audio format is invalid");
  }
  // The old renderer's clock sends with the settings replaced here.
  ReleaseChannelsRenderer();
  settings_ = settings;
  if (settings_.PipeManager != nullptr && !settings_.PipeId.empty()) {
    pipe_ = settings_.PipeManager->Connect(settings_.PipeId, this);
  }
  if (!settings_.UseTcp) {
    uint32_t opened = 0;
    const SockAddr* destinations[2] = {&settings_.Addr1, &settings_.Addr2};
    const SockAddr* locals[2] = {&settings_.LocalAddr1, &settings_.LocalAddr2};
    for (uint32_t i = 0; i < 2; ++i) {
      // Closed even when this slot gets no new destination, so a repeated Init with one address
      // does not go on sending to the old second one.
      if (sockets_[i]) {
        sockets_[i]->Close();
        sockets_[i].reset();
      }
      UdpSockParams params;
      params.SendAddr = *destinations[i];
      params.RecvAddr = *locals[i];
      // Port 0 lets the system pick the local port; only the local address is taken from the
      // settings.
      params.RecvAddr.SetPort(0);
      params.Synchronous = settings_.Synchronous != 0;
      params.AsyncQueueSize = static_cast<int>(settings_.AsyncQueueSize);
      params.WaitWhenBlocked = false;
      if (!destinations[i]->HasAddressAndPort()) continue;
      WriteLog(log_, 2,
               cmn::FormatW(L"RtpAudioSender \"%ls\": Init: RTP %ls output #%u from %ls to %ls", senderName_,
                            media::AudioCodecTypeName(settings_.Format.GetCodecType()), i,
                            params.RecvAddr.ToString(), destinations[i]->ToString()));
      if (settings_.AutoReopenSockets) {
        sockets_[i] = std::make_shared<UdpSockAuto>(netManager_);
      } else if (netManager_ != nullptr) {
        sockets_[i] = netManager_->CreateUdpSock();
      }
      if (!sockets_[i]) continue;
      ErrInfo opening = sockets_[i]->Open(params);
      // One destination may fail: Init succeeds as long as at least one of the two opens.
      opening.SetChecked();
      if (opening.IsOk()) ++opened;
    }
    if (opened == 0) return ei.SetAppError(L"Couldn't open any of the requested sockets");
  }
  // A new Init starts the stream over. _sendPacket advances sequence_ but only reads timestamp_,
  // which must hold the packet's time before the header is stamped.
  sequence_ = 0;
  timestamp_ = 0;
  ssrc_ = settings_.Addr1.IsValid() ? settings_.Addr1.Port() : 0;
  return ei;
}

void RtpAudioSenderBase::Deinit() {
  ReleaseChannelsRenderer();
  CloseSockets();
}

void RtpAudioSenderBase::SendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) {
  _sendRaw(channels, frames);
}

void RtpAudioSenderBase::Send(const media::AudioBuffer& buffer) {
  if (!buffer.IsValid()) return;
  _send(buffer);
}

void RtpAudioSenderBase::SendChannel(const float* samples, const media::SampleCounter& frames, uint32_t channel) {
  if (channelsRenderer_) channelsRenderer_->SendChannel(samples, frames, channel);
}

// Reuses the caller's packet if it still has one. The size includes the header and is raised to at
// least its length, so the header writes fit even for 0 bytes.
void RtpAudioSenderBase::PreparePacket(std::unique_ptr<Packet>& packet, uint64_t bytes, uint8_t payloadType) {
  if (!packet) packet = Packet::Create(std::max<uint64_t>(bytes, kRtpHeaderSize));
  packet->Resize(std::max<uint64_t>(bytes, kRtpHeaderSize));
  RtpHeader::Init(packet->Data(), 2);
  RtpHeader::SetPayloadType(packet->Data(), payloadType);
}

// The caller holds sendMutex_. On return the packet is null after TCP or asynchronous sending, but
// kept after synchronous sending, so the next PreparePacket can reuse it.
void RtpAudioSenderBase::DeliverLocked(std::unique_ptr<Packet>& packet) {
  if (!packet) return;
  if (settings_.UseTcp) {
    if (pipe_) pipe_->Send(packet);
    packet.reset();
    return;
  }
  if (settings_.Synchronous != 0) {
    // Sent from the caller's thread: the packet stays the sender's.
    for (auto& sock : sockets_) {
      if (!sock) continue;
      ErrInfo sent = sock->Send(packet->Data(), packet->Size(), SockAddr());
      sent.SetChecked();
    }
    return;
  }
  // Asynchronous sockets may need the bytes after this call returns, so both share ownership of
  // one packet instead of copying it.
  std::shared_ptr<Packet> shared(std::move(packet));
  for (auto& sock : sockets_) {
    if (!sock) continue;
    ErrInfo sent = sock->Send(shared, SockAddr());
    sent.SetChecked();
  }
}

void RtpAudioSenderBase::_sendPacket(std::unique_ptr<Packet>& packet) {
  if (!packet || packet->Size() < kRtpHeaderSize) return;
  // Held from numbering through delivery, so packets from different threads are handed over in
  // sequence order.
  std::lock_guard<std::mutex> lock(sendMutex_);
  OnSendStart();
  // Read now because delivery may take the packet away before OnPacketSent needs its size.
  const auto bytes = static_cast<int64_t>(packet->Size());
  uint8_t* header = packet->Data();
  PutBigEndian(header + 2, sequence_ & 0xFFFF, 2);
  PutBigEndian(header + 4, timestamp_ & 0xFFFFFFFF, 4);
  PutBigEndian(header + 8, ssrc_ & 0xFFFFFFFF, 4);
  // Advanced before distortion, so a packet that Process does not give back leaves a hole in the
  // numbering, as a loss on the network would.
  ++sequence_;
  if (settings_.Distortion) {
    for (auto& out : settings_.Distortion->Process(std::move(packet))) DeliverLocked(out);
    packet.reset();
  } else {
    DeliverLocked(packet);
  }
  OnPacketSent(bytes);
}

}  // namespace Network
