#pragma once
// Network::Packet: the byte buffer in which data travels between sockets,
// packet pipes, the JSON transport and the RTP path. It holds the payload
// exactly as sent or received, nothing more. Packets are handed on by
// std::unique_ptr (receive paths, pipes) or std::shared_ptr (TCP send queue).
//
// Thread affinity: none; a packet is used by the thread that holds its owner.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Network {

class Packet {
 public:
  explicit Packet(size_t capacity = 0) { bytes_.reserve(capacity); }
  virtual ~Packet() = default;

  static std::unique_ptr<Packet> Create(size_t capacity) { return std::make_unique<Packet>(capacity); }

  size_t Size() const { return bytes_.size(); }
  size_t Capacity() const { return bytes_.capacity(); }
  uint8_t* Data() { return bytes_.data(); }
  const uint8_t* Data() const { return bytes_.data(); }

  // Grows the capacity to at least `capacity`; never shrinks.
  void Reserve(size_t capacity) { bytes_.reserve(capacity); }
  // Shorter drops the tail; longer appends zero bytes.
  void Resize(size_t size) { bytes_.resize(size); }
  // A null source or zero length changes nothing.
  void Append(const void* data, size_t length);
  // Removes the first `count` bytes in place (how a partly sent TCP packet
  // keeps its unsent tail); a count at or above the size empties the packet.
  void EraseFront(size_t count);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace Network
