/*
 * Decides for each outgoing packet whether it is sent now, destroyed or kept for later, by
 * counting packets down in a repeating pattern. Init picks the mode and loads the counters, and
 * Process spends them.
 */
#include "rtp/send/RtpDistort.h"

namespace Network {

std::shared_ptr<IRtpDistort> RtpDistort::Create() { return std::make_shared<RtpDistort>(); }

void RtpDistort::Init(const DistortRtpCfg& cfg) {
  if (cfg.Drop != 0) {
    mode_ = Mode::Drop;
  } else if (cfg.Delay != 0) {
    mode_ = Mode::Hold;
  } else {
    mode_ = Mode::Pass;
  }
  period_ = cfg.Period;
  drop_ = cfg.Drop;
  delay_ = cfg.Delay;
  passLeft_ = period_;
  dropLeft_ = drop_;
  holdLeft_ = delay_;
}

std::vector<PacketPtr> RtpDistort::ReleaseHeldWith(PacketPtr packet) {
  std::vector<PacketPtr> out = std::move(held_);
  // A moved-from vector has no promised content, so it is emptied explicitly.
  held_.clear();
  out.push_back(std::move(packet));
  return out;
}

std::vector<PacketPtr> RtpDistort::Process(PacketPtr packet) {
  std::vector<PacketPtr> out;
  switch (mode_) {
    case Mode::Pass:
      out.push_back(std::move(packet));
      return out;
    case Mode::Drop:
      if (passLeft_ != 0) {
        --passLeft_;
        out.push_back(std::move(packet));
      } else if (dropLeft_ != 0) {
        // The packet is destroyed on return, as out stays empty.
        --dropLeft_;
      } else {
        // With Period 3 and Drop 2, packets 1 to 3 go out, 4 and 5 are destroyed, and 6 reloads
        // the counters and goes out.
        dropLeft_ = drop_;
        passLeft_ = period_;
        out.push_back(std::move(packet));
      }
      return out;
    case Mode::Hold:
      if (passLeft_ != 0) {
        --passLeft_;
        return ReleaseHeldWith(std::move(packet));
      }
      if (holdLeft_ != 0) {
        --holdLeft_;
        held_.push_back(std::move(packet));
        return out;
      }
      holdLeft_ = delay_;
      passLeft_ = period_;
      return ReleaseHeldWith(std::move(packet));
  }
  return out;
}

}  // namespace Network
