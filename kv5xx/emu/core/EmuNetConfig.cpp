/*
 * Converts the network record to and from JSON and builds the record for a first start. ToJson and
 * FromJson are tied together only by their key texts, so a key renamed on one side alone makes the
 * stored value read back as its fallback. Those fallbacks are not the values of
 * MakeDefaultEmuNetConfig, which fills in a working loopback set-up.
 */
#include "kv5xx/emu/core/EmuNetConfig.h"

#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"

namespace Kv5xx {

void EmuNetConfig::ToJson(JSON::Value& json) const {
  json.Item(L"IpAddrMain").SetString(IpAddrMain);
  json.Item(L"IpAddrReserve").SetString(IpAddrReserve);
  json.Item(L"ServerAIpAddrMain").SetString(ServerAIpAddrMain);
  json.Item(L"ServerAIpAddrReserve").SetString(ServerAIpAddrReserve);
  json.Item(L"ServerBIpAddrMain").SetString(ServerBIpAddrMain);
  json.Item(L"ServerBIpAddrReserve").SetString(ServerBIpAddrReserve);
  json.Item(L"RtpPort").SetUInt32(RtpPort);
  json.Item(L"ServerAPort").SetUInt32(ServerAPort);
  json.Item(L"ServerBPort").SetUInt32(ServerBPort);
  json.Item(L"DeviceFPIpAddr").SetString(DeviceFPIpAddr);
  json.Item(L"DeviceFPPort").SetUInt32(DeviceFPPort);
  json.Item(L"Protocol").SetString(Vastrel::Core::StreamingProtocolToStr(Protocol));
  json.Item(L"RtpProtocolVersion").SetInt32(RtpProtocolVersion);
  json.Item(L"UdpPort").SetUInt32(UdpPort);
  json.Item(L"AutoSelfIpEnabled").SetBool(AutoSelfIpEnabled);
  json.Item(L"UseTls").SetBool(UseTls);
  json.Item(L"TlsCaFile").SetString(TlsCaFile);
  json.Item(L"LoginTimeoutMs").SetUInt32(LoginTimeoutMs);
}

// Overwrites each field except RtpProtocolVersion, so nothing else from an earlier use of the
// object survives. A record without "RtpPort" reads as 0, not as the 13699 of
// MakeDefaultEmuNetConfig.
bool EmuNetConfig::FromJson(const JSON::Value& json) {
  using Vastrel::Core::ReadText;
  IpAddrMain = ReadText(json, L"IpAddrMain");
  IpAddrReserve = ReadText(json, L"IpAddrReserve");
  ServerAIpAddrMain = ReadText(json, L"ServerAIpAddrMain");
  ServerAIpAddrReserve = ReadText(json, L"ServerAIpAddrReserve");
  ServerBIpAddrMain = ReadText(json, L"ServerBIpAddrMain");
  ServerBIpAddrReserve = ReadText(json, L"ServerBIpAddrReserve");
  RtpPort = json.Get<uint32_t>(L"RtpPort", 0);
  UdpPort = json.Get<uint32_t>(L"UdpPort", kDefaultUdpPort);
  ServerAPort = json.Get<uint32_t>(L"ServerAPort", 0);
  ServerBPort = json.Get<uint32_t>(L"ServerBPort", 0);
  DeviceFPIpAddr = ReadText(json, L"DeviceFPIpAddr");
  DeviceFPPort = json.Get<uint32_t>(L"DeviceFPPort", 0);
  // The protocol travels by name, so renumbering the enum does not change the meaning of stored
  // records, while renaming a protocol does.
  Protocol = Vastrel::Core::StrToStreamingProtocol(ReadText(json, L"Protocol"));
  AutoSelfIpEnabled = json.Get<bool>(L"AutoSelfIpEnabled", false);
  UseTls = json.Get<bool>(L"UseTls", false);
  TlsCaFile = ReadText(json, L"TlsCaFile");
  // Only a missing or mistyped key gives 10000; a stored 0 stays 0 and switches the limit off.
  LoginTimeoutMs = json.Get<uint32_t>(L"LoginTimeoutMs", kDefaultLoginTimeoutMs);
  return true;
}

// UseTls, TlsCaFile and LoginTimeoutMs are not set here and keep their member initialisers: no
// TLS, no extra CA file, 10000 ms.
EmuNetConfig MakeDefaultEmuNetConfig() {
  EmuNetConfig config;
  config.IpAddrMain = L"127.0.0.1";
  config.IpAddrReserve.clear();
  config.ServerAIpAddrMain = L"127.0.0.1";
  config.ServerAIpAddrReserve.clear();
  config.ServerBIpAddrMain = L"127.0.0.2";
  config.ServerBIpAddrReserve.clear();
  config.RtpPort = 13699;
  config.UdpPort = EmuNetConfig::kDefaultUdpPort;
  config.ServerAPort = 15351;
  config.ServerBPort = 15351;
  config.DeviceFPIpAddr = L"127.0.0.1";
  config.DeviceFPPort = 9070;
  config.Protocol = Vastrel::Core::StreamingProtocol::RtpOverUdp;
  config.RtpProtocolVersion = 5;
  config.AutoSelfIpEnabled = false;
  return config;
}

STORAGE_REGISTER_VALUE_TYPE(EmuNetConfig);

}  // namespace Kv5xx
