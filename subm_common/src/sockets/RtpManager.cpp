/*
 * Turns arriving RTP packets into ticks for the sync targets, and numbers and sends the packets
 * handed to SendPackets. Init builds the channels with this object as their receiver; OnRtpPacket
 * then places each packet in its channel's ring relative to seqNumPos_ and notifies the targets
 * when the timestamp advances. GetRecvPackets takes one slot from each ring and moves seqNumPos_
 * on by one, so it has to run once per tick for the window to keep up. Sending uses its own
 * counters, independent of the received ones.
 */
#include "sockets/RtpManager.h"

#include <algorithm>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "sockets/IUdpSock.h"
#include "sockets/RtpHeader.h"

namespace Network {
namespace {

std::wstring NameOr(const std::wstring& name, const wchar_t* fallback) { return name.empty() ? fallback : name; }

// A channel's peer sends one packet time in each datagram, in the channel's
// layout (payload type 0 takes two channels of 16-bit samples); that can be
// longer than one Ethernet frame's 1472 bytes, the least room a channel
// keeps.
uint32_t LargestChannelPacket(const RtpRecvChanInfo& info, uint32_t packetSamples) {
  const uint8_t pt = info.PayloadType;
  const uint64_t channels = pt == 0 ? 2u : Rtp::PayloadTypeChannels(pt);
  const uint64_t sampleBytes = pt == 0 ? 2u : Rtp::PayloadTypeSampleBytes(pt);
  // Widened to 64 bits before multiplying: 480 samples of payload type 0 give 480 * 2 * 2 = 1920
  // bytes plus the header, but 2^30 samples would already wrap a 32-bit product.
  const uint64_t bytes = kRtpHeaderSize + uint64_t(packetSamples) * sampleBytes * channels;
  return DatagramRoomFor(bytes);
}

void InitIntervalStatistics(HistogramStatistics& stat) {
  const uint64_t frequency = os::GetPerfFrequency();
  stat.Init(false, 1, frequency != 0 ? frequency : 1, 1000, 0, 50);
}

}  // namespace

// name_ has to stay declared ahead of sendStat_ and recvStat_ in the class: members are
// initialised in declaration order, and both statistics build their names from it.
RtpManager::RtpManager(const ComponentInfo& info, INetManager* netManager)
    : name_(NameOr(info.name, L"RtpManager")),
      netManager_(netManager),
      sendStat_(name_ + L".Send"),
      recvStat_(name_ + L".Recv") {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  InitIntervalStatistics(sendStat_);
  InitIntervalStatistics(recvStat_);
  WriteLevel(1, cmn::FormatW(L"RtpManager \"%ls\": Created", name_));
}

RtpManager::~RtpManager() {
  Stop();
  WriteLevel(1, cmn::FormatW(L"RtpManager \"%ls\": Destroyed", name_));
}

void RtpManager::WriteLevel(int level, std::wstring text) {
  if (log_) log_->WriteLevel(std::move(text), level);
}

void RtpManager::AddTarget(ISyncTarget* target) { targets_.insert(target); }

ErrInfo RtpManager::DelTarget(ISyncTarget* target) {
  ERRINFO(ei);
  if (targets_.erase(target) == 0) return ei.SetAppError(L"Sync target not found");
  return ei;
}

ErrInfo RtpManager::Init(const RtpManagerInfo& info) {
  // Checked before any member changes, so a rejected record leaves the previous settings and
  // channels as they were.
  ErrInfo valid = info.IsValid();
  if (!valid.IsOk()) return valid;
  ERRINFO(ei);
  sampleFreq_ = info.SampleFreq;
  packetSmplSize_ = info.PacketSmplSize;
  recvDelayMax_ = info.RecvDelayMax;
  recvDelay_ = info.RecvDelay;
  recvInfos_ = info.RecvChans;
  sendInfos_ = info.SendChans;
  autoReopen_ = info.AutoReopen;
  WriteLevel(1, cmn::FormatW(L"RtpManager \"%ls\": Init: FS = %u Packet samples = %u", name_, sampleFreq_,
                             packetSmplSize_));
  recvChans_.clear();
  for (size_t i = 0; i < recvInfos_.size(); ++i) {
    RtpRecvChanInfoEx infoEx;
    static_cast<RtpRecvChanInfo&>(infoEx) = recvInfos_[i];
    infoEx.Receiver = this;
    // One slot per packet of the window, so each offset that OnRtpPacket accepts has a place in
    // the ring.
    infoEx.SlotCount = recvDelayMax_;
    infoEx.LargestPacket = LargestChannelPacket(recvInfos_[i], packetSmplSize_);
    ComponentInfo channelInfo{cmn::FormatW(L"%ls.Recv[%d]", name_, static_cast<int>(i))};
    std::shared_ptr<RtpRecvChan> channel = RtpRecvChan::Create(channelInfo, netManager_, infoEx, autoReopen_);
    channel->Init();
    recvChans_.push_back(std::move(channel));
  }
  sendChans_.clear();
  for (size_t i = 0; i < sendInfos_.size(); ++i) {
    ComponentInfo channelInfo{cmn::FormatW(L"%ls.Send[%d]", name_, static_cast<int>(i))};
    sendChans_.push_back(std::make_shared<RtpSendChan>(channelInfo, netManager_, sendInfos_[i], autoReopen_));
  }
  return ei;
}

ErrInfo RtpManager::Start() {
  ERRINFO(ei);
  started_ = true;
  WriteLevel(1, cmn::FormatW(L"RtpManager \"%ls\": Started", name_));
  return ei;
}

void RtpManager::Stop() {
  started_ = false;
  // Stopped explicitly because clearing the vector drops only this object's reference; another
  // holder of the shared pointer would keep a channel alive.
  for (const std::shared_ptr<RtpRecvChan>& channel : recvChans_) channel->Stop();
  recvChans_.clear();
  sendChans_.clear();
  WriteLevel(1, cmn::FormatW(L"RtpManager \"%ls\": Stopped", name_));
  sendStat_.LogAndReset();
  recvStat_.LogAndReset();
}

ErrInfo RtpManager::SetSendChanAddress(size_t index, uint32_t socketIndex, const SockAddr& address) {
  ERRINFO(ei);
  if (index >= sendChans_.size()) return ei.SetAppError(L"Incorrect channel index");
  return sendChans_[index]->SetSendAddr(socketIndex, address);
}

ErrInfo RtpManager::SetSendChanAddr(size_t index, const SockAddr& address) {
  return SetSendChanAddress(index, 0, address);
}

ErrInfo RtpManager::SetSendChanAddr2(size_t index, const SockAddr& address) {
  return SetSendChanAddress(index, 1, address);
}

ErrInfo RtpManager::SetPayloadType(size_t index, uint8_t payloadType) {
  ERRINFO(ei);
  if (index >= sendChans_.size()) return ei.SetAppError(L"Incorrect channel index");
  sendChans_[index]->SetPayloadType(payloadType);
  if (index < sendInfos_.size()) sendInfos_[index].PayloadType = payloadType;
  return ei;
}

bool RtpManager::IsRecvStreamOk(size_t index) {
  if (index >= recvChans_.size()) return false;
  NAMED_MUTEX_GUARD(guard, recvChansLock_, 5, L"");
  return recvChans_[index]->IsStreamOk();
}

bool RtpManager::IsLocked() {
  NAMED_MUTEX_GUARD(guard, recvChansLock_, 5, L"");
  return locked_;
}

int64_t RtpManager::GetSeqNumPos() {
  NAMED_MUTEX_GUARD(guard, recvChansLock_, 5, L"");
  return seqNumPos_;
}

int64_t RtpManager::GetSeqNum() {
  NAMED_MUTEX_GUARD(guard, recvChansLock_, 5, L"");
  return seqNum_;
}

// A target must not remove itself from inside OnSync: erasing the element the loop stands on would
// invalidate its iterator.
void RtpManager::NotifyTargets(int64_t time) {
  for (ISyncTarget* target : targets_) target->OnSync(this, time, sampleFreq_);
}

void RtpManager::OnRtpPacket(RtpRecvChan* channel, std::unique_ptr<Packet>& packet) {
  // A datagram too short for the fixed header carries no stream.
  if (channel == nullptr || !packet || packet->Size() < kRtpHeaderSize) return;
  const uint32_t ts = RtpHeader::GetTimestamp(packet->Data());
  const uint16_t seq = RtpHeader::GetSequenceNumber(packet->Data());
  bool tick = false;
  int64_t tickTime = 0;
  {
    NAMED_MUTEX_GUARD(guard, recvChansLock_, 5, L"");
    int64_t e = 0;
    bool lostNow = false;
    if (locked_) {
      const int64_t oldSeq = seqNum_;
      // Extends the 16-bit number by its signed distance from the newest one: after 65535 an
      // arriving 0 is +1 and becomes 65536, while a late 65535 after 65536 is -1.
      e = oldSeq + static_cast<int16_t>(static_cast<uint16_t>(seq - static_cast<uint16_t>(oldSeq)));
      if (e > seqNum_) {
        seqNum_ = e;
        recvStat_.AddTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
        if (statTrigger_.IsNewPeriod()) {
          WriteLevel(3, cmn::FormatW(L"STATISTICS: %ls: SeqNumPos=%lld, SeqNum=%lld, PosInBuf=%lld", name_,
                                     static_cast<long long>(seqNumPos_), static_cast<long long>(seqNum_),
                                     static_cast<long long>(e - seqNumPos_)));
        }
      }
      // The 32-bit timestamp is extended the same way. Only an advance ticks: when two channels
      // each deliver timestamp 4800, the first raises tsMax_ and the second finds t equal to it,
      // so the targets run once.
      const int64_t oldTs = tsMax_;
      const int64_t t = oldTs + static_cast<int32_t>(ts - static_cast<uint32_t>(oldTs));
      if (t > tsMax_) {
        tsMax_ = t;
        tick = true;
      }
      // Sync is lost when reading has overtaken the newest packet or this one lies past the
      // window. With seqNumPos_ 95 and recvDelayMax_ 9, packet 103 still fits and 104 forces a
      // re-lock; a late packet such as 94 does not by itself.
      if (seqNum_ < seqNumPos_ || e >= seqNumPos_ + recvDelayMax_) {
        locked_ = false;
        lostNow = true;
        WriteLevel(0, cmn::FormatW(
                          L"%ls: RTP sync LOST: SeqNumPos=%lld, SeqNum=%lld, seq_num=%lld, old_seq_num=%lld, PosInBuf=%lld",
                          name_, static_cast<long long>(seqNumPos_), static_cast<long long>(seqNum_),
                          static_cast<long long>(e), static_cast<long long>(oldSeq),
                          static_cast<long long>(e - seqNumPos_)));
      }
    }
    if (!locked_) {
      NotifyTargets(-1);
      e = seq;
      seqNum_ = e;
      // Reading starts recvDelay_ packets behind: locking on 100 with a delay of 5 gives 95, so
      // packet 100 goes to offset 5 and comes out on the sixth read. Near sequence number 0 the
      // position is negative.
      seqNumPos_ = e - recvDelay_;
      tsMax_ = ts;
      locked_ = true;
      // A first lock ticks at once. After a loss, the tick depends on whether the timestamp had
      // moved forward before the re-lock.
      if (!lostNow) tick = true;
      WriteLevel(0, cmn::FormatW(L"%ls: RTP sync LOCK: SeqNumPos=%lld, SeqNum=%lld, PosInBuf=%lld", name_,
                                 static_cast<long long>(seqNumPos_), static_cast<long long>(seqNum_),
                                 static_cast<long long>(recvDelay_)));
    }
    const int64_t offset = e - seqNumPos_;
    // A packet older than the read position has a negative offset and is not stored. Storing moves
    // ownership out of `packet`; otherwise the caller still holds it.
    if (offset >= 0 && offset < recvDelayMax_ && offset < channel->GetSlotCount()) {
      channel->Put(static_cast<uint32_t>(offset), std::shared_ptr<Packet>(std::move(packet)));
    }
    tickTime = tsMax_;
  }
  // Called after the lock is released, because targets may answer this tick with GetRecvPackets,
  // which takes the same non-recursive lock.
  if (tick) NotifyTargets(tickTime);
}

void RtpManager::GetRecvPackets(std::vector<std::shared_ptr<Packet>>& packets) {
  NAMED_MUTEX_GUARD(guard, recvChansLock_, 5, L"");
  packets.resize(recvChans_.size());
  for (size_t i = 0; i < recvChans_.size(); ++i) packets[i] = recvChans_[i]->TakePacket();
  // Moves together with the one slot taken from each ring, since OnRtpPacket counts its Put
  // offsets from this position.
  ++seqNumPos_;
}

uint32_t RtpManager::SendPackets(std::vector<std::shared_ptr<Packet>>& packets) {
  sendStat_.AddTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
  std::vector<std::shared_ptr<Packet>> instead;
  for (size_t j = 0; j < sendChans_.size() && j < packets.size(); ++j) {
    const std::shared_ptr<Packet>& packet = packets[j];
    if (!packet || packet->Size() < kRtpHeaderSize) continue;
    RtpHeader::SetSequenceNumber(packet->Data(), static_cast<uint16_t>(sendSeq_));
    RtpHeader::SetTimestamp(packet->Data(), static_cast<uint32_t>(sendTs_));
    RtpSendChan& channel = *sendChans_[j];
    instead.clear();
    // The filter sees the packet already stamped. Its replacements go to Send without the address
    // check made for the original packet.
    if (sendFilter_ != nullptr && !sendFilter_->Filter(packet, instead)) {
      for (const std::shared_ptr<Packet>& other : instead) channel.Send(other);
    } else if (channel.GetInfo().Addr1.IsValid() || channel.GetInfo().Addr2.IsValid()) {
      channel.Send(packet);
    }
  }
  // Both advance once per call, even when a channel had no packet, so the channels share one
  // numbering. With 48 samples per packet successive calls stamp 0, 48, 96; the casts above cut
  // the 64-bit counters to the header's field widths.
  ++sendSeq_;
  sendTs_ += packetSmplSize_;
  return packetSmplSize_;
}

}  // namespace Network
