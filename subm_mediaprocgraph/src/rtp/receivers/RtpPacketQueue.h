#pragma once
// Network::RtpPacketQueue: puts the RTP packets of one incoming stream back
// into sequence-number order over a small window of W slots and hands them on
// one at a time; every missing number is handed on as an empty packet so that
// the renderer, decoder or stretch buffer behind can fill the gap. A number
// far from the expected one resynchronises the queue on it. Only the 16-bit
// sequence number of the fixed header is read (the owner has checked that
// the packet holds one).
//
// With d = sequence number - expected (signed 16-bit): d = 0 goes out with
// every held packet that follows it; d = -1 (a repeat) is dropped silently;
// -R <= d <= -2 is late (dropped); d < -R resyncs backward; 1 <= d <= W is
// held in slot d - 1; W < d <= 2W skips the gap; d > 2W resyncs forward.
//
// Life cycle: constructed with its receiver (W 4, R 200, expecting 0); Init
// at every receiver Init allocates the slots; Release at every receiver
// Deinit destroys them with what they hold, and no packet may be pushed
// until the next Init. The expected number survives Release and Init.
//
// Failure promises: a push never fails; every packet is handed on, held or
// destroyed. Pushes before Init hand on or drop but hold nothing.
//
// Thread affinity: no lock. The owner serialises every call: pushes come from
// its packet path, Init, Release, SetOutput and AddEventHandler from its
// set-up while no packets flow. Output and subscribers run inside Push.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/IDebugLog.h"
#include "diag/StatisticsPeriod.h"
#include "sockets/Packet.h"

namespace Network {

enum class RtpInQueueEvent : uint32_t {
  LatePacket = 0,
  ResyncBackward = 1,
  GapSkipped = 2,
  ResyncForward = 3,
  HeldDropped = 4,
  HeldReleased = 5,
  PacketMissing = 6,
};

class RtpPacketQueue {
 public:
  using Output = std::function<void(std::unique_ptr<Packet>)>;
  using EventHandler = std::function<void(RtpInQueueEvent)>;

  // The name is the stream's, used in the log lines.
  explicit RtpPacketQueue(const std::wstring& name);
  ~RtpPacketQueue();
  RtpPacketQueue(const RtpPacketQueue&) = delete;
  RtpPacketQueue& operator=(const RtpPacketQueue&) = delete;

  // W slots (empty) and the backward resync distance R.
  void Init(uint32_t window, uint32_t threshold);
  // Receives every packet handed on; an empty pointer is one missing packet.
  void SetOutput(Output output);
  void AddEventHandler(EventHandler handler);
  // An empty pointer is ignored.
  void Push(std::unique_ptr<Packet> packet);
  void Release();

  // For tests and diagnostics.
  uint64_t GetExpected() const { return expected_; }
  uint32_t GetHeldCount() const { return heldCount_; }
  uint32_t GetWindow() const { return window_; }

 private:
  void HandOn(std::unique_ptr<Packet> packet);
  void Raise(RtpInQueueEvent event);
  void Resync(std::unique_ptr<Packet> packet, uint16_t sequence, int32_t difference);
  void ReportMissing();

  uint32_t window_ = 4;
  uint32_t threshold_ = 200;
  std::wstring name_;
  std::shared_ptr<IDebugLog> log_;
  uint64_t expected_ = 0;
  std::vector<std::unique_ptr<Packet>> slots_;
  uint32_t heldCount_ = 0;
  std::vector<EventHandler> subscribers_;
  Output output_;
  uint32_t missingCount_ = 0;
  PeriodTrigger reportTrigger_{1};
};

}  // namespace Network
