/*
 * Converts between float buffers and RTP packets for audio devices, one buffer per audio channel.
 * The inner manager's tick enters at OnSync, which passes it to the registered targets with this
 * object as the source; a target then calls RecvAudio and SendAudio, which exchange packets with
 * the inner manager. Buffers are matched to RTP channels purely by position, so one wrong channel
 * count would shift the buffers of those after it.
 */
#include "sockets/RtpAudioManager.h"

#include "diag/ScopedDuration.h"
#include "sockets/RtpHeader.h"

namespace Network {
namespace {

// Audio channels of a receive channel: those of its payload type, or two
// when the type is 0.
uint32_t ExpectedRecvChannels(const RtpRecvChanInfo& info) {
  return info.PayloadType == 0 ? 2u : Rtp::PayloadTypeChannels(info.PayloadType);
}

}  // namespace

RtpAudioManager* CreateRtpAudioManager(const ComponentInfo& info, INetManager* netManager) {
  return new RtpAudioManager(info, netManager);
}

RtpAudioManager::RtpAudioManager(const ComponentInfo& info, INetManager* netManager)
    : manager_(std::make_shared<RtpManager>(info, netManager)) {
  manager_->AddTarget(this);
}

RtpAudioManager::~RtpAudioManager() {
  // The target set may change only while no packets flow, so the manager is stopped before this
  // object leaves it. A destructor cannot return the result, hence SetChecked.
  manager_->Stop();
  manager_->DelTarget(this).SetChecked();
}

void RtpAudioManager::AddTarget(ISyncTarget* target) {
  std::lock_guard<std::mutex> lock(targetsLock_);
  targets_.insert(target);
}

ErrInfo RtpAudioManager::DelTarget(ISyncTarget* target) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(targetsLock_);
  if (targets_.erase(target) == 0) return ei.SetAppError(L"Sync target not found");
  return ei;
}

void RtpAudioManager::OnSync(ISyncSource* source, int64_t time, uint32_t sampleRate) {
  (void)source;
  {
    std::lock_guard<std::mutex> lock(targetsLock_);
    tickTargets_.assign(targets_.begin(), targets_.end());
  }
  for (ISyncTarget* target : tickTargets_) target->OnSync(this, time, sampleRate);
}

void RtpAudioManager::RecvAudio(const std::vector<float*>& buffers, uint32_t frames) {
  cmn::ScopedDuration duration(L"RtpAudioManager::RecvAudio");
  manager_->GetRecvPackets(recvPackets_);
  const std::vector<RtpRecvChanInfo>& infos = manager_->GetRecvChanInfos();
  if (recvPackets_.size() != manager_->GetRecvChanCount() || infos.size() < recvPackets_.size()) return;
  size_t expectedTotal = 0;
  // Types 100 and 97, for example, carry 2 and 4 channels and so need 6 buffers; the second
  // channel's start at j = 2.
  for (size_t k = 0; k < recvPackets_.size(); ++k) expectedTotal += ExpectedRecvChannels(infos[k]);
  if (expectedTotal != buffers.size()) return;
  size_t j = 0;
  for (size_t k = 0; k < recvPackets_.size(); ++k) {
    const uint32_t expected = ExpectedRecvChannels(infos[k]);
    const std::shared_ptr<Packet>& packet = recvPackets_[k];
    if (packet) {
      RtpPacket rtp(packet);
      // The channel count comes from the packet's own header, so a sender whose count differs from
      // the configured one is caught before its samples land in the wrong buffers.
      if (RtpHeader::GetChannelCount(packet->Data()) != expected || rtp.GetSamplesPerChannel() != frames) break;
      for (uint32_t c = 0; c < expected; ++c) {
        if (buffers[j + c] != nullptr) rtp.ReadChannel(buffers[j + c], c, 1, 0, 0);
      }
    } else {
      for (uint32_t c = 0; c < expected; ++c) {
        float* buffer = buffers[j + c];
        if (buffer == nullptr) continue;
        for (uint32_t i = 0; i < frames; ++i) buffer[i] = 0.0f;
      }
    }
    j += expected;
  }
  // The samples are copied by now, so the packets are let go here instead of being held until the
  // next tick.
  for (std::shared_ptr<Packet>& packet : recvPackets_) packet.reset();
}

void RtpAudioManager::SendAudio(const std::vector<const float*>& buffers, uint32_t frames) {
  const std::vector<RtpSendChanInfo>& infos = manager_->GetSendChanInfos();
  const size_t channels = manager_->GetSendChanCount();
  if (infos.size() < channels) return;
  size_t total = 0;
  for (size_t k = 0; k < channels; ++k) total += Rtp::PayloadTypeChannels(infos[k].PayloadType);
  if (total != buffers.size()) return;
  sendPackets_.resize(channels);
  size_t i = 0;
  for (size_t k = 0; k < channels; ++k) {
    const uint8_t pt = infos[k].PayloadType;
    std::shared_ptr<Packet> packet(RtpPacket::Create(pt, frames));
    // rtp shares ownership of the packet, so what is written through it is in the packet moved
    // into sendPackets_ below.
    RtpPacket rtp(packet);
    const uint32_t count = Rtp::PayloadTypeChannels(pt);
    for (uint32_t c = 0; c < count; ++c, ++i) {
      if (buffers[i] != nullptr) {
        rtp.WriteChannel(buffers[i], c, 1);
      } else {
        rtp.ClearChannel(c, 0, frames);
      }
    }
    sendPackets_[k] = std::move(packet);
  }
  manager_->SendPackets(sendPackets_);
}

}  // namespace Network
