#pragma once
// Network::RtpDistort: a test disturbance of the RTP send path. Placed
// between a sender and its sockets, it drops packets or holds them back and
// releases them late in a fixed pattern, so that the receiving side's
// reordering, loss handling and stretch buffers can be exercised.
//
// Life cycle: made by Create() (all counts 0: every packet passes), set up
// once by Init, shared with the senders through their send settings. Packets
// still held are destroyed with the object.
//
// Modes, from the settings: drop (Drop != 0), hold (Drop == 0, Delay != 0),
// pass (both 0). After Init the first Period packets go out, the next Drop
// are destroyed (or Delay are held); the packet after them reloads the
// counters and goes out (releasing the held packets just ahead of itself).
// So each later cycle sends Period + 1 packets.
//
// Thread affinity: no lock of its own. The sender calls Process under its
// send lock; one object fed by two senders needs a lock around it.

#include <cstdint>
#include <memory>
#include <vector>

#include "sockets/Packet.h"

namespace Network {

// The emulator's "DistortRtpCfg" setting; counts are in packets.
struct DistortRtpCfg {
  bool On = false;
  uint32_t Period = 0;
  uint32_t Drop = 0;
  uint32_t Delay = 0;

  bool operator==(const DistortRtpCfg&) const = default;
};

using PacketPtr = std::unique_ptr<Packet>;

class IRtpDistort {
 public:
  virtual ~IRtpDistort() = default;
  virtual void Init(const DistortRtpCfg& cfg) = 0;
  // Takes the packet; returns the packets to send now, in sending order.
  virtual std::vector<PacketPtr> Process(PacketPtr packet) = 0;
};

class RtpDistort final : public IRtpDistort {
 public:
  static std::shared_ptr<IRtpDistort> Create();

  void Init(const DistortRtpCfg& cfg) override;
  std::vector<PacketPtr> Process(PacketPtr packet) override;

 private:
  enum class Mode { Pass, Drop, Hold };

  std::vector<PacketPtr> ReleaseHeldWith(PacketPtr packet);

  Mode mode_ = Mode::Drop;
  uint32_t period_ = 0;
  uint32_t drop_ = 0;
  uint32_t delay_ = 0;
  uint32_t passLeft_ = 0;
  uint32_t dropLeft_ = 0;
  uint32_t holdLeft_ = 0;
  std::vector<PacketPtr> held_;
};

}  // namespace Network
