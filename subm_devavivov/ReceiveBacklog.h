#pragma once
// DevAvivov::ReceiveBacklog bounds the received bytes that a link has
// handed on and its owner has not finished with yet. Before each chunk the
// link's socket reads, the network thread asks MayReceive: while a chunk
// would take the bytes held beyond the limit, the answer is no, the socket
// stops reading and the peer is held back by TCP itself; nothing waits. The
// release that makes room again calls the resume callback (the link asks
// its socket to read on). The packet handed on is a tracked alias of the
// received one: its bytes count until the last copy of that alias is gone
// (handled, or dropped with the event that carried it), whichever thread
// lets it go.
//
// A chunk is let in when nothing is held, so a limit below the receive
// chunk still moves. Hold stops the reading for good (the owner's consumer
// is going away and must not be fed any more); Close refuses everything
// until Open.
//
// Life cycle: made by the link with std::make_shared (the tracked packets
// keep it alive, also past the link); Open at the link's start, Close at
// its stop; the link clears the resume callback before the socket it
// reaches goes.
//
// Thread affinity: any thread. One mutex guards the counts; a second one is
// held while the resume callback runs, so that clearing the callback waits
// for a call in flight. A tracked packet may be released on any thread,
// also one that holds locks of its own: the release takes these two
// mutexes only, and the callback must take no lock either.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Network {
class Packet;
}

namespace DevAvivov {

class ReceiveBacklog : public std::enable_shared_from_this<ReceiveBacklog> {
 public:
  explicit ReceiveBacklog(uint64_t limitBytes);

  // Whether a chunk of up to `chunkBytes` may be read now. A no for lack
  // of room is remembered: the release that makes room for the chunk calls
  // the resume callback.
  bool MayReceive(uint64_t chunkBytes);
  // The tracked alias of `packet`, counted at once; null while held or
  // closed (the packet is dropped). Never waits.
  std::shared_ptr<Network::Packet> Admit(const std::shared_ptr<Network::Packet>& packet);
  // What a release that makes room after a no calls (on the releasing
  // thread); empty: nothing. Waits for a call in flight.
  void SetOnRoom(std::function<void()> onRoom);

  void Open();
  void Hold();
  void Close();

  uint64_t LimitBytes() const { return limit_; }
  uint64_t HeldBytes() const;
  // The most bytes held at once since the construction.
  uint64_t PeakBytes() const;
  // Times the reading was stopped for lack of room.
  uint64_t Stalls() const;

 private:
  void Release(uint64_t bytes);

  const uint64_t limit_;
  mutable std::mutex mutex_;
  uint64_t held_ = 0;
  uint64_t peak_ = 0;
  uint64_t stalls_ = 0;
  // The chunk a no was given for (0: none pending).
  uint64_t stalledChunk_ = 0;
  bool holding_ = false;
  bool closed_ = false;
  std::mutex onRoomMutex_;
  std::function<void()> onRoom_;
};

}  // namespace DevAvivov
