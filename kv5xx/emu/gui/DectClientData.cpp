/*
 * Reads a hexadecimal id text into a 40-bit number and packs it, together with a parameter, a
 * board and controller address and a user value, into the byte message for the front panel.
 */
#include "kv5xx/emu/gui/DectClientData.h"

namespace Kv5xx {

namespace {

constexpr int kIdBytes = 5;
// The one is 64 bits wide because the shift is by 40; the mask is 0xFFFFFFFFFF.
constexpr uint64_t kIdMask = (uint64_t{1} << (8 * kIdBytes)) - 1;

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

std::optional<uint64_t> ParseDectId(const QString& id) {
  uint64_t value = 0;
  for (QChar c : id) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    // Shifting out the high digits keeps the low 40 bits of any length.
    value = ((value << 4) | static_cast<uint64_t>(digit)) & kIdMask;
  }
  return value;
}

DevAvivov::Message::Dect516NClientData MakeDectClientData(int paramId, int board, int controller, int userValue,
                                                          uint64_t dectId) {
  DevAvivov::Message::Dect516NClientData data;
  data.bytes[0] = static_cast<uint8_t>(paramId & 0xFF);
  // Board 2 with controller 3 gives 0x24.
  data.bytes[1] = static_cast<uint8_t>(((board & 0x0F) << 4) | ((controller + 1) & 0x0F));
  for (int i = 0; i < kIdBytes; ++i) {
    // The shift runs 32, 24, 16, 8, 0, so byte 2 takes the id's top byte.
    data.bytes[2 + i] = static_cast<uint8_t>((dectId >> (8 * (kIdBytes - 1 - i))) & 0xFF);
  }
  data.bytes[7] = static_cast<uint8_t>(userValue & 0xFF);
  return data;
}

}  // namespace Kv5xx
