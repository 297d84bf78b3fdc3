#pragma once
// The DECT records of the KV516N control that travel between the emulated
// KV514 and its front-panel board: Dect516NClientData, sent to the board,
// and Dect516NServerData, reported by it.
//
// Thread affinity: none; plain values.

#include <cstdint>

namespace DevAvivov {
namespace Message {

// The KV516N DECT control's action for the board (nine bytes): byte 0 the
// client state parameter id; byte 1 the board number in the high four bits
// and the controller number plus one in the low four; bytes 2 to 6 the
// DECT id, 40 bits, most significant byte first; byte 7 the user value;
// byte 8 0.
struct Dect516NClientData {
  uint8_t bytes[9] = {};

  uint8_t ParamId() const { return bytes[0]; }
  uint8_t BoardAndController() const { return bytes[1]; }
};
static_assert(sizeof(Dect516NClientData) == 9);

// The board's DECT lamp data (body bytes 0 to 2 of a 0x13 frame): byte 1
// the board number (high four bits) and controller number (low four
// bits), byte 2 the lamp bits of that controller; byte 0 is not used.
struct Dect516NServerData {
  uint8_t bytes[3] = {};
};
static_assert(sizeof(Dect516NServerData) == 3);

}  // namespace Message
}  // namespace DevAvivov
