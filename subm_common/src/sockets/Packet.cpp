/*
 * Implements the packet buffer's append at the end and removal from the front.
 */
#include "sockets/Packet.h"

#include <cstring>

namespace Network {

void Packet::Append(const void* data, size_t length) {
  if (data == nullptr || length == 0) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + length);
}

void Packet::EraseFront(size_t count) {
  if (count == 0) return;
  if (count >= bytes_.size()) {
    bytes_.clear();
    return;
  }
  // The ranges may overlap, hence memmove: erasing 4 of 10 bytes moves bytes 4..9 to 0..5 and
  // leaves size 6.
  std::memmove(bytes_.data(), bytes_.data() + count, bytes_.size() - count);
  bytes_.resize(bytes_.size() - count);
}

}  // namespace Network
