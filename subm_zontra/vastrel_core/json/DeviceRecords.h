#pragma once
// Two stored records of the core protocol: a device's own addresses and
// those of its servers A and B (Vastrel::Core::ConnectionInfo, type id
// "VtlConnectionInfo") and its version texts (Vastrel::Core::DeviceVersion,
// "DeviceVersion"). Both are registered with the key storage at start-up.
//
// Reading takes every key with a default and always succeeds; note that a
// stored connection record without a secure flag reads false although a
// new record holds true.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <string>

#include "storage/TypedValue.h"

namespace JSON {
class Value;
}

namespace Vastrel::Core {

struct ConnectionInfo {
  std::wstring selfIpAddr1;       // "SelfIpAddr1"
  std::wstring selfIpAddr2;       // "SelfIpAddr2"
  uint16_t selfRtpPort = 0;       // "SelfRtpPort"
  std::wstring serverIpAddrA1;    // "ServerIpAddrA1"
  std::wstring serverIpAddrA2;    // "ServerIpAddrA2"
  uint16_t serverTcpPortA = 0;    // "ServerTcpPortA"
  std::wstring serverIpAddrB1;    // "ServerIpAddrB1"
  std::wstring serverIpAddrB2;    // "ServerIpAddrB2"
  uint16_t serverTcpPortB = 0;    // "ServerTcpPortB"
  bool serverSecureTcpA = true;   // "ServerSecureTcpA"
  bool serverSecureTcpB = true;   // "ServerSecureTcpB"
};
void ToJson(const ConnectionInfo& info, JSON::Value& target);
// Ports that do not fit 16 bits read as 0; missing secure flags read false.
bool FromJson(ConnectionInfo& info, const JSON::Value& source);

struct DeviceVersion {
  std::wstring buildVersion;  // "BuildVersion"
  std::wstring buildDate;     // "BuildDate"
  std::wstring hwFirmware;    // "HwFirmware"
  std::wstring fpFirmware;    // "FpFirmware"
};
void ToJson(const DeviceVersion& version, JSON::Value& target);
bool FromJson(DeviceVersion& version, const JSON::Value& source);

inline constexpr wchar_t ConnectionInfoTypeId[] = L"VtlConnectionInfo";
inline constexpr wchar_t DeviceVersionTypeId[] = L"DeviceVersion";
STORAGE_VALUE_TYPE(ConnectionInfo, &ConnectionInfoTypeId);
STORAGE_VALUE_TYPE(DeviceVersion, &DeviceVersionTypeId);

}  // namespace Vastrel::Core
