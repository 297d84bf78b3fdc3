#pragma once
// What the host knows of one Ambrelink networked audio unit: its model (unit
// type) with the model names, and the description it gives of itself in its
// "dev_info" answer. DeviceInfoEx adds the two addresses of the discovery
// that found the unit: the host's own interface address through which it
// answered and the address it answered from.
//
// The unit-type names form a two-way table built on first use and only read
// afterwards; an unknown code has an empty name, an unknown name the code 0.
//
// Thread affinity: none; plain values, and a table that is only read.

#include <cstdint>
#include <string>
#include <string_view>

#include "sockets/SockAddr.h"

namespace Network {
class JsonMsgDevInfo;
}

namespace Ambrelink {

// The models. Kept as a 32-bit int wherever it is stored or sent.
enum class UnitType : int32_t {
  Kv140 = 0,
  Kv260 = 1,
  Kv2 = 2,
};

// "KV140", "KV260", "KV2"; empty for any other code.
std::wstring UnitTypeToText(int32_t code);
// The code of an exact (case-sensitive) name; 0 for any other text.
int32_t UnitTypeFromText(std::wstring_view text);

struct DeviceInfo {
  int32_t unitType = 0;
  std::wstring unitId;  // the unit's name
  int32_t hardware = 0;
  int32_t firmware = 0;
  int32_t software = 0;
  int32_t audioProtocol = 0;
  int32_t controlProtocol = 0;
  uint16_t rtpPort = 0;
  int32_t inputs = 0;   // input streams of two channels each (recorded)
  int32_t outputs = 0;  // output streams of two channels each (played)
  int32_t sampleRate = 0;  // Hz; 0 when the unit does not fix one
};

struct DeviceInfoEx : DeviceInfo {
  Network::SockAddr localAddress;   // the host's interface address
  Network::SockAddr deviceAddress;  // where the unit answered from
};

// Fills `info` from a received "dev_info": the unit-type code of its name
// (0 for an unknown one), the low 16 bits of "rtp_port", and 48000 Hz for
// every model but the KV140, which reports its rate in its "state".
void MakeDeviceInfo(DeviceInfo& info, const Network::JsonMsgDevInfo& message);

}  // namespace Ambrelink
