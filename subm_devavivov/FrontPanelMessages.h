#pragma once
// The records that travel between the emulated KV514 and its front-panel
// board: the frame commands, the DECT records of the KV516N control
// (Dect516NClientData, sent to the board, and Dect516NServerData, reported
// by it) and the front-panel messages handed to the window
// (FrontPanelMsg, FrontPanelMsgScreen).
//
// Thread affinity: none; plain values.

#include <cstdint>

namespace DevAvivov {

// The first byte of a frame.
enum FrontPanelStart : uint8_t {
  kFrameData = 0xAA,  // a data frame: start, command, body
  kFrameAck = 0x55,   // an acknowledgement: start, command
};

// The command byte of a frame.
enum FrontPanelCommand : uint8_t {
  kCmdScreen = 0x01,          // screen region (from the board)
  kCmdJoystick = 0x02,        // joystick action (to the board)
  kCmdIdentity = 0x0E,        // identity query (from) and answer (to)
  kCmdDectClient = 0x12,      // DECT control action (to)
  kCmdDectServer = 0x13,      // DECT lamp data (from)
  kCmdUnknown15 = 0x15,       // accepted, not interpreted
  kCmdGpi = 0x20,             // general-purpose inputs (both ways)
  kCmdGpo = 0x21,             // general-purpose outputs (from)
  kCmdTappedChannel = 0x30,   // tapped channel (both ways)
  kCmdBoardTypes = 0x40,      // board types (to)
};

// A front-panel message for the window: the start and command bytes of the
// frame it came from; the concrete message derives from it (a screen region
// for command 0x01) and is found with AsScreen.
struct FrontPanelMsg {
  virtual ~FrontPanelMsg() = default;

  uint8_t start = kFrameData;
  uint8_t command = 0;
};

// A screen region (command 0x01): screen (always 0 here), x, y, width and
// height in pixels, then (height / 8) bands of `width` pixel bytes, band by
// band; in band k, byte c holds column x + c, bit n (bit 0 first) the pixel
// of row y + 8k + n. The fields follow the frame's bytes in its order.
struct FrontPanelMsgScreen : FrontPanelMsg {
  static constexpr uint32_t kMaxPixelBytes = 1024;  // 128 x 64 pixels

  FrontPanelMsgScreen() { command = kCmdScreen; }

  uint8_t screen = 0;
  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t pixels[kMaxPixelBytes] = {};

  // The pixel bytes the region uses: width x (height / 8).
  uint32_t PixelBytes() const { return uint32_t(width) * uint32_t(height / 8); }
};

// The screen region behind `msg`, or null when it is another message.
inline const FrontPanelMsgScreen* AsScreen(const FrontPanelMsg* msg) {
  return dynamic_cast<const FrontPanelMsgScreen*>(msg);
}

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
