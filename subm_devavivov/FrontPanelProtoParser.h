#pragma once
// DevAvivov::FrontPanelProtoParser cuts the byte stream of a front-panel
// link into frames, one byte at a time, in place on a fixed buffer and with
// no allocation.
//
// A frame is a start byte, a command byte and a body, with no length field,
// checksum, escaping or end marker: 0xAA, command, body is a data frame,
// whose body length the owner's table dataCommands gives; 0x55, command is
// a two-byte acknowledgement, accepted for the commands of ackCommands.
// Two commands size their bodies from the body itself, overriding the
// table once enough of it has arrived: 0x01 (a screen region) after its
// fifth body byte becomes 5 + width x (height / 8) long (body bytes 3 and
// 4), 0x10 and 0x11 after their second body byte become 2 + their
// big-endian 16-bit length (body bytes 0 and 1).
//
// Resynchronisation: bytes before a start byte are skipped one at a time;
// a start byte followed by a command its table does not hold is dropped
// together with that command byte (which is not looked at as a start
// byte); inside a body nothing is recognised. Partial frames are kept
// between calls, so a frame may arrive in any number of pieces and one
// piece may carry several frames.
//
// A frame is at most kBufferSize (2048) bytes. The byte that would make it
// longer fails with "Buffer too small."; the parser then drops the frame
// and is back in WaitStart, so the next good frame comes out.
//
// Life cycle: construct, fill dataCommands and ackCommands, then feed
// bytes; the tables are read at every frame and may be changed between
// frames.
//
// Thread affinity: none inside; one thread feeds a parser (no lock).

#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "core/ErrInfo.h"

namespace DevAvivov {

class FrontPanelProtoParser {
 public:
  enum State : uint8_t {
    WaitStart = 1,
    WaitCommand = 2,
    ReadBody = 3,
    FrameReady = 4,
  };

  // The longest frame, start and command bytes included.
  static constexpr uint64_t kBufferSize = 2048;

  FrontPanelProtoParser() = default;

  // Advances the state machine by one byte. Fails with "Buffer too small."
  // when the frame being assembled already holds kBufferSize bytes; the
  // byte and the frame are then dropped and the parser is reset.
  ErrInfo AddToBuffer(uint8_t byte);

  // Feeds `byte`; when it completes a frame, copies the frame (received + 2
  // bytes: start, command, body) to `out`, sets *outLength, resets and
  // returns true. `out` must hold kBufferSize bytes. A failure of
  // AddToBuffer returns false and is handed to `failure` when given (else
  // it is logged as an unchecked failure).
  bool Parse(uint8_t byte, uint8_t* out, uint64_t* outLength, ErrInfo* failure = nullptr);

  // Back to WaitStart with empty counters; the buffer is not cleared.
  void Reset();

  State GetState() const { return static_cast<State>(state_); }
  // The bytes of the frame being assembled.
  uint64_t GetLength() const { return length_; }
  const uint8_t* GetBuffer() const { return buffer_.data(); }

  // Body length per data-frame command.
  std::map<uint8_t, uint64_t> dataCommands;
  // Commands accepted in acknowledgement frames.
  std::set<uint8_t> ackCommands;

 private:
  // What one byte did.
  enum class Step : uint8_t { Consumed, Ready, Overflow };

  Step Advance(uint8_t byte);
  bool Store(uint8_t byte);
  ErrInfo Overflowed();

  uint8_t state_ = WaitStart;
  std::array<uint8_t, kBufferSize> buffer_{};
  uint64_t length_ = 0;
  uint64_t expected_ = 0;
  uint64_t received_ = 0;
  uint8_t start_ = 0;
  uint8_t command_ = 0;
};

// Fills the tables of the KV514 link: data frames 0x01 (1029, sized by the
// screen-region rule), 0x0E (1), 0x13 (4), 0x15 (34), 0x20 (4), 0x21 (4),
// 0x30 (8); acknowledgements of 0x02, 0x0E, 0x13, 0x20 and 0x30.
void FillKv514Tables(FrontPanelProtoParser& parser);

}  // namespace DevAvivov
