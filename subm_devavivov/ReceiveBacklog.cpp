/*
 * Counts the bytes of packets handed on and refuses reads that would exceed the limit. Admit adds
 * a packet's size and returns an alias whose deleter calls Release; Release subtracts the size
 * and, if a refused chunk now fits, runs the callback given to SetOnRoom.
 */
#include "subm_devavivov/ReceiveBacklog.h"

#include <algorithm>

#include "sockets/Packet.h"

namespace DevAvivov {

ReceiveBacklog::ReceiveBacklog(uint64_t limitBytes) : limit_(limitBytes) {}

bool ReceiveBacklog::MayReceive(uint64_t chunkBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || holding_) return false;
  if (held_ == 0 || held_ + chunkBytes <= limit_) return true;
  if (stalledChunk_ == 0) ++stalls_;
  // At least 1, because 0 means no refusal is pending; repeated refusals until then count as one
  // stall.
  stalledChunk_ = std::max<uint64_t>(chunkBytes, 1);
  return false;
}

std::shared_ptr<Network::Packet> ReceiveBacklog::Admit(const std::shared_ptr<Network::Packet>& packet) {
  if (!packet) return nullptr;
  const uint64_t size = packet->Size();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || holding_) return nullptr;
    held_ += size;
    peak_ = std::max(peak_, held_);
  }
  // The alias shares the packet's bytes; its deleter lets the received
  // packet go and gives the bytes back.
  std::shared_ptr<ReceiveBacklog> self = shared_from_this();
  return std::shared_ptr<Network::Packet>(packet.get(), [self, held = std::shared_ptr<Network::Packet>(packet), size](Network::Packet*) mutable {
    // Let go before Release, which may start the next read.
    held.reset();
    self->Release(size);
  });
}

void ReceiveBacklog::Release(uint64_t bytes) {
  bool room = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= std::min(held_, bytes);
    // With a limit of 65536 and a refused chunk of 8192, room returns once held_ is down to 57344.
    if (stalledChunk_ != 0 && !closed_ && !holding_ && (held_ == 0 || held_ + stalledChunk_ <= limit_)) {
      stalledChunk_ = 0;
      room = true;
    }
  }
  if (!room) return;
  // mutex_ is free again here, so a callback leading back to MayReceive does not lock it twice.
  std::lock_guard<std::mutex> lock(onRoomMutex_);
  if (onRoom_) onRoom_();
}

void ReceiveBacklog::SetOnRoom(std::function<void()> onRoom) {
  std::lock_guard<std::mutex> lock(onRoomMutex_);
  onRoom_ = std::move(onRoom);
}

void ReceiveBacklog::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = false;
  holding_ = false;
  // held_ stays: packets from before the reopening still count until released.
  stalledChunk_ = 0;
}

void ReceiveBacklog::Hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  holding_ = true;
}

void ReceiveBacklog::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
}

uint64_t ReceiveBacklog::HeldBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

uint64_t ReceiveBacklog::PeakBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

uint64_t ReceiveBacklog::Stalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stalls_;
}

}  // namespace DevAvivov
