#pragma once
// Kv5xx::EmuNetConfig: the emulated panel's addresses and ports: its own
// main and reserve addresses, the main and reserve addresses and the ports
// of servers A and B, its RTP and UDP ports, the front-panel board it talks
// to (KV514), the streaming protocol, and whether the own addresses follow
// the servers' subnets at start-up (AutoSelfIpEnabled). Stored under
// "EmuNetConfig0" (Kv5xx::EmuNetConfigKey).
//
// JSON: one member per field, addresses as strings, ports as unsigned
// numbers, "Protocol" by name. "RtpProtocolVersion" is written and never
// read (the record always holds 5). Reading never fails: a missing or
// mistyped key reads as empty, 0, RtpOverUdp, false, 15356 for "UdpPort" or
// 10000 for "LoginTimeoutMs".
//
// Thread affinity: none; a plain value. A stored value is never changed.

#include <cstdint>
#include <string>

#include "storage/TypedValue.h"
#include "vastrel_core/json/CoreEnums.h"

namespace JSON {
class Value;
}

namespace Kv5xx {

inline constexpr wchar_t EmuNetConfigTypeId[] = L"EmuNetConfig";

struct EmuNetConfig {
  static constexpr uint32_t kDefaultUdpPort = 15356;
  static constexpr uint32_t kDefaultLoginTimeoutMs = 10000;

  std::wstring IpAddrMain;
  std::wstring IpAddrReserve;
  std::wstring ServerAIpAddrMain;
  std::wstring ServerAIpAddrReserve;
  std::wstring ServerBIpAddrMain;
  std::wstring ServerBIpAddrReserve;
  uint32_t RtpPort = 0;
  uint32_t UdpPort = kDefaultUdpPort;
  uint32_t ServerAPort = 0;
  uint32_t ServerBPort = 0;
  std::wstring DeviceFPIpAddr;
  uint32_t DeviceFPPort = 0;
  Vastrel::Core::StreamingProtocol Protocol = Vastrel::Core::StreamingProtocol::RtpOverUdp;
  int32_t RtpProtocolVersion = 5;
  bool AutoSelfIpEnabled = false;
  // The server links use TLS and verify the server against the system's
  // CA store and, when set, this extra CA file (PEM).
  bool UseTls = false;
  std::wstring TlsCaFile;
  // How long the panel waits for the server's answer to its "login" before
  // it leaves that server as if the connection had been lost; 0: no limit.
  uint32_t LoginTimeoutMs = kDefaultLoginTimeoutMs;

  bool operator==(const EmuNetConfig&) const = default;

  void ToJson(JSON::Value& json) const;
  bool FromJson(const JSON::Value& json);
};

// The record the brain stores when none is stored: own and server A main
// address 127.0.0.1, server B main 127.0.0.2, RTP port 13699, server ports
// 15351, front panel at 127.0.0.1:9070, RTP over UDP.
EmuNetConfig MakeDefaultEmuNetConfig();

STORAGE_VALUE_TYPE(EmuNetConfig, &EmuNetConfigTypeId);
using EmuNetConfigValue = Storage::TypedValue<EmuNetConfig>;

}  // namespace Kv5xx
