#include "subm_devavivov/ReceiveBacklog.h"

#include <algorithm>

#include "sockets/Packet.h"

namespace DevAvivov {

ReceiveBacklog::ReceiveBacklog(uint64_t limitBytes) : limit_(limitBytes) {}

std::shared_ptr<Network::Packet> ReceiveBacklog::Admit(const std::shared_ptr<Network::Packet>& packet) {
  if (!packet) return nullptr;
  const uint64_t size = packet->Size();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto hasRoom = [&] { return closed_ || (!holding_ && (held_ == 0 || held_ + size <= limit_)); };
    if (!hasRoom()) {
      ++waits_;
      room_.wait(lock, hasRoom);
    }
    if (closed_) return nullptr;
    held_ += size;
    peak_ = std::max(peak_, held_);
  }
  // The alias shares the packet's bytes; its deleter lets the received
  // packet go and gives the bytes back.
  std::shared_ptr<ReceiveBacklog> self = shared_from_this();
  return std::shared_ptr<Network::Packet>(packet.get(), [self, held = std::shared_ptr<Network::Packet>(packet), size](Network::Packet*) mutable {
    held.reset();
    self->Release(size);
  });
}

void ReceiveBacklog::Release(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ -= std::min(held_, bytes);
  room_.notify_all();
}

void ReceiveBacklog::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = false;
  holding_ = false;
}

void ReceiveBacklog::Hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  holding_ = true;
}

void ReceiveBacklog::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  room_.notify_all();
}

uint64_t ReceiveBacklog::HeldBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

uint64_t ReceiveBacklog::PeakBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

uint64_t ReceiveBacklog::Waits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waits_;
}

}  // namespace DevAvivov
