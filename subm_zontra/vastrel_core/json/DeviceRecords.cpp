/*
 * Turns two stored records into JSON objects and back. Tables pair each JSON key with a pointer to
 * the member it fills, and both directions walk the same table, so a text or port added there is
 * written and read alike. Reading replaces every field of the record, using a default where a key
 * is missing.
 */
#include "vastrel_core/json/DeviceRecords.h"

#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"

STORAGE_REGISTER_VALUE_TYPE(Vastrel::Core::ConnectionInfo);
STORAGE_REGISTER_VALUE_TYPE(Vastrel::Core::DeviceVersion);

namespace Vastrel::Core {
namespace {

struct Text {
  const wchar_t* key;
  std::wstring ConnectionInfo::*member;
};
const Text kAddresses[] = {
    {L"SelfIpAddr1", &ConnectionInfo::selfIpAddr1},       {L"SelfIpAddr2", &ConnectionInfo::selfIpAddr2},
    {L"ServerIpAddrA1", &ConnectionInfo::serverIpAddrA1}, {L"ServerIpAddrA2", &ConnectionInfo::serverIpAddrA2},
    {L"ServerIpAddrB1", &ConnectionInfo::serverIpAddrB1}, {L"ServerIpAddrB2", &ConnectionInfo::serverIpAddrB2},
};
// A member pointer carries the member's type, so the 16-bit ports need a row type and a table of
// their own.
struct Port {
  const wchar_t* key;
  uint16_t ConnectionInfo::*member;
};
const Port kPorts[] = {
    {L"SelfRtpPort", &ConnectionInfo::selfRtpPort},
    {L"ServerTcpPortA", &ConnectionInfo::serverTcpPortA},
    {L"ServerTcpPortB", &ConnectionInfo::serverTcpPortB},
};
struct VersionText {
  const wchar_t* key;
  std::wstring DeviceVersion::*member;
};
const VersionText kVersionTexts[] = {
    {L"BuildVersion", &DeviceVersion::buildVersion},
    {L"BuildDate", &DeviceVersion::buildDate},
    {L"HwFirmware", &DeviceVersion::hwFirmware},
    {L"FpFirmware", &DeviceVersion::fpFirmware},
};

}  // namespace

void ToJson(const ConnectionInfo& info, JSON::Value& target) {
  target.MakeObject();
  for (const Text& t : kAddresses) target.Item(t.key).SetString(info.*t.member);
  for (const Port& p : kPorts) target.Item(p.key).SetUInt16(info.*p.member);
  // The two flags are in no table; their keys must match those in FromJson.
  target.Item(L"ServerSecureTcpA").SetBool(info.serverSecureTcpA);
  target.Item(L"ServerSecureTcpB").SetBool(info.serverSecureTcpB);
}

bool FromJson(ConnectionInfo& info, const JSON::Value& source) {
  for (const Text& t : kAddresses) info.*t.member = ReadText(source, t.key);
  // A stored 70000 does not fit and becomes 0, not its low 16 bits (4464).
  for (const Port& p : kPorts) info.*p.member = source.Get<uint16_t>(p.key, 0);
  info.serverSecureTcpA = source.Get<bool>(L"ServerSecureTcpA", false);
  info.serverSecureTcpB = source.Get<bool>(L"ServerSecureTcpB", false);
  return true;
}

void ToJson(const DeviceVersion& version, JSON::Value& target) {
  target.MakeObject();
  for (const VersionText& t : kVersionTexts) target.Item(t.key).SetString(version.*t.member);
}

bool FromJson(DeviceVersion& version, const JSON::Value& source) {
  // A missing text becomes empty, so nothing of an earlier version remains in a reused record.
  for (const VersionText& t : kVersionTexts) version.*t.member = ReadText(source, t.key);
  return true;
}

}  // namespace Vastrel::Core
