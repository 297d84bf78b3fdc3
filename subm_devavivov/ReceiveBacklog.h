#pragma once
// DevAvivov::ReceiveBacklog bounds the received bytes that a link has
// handed on and its owner has not finished with yet. The network thread
// admits each packet before it hands it on: while the packet would take
// the bytes held beyond the limit, it waits, so the socket is not read
// and the peer is held back by TCP itself. The packet handed on is a
// tracked alias of the received one: its bytes count until the last copy
// of that alias is gone (handled, or dropped with the event that carried
// it), whichever thread lets it go.
//
// A packet larger than the limit is admitted when nothing is held, so a
// limit below the receive chunk still moves. Hold stops every admission
// (the owner's consumer is going away and must not be fed any more);
// Close ends every wait and refuses everything until Open.
//
// Life cycle: made by the link with std::make_shared (the tracked packets
// keep it alive); Open at the link's start, Close at its stop.
//
// Thread affinity: any thread; one mutex guards the counts, and waiters
// sleep on its condition variable. A tracked packet may be released on
// any thread, also one that holds locks of its own: the release takes
// only this mutex.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Network {
class Packet;
}

namespace DevAvivov {

class ReceiveBacklog : public std::enable_shared_from_this<ReceiveBacklog> {
 public:
  explicit ReceiveBacklog(uint64_t limitBytes);

  // Waits for room and returns the tracked alias of `packet`; null when
  // the backlog is closed (before or during the wait).
  std::shared_ptr<Network::Packet> Admit(const std::shared_ptr<Network::Packet>& packet);

  void Open();
  void Hold();
  void Close();

  uint64_t LimitBytes() const { return limit_; }
  uint64_t HeldBytes() const;
  // The most bytes held at once since the construction.
  uint64_t PeakBytes() const;
  // Admissions that had to wait for room.
  uint64_t Waits() const;

 private:
  void Release(uint64_t bytes);

  const uint64_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  uint64_t held_ = 0;
  uint64_t peak_ = 0;
  uint64_t waits_ = 0;
  bool holding_ = false;
  bool closed_ = false;
};

}  // namespace DevAvivov
