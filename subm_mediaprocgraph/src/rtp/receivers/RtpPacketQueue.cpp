/*
 * Sorts one stream's packets by sequence number. Push measures how far a packet lies from the
 * expected number and picks one branch: hand on, hold, drop, skip a gap or resync. Packets and
 * gaps leave through HandOn, while Raise tells the subscribers what happened. The expected number
 * and the slots must move together, since a slot's index has meaning only relative to that number.
 */
#include "rtp/receivers/RtpPacketQueue.h"

#include <algorithm>

#include "core/FormatW.h"
#include "diag/Environment.h"
#include "sockets/RtpHeader.h"

namespace Network {

namespace {

// Windows and thresholds beyond half the sequence space could not tell
// ahead from behind; larger ones are cut to these.
constexpr uint32_t kMaxWindow = 4096;
constexpr uint32_t kMaxThreshold = 32767;

}  // namespace

RtpPacketQueue::RtpPacketQueue(const std::wstring& name) : name_(name) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
}

RtpPacketQueue::~RtpPacketQueue() = default;

void RtpPacketQueue::Init(uint32_t window, uint32_t threshold) {
  window_ = std::min(window, kMaxWindow);
  threshold_ = std::min(threshold, kMaxThreshold);
  // Clearing first destroys packets left from an earlier Init; resize alone would keep them.
  slots_.clear();
  slots_.resize(window_);
  heldCount_ = 0;
}

void RtpPacketQueue::SetOutput(Output output) { output_ = std::move(output); }

void RtpPacketQueue::AddEventHandler(EventHandler handler) { subscribers_.push_back(std::move(handler)); }

void RtpPacketQueue::Release() {
  slots_.clear();
  heldCount_ = 0;
}

void RtpPacketQueue::HandOn(std::unique_ptr<Packet> packet) {
  if (output_) output_(std::move(packet));
}

void RtpPacketQueue::Raise(RtpInQueueEvent event) {
  // Counted here, so the periodic log line works without subscribers.
  if (event == RtpInQueueEvent::PacketMissing) ++missingCount_;
  for (const EventHandler& handler : subscribers_) {
    if (handler) handler(event);
  }
}

void RtpPacketQueue::Push(std::unique_ptr<Packet> packet) {
  if (!packet || packet->Size() < kRtpHeaderSize) return;
  const uint16_t sequence = RtpHeader::GetSequenceNumber(packet->Data());
  // The 16-bit subtraction makes wrap-around harmless: with 65534 expected, number 1 gives 3, not
  // a large negative step.
  const auto difference = int32_t(int16_t(uint16_t(sequence - uint16_t(expected_ & 0xFFFF))));
  // Before Init and after Release there are no slots: nothing is held.
  const auto window = int32_t(std::min<size_t>(window_, slots_.size()));
  const auto threshold = int32_t(threshold_);

  if (difference == 0) {
    HandOn(std::move(packet));
    ++expected_;
    uint32_t released = 0;
    if (heldCount_ != 0) {
      // Stops at the first empty slot, because that number is still awaited.
      for (auto& slot : slots_) {
        if (!slot) break;
        HandOn(std::move(slot));
        --heldCount_;
        ++expected_;
        ++released;
      }
    }
    if (released > 0) Raise(RtpInQueueEvent::HeldReleased);
    // Slot k now stands for the number after the one just handed on.
    const size_t shift = std::min<size_t>(released + 1, slots_.size());
    // With 10 expected and 11 and 13 held, packet 10 releases 11 and leaves 12 expected. The shift
    // is 2, so 13 moves from slot 2 to slot 0. The extra step passes over the empty slot that
    // ended the run.
    std::move(slots_.begin() + std::ptrdiff_t(shift), slots_.end(), slots_.begin());
    for (size_t k = slots_.size() - shift; k < slots_.size(); ++k) slots_[k].reset();
  } else if (difference == -1) {
    packet.reset();
  } else if (difference < 0 && difference >= -threshold) {
    Raise(RtpInQueueEvent::LatePacket);
    packet.reset();
  } else if (difference < 0) {
    Raise(RtpInQueueEvent::ResyncBackward);
    Resync(std::move(packet), sequence, difference);
  } else if (difference <= window) {
    auto& slot = slots_[size_t(difference - 1)];
    // A repeat of a held number replaces the packet without being counted twice.
    if (!slot) ++heldCount_;
    slot = std::move(packet);
  } else if (difference <= 2 * window) {
    Raise(RtpInQueueEvent::GapSkipped);
    HandOn(nullptr);
    Raise(RtpInQueueEvent::PacketMissing);
    for (auto& slot : slots_) {
      if (slot) {
        HandOn(std::move(slot));
      } else {
        HandOn(nullptr);
        Raise(RtpInQueueEvent::PacketMissing);
      }
    }
    // With W 4, 10 expected and 16 arriving, 10 went out empty and the slots covered 11 to 14;
    // this loop adds 15, so exactly d numbers precede the packet.
    for (int32_t k = 0; k < difference - window - 1; ++k) {
      HandOn(nullptr);
      Raise(RtpInQueueEvent::PacketMissing);
    }
    heldCount_ = 0;
    expected_ += uint64_t(difference);
    HandOn(std::move(packet));
    ++expected_;
  } else {
    Raise(RtpInQueueEvent::ResyncForward);
    Resync(std::move(packet), sequence, difference);
  }
  ReportMissing();
}

void RtpPacketQueue::Resync(std::unique_ptr<Packet> packet, uint16_t sequence, int32_t difference) {
  WriteLog(log_, 0,
           cmn::FormatW(L"%ls: RTP stream sync RESET: ExpectedSeqNum=%lld, seq_num=%lld, seq_num_hdr=%d, "
                        L"PacketQueueNonEmptyCount=%d",
                        name_, static_cast<long long>(expected_), static_cast<long long>(expected_) + difference,
                        int(sequence), int(heldCount_)));
  // Held packets are destroyed, not handed on, since their slots relate to the old expected
  // number.
  if (heldCount_ != 0) {
    for (auto& slot : slots_) slot.reset();
    heldCount_ = 0;
    Raise(RtpInQueueEvent::HeldDropped);
  }
  expected_ = sequence;
  HandOn(std::move(packet));
  ++expected_;
}

void RtpPacketQueue::ReportMissing() {
  // The count is tested first, so the trigger is not asked while nothing is missing; otherwise the
  // count keeps growing until a new period.
  if (missingCount_ == 0 || !reportTrigger_.IsNewPeriod()) return;
  WriteLog(log_, 0, cmn::FormatW(L"%ls: RTP stream zero packets count: %u", name_, missingCount_));
  missingCount_ = 0;
}

}  // namespace Network
