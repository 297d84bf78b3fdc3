/*
 * Turns the login, connect, connection state and server mode messages into JSON and back, and
 * creates messages by type name. Login and connect extend the setup message: the base class
 * handles its own keys first, then a lambda passed to GuardAfterBase handles the derived ones.
 * Their Deserialize checks the values only after a successful read, so a read error is returned as
 * it is. A message refused by that check keeps the fields already filled in. The two smaller
 * messages have no such check and take defaults for missing keys.
 */
#include "vastrel_core/json/CoreMessages.h"

#include <optional>

#include "vastrel_core/json/CoreJson.h"

namespace Network::Vastrel::Core {
namespace {

namespace vc = ::Vastrel::Core;

// A whole number from 1 to 65535.
bool IsPortNumber(const JSON::Value& item) {
  if (!item.IsInteger()) return false;
  // A number held as unsigned is compared as unsigned, so one above the signed 64-bit range is not
  // misread; -1 goes to the signed comparison. 65535 passes, 0 and 65536 fail.
  if (item.IsUnsignedInteger()) return item.AsUInt64() >= 1 && item.AsUInt64() <= 65535;
  return item.AsInt64() >= 1 && item.AsInt64() <= 65535;
}
using vc::ReadText;

// A signed 32-bit number read into an unsigned field: missing, unreadable,
// above 2147483647 or negative gives 0.
uint32_t ReadCount(const JSON::Value& source, std::wstring_view key) {
  // The message fields are written unsigned, so 3000000000 goes out whole but reads back as 0.
  const int32_t value = source.Get<int32_t>(key, 0);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

JsonMsgBasicLogin::JsonMsgBasicLogin() : JsonMsgBasicSetup(L"login") {}

ErrInfo JsonMsgBasicLogin::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The base call is an argument and so has finished before the lambda can add the login keys to
  // target.
  return GuardAfterBase(JsonMsgBasicSetup::Serialize(target), ei, [&] {
    vc::WriteName(target, L"peer-type", peerType);
    target.Item(L"peer-id").SetString(peerId);
    target.Item(L"guid").SetString(guid);
    target.Item(L"rtp-addr").SetString(rtpAddr);
    target.Item(L"rtp-addr2").SetString(rtpAddr2);
    target.Item(L"rtp-port").SetUInt32(rtpPort);
    target.Item(L"tcp-addr-server-a").SetString(tcpAddrServerA);
    target.Item(L"tcp-addr-server-a2").SetString(tcpAddrServerA2);
    target.Item(L"tcp-port-server-a").SetUInt32(tcpPortServerA);
    target.Item(L"tcp-addr-server-b").SetString(tcpAddrServerB);
    target.Item(L"tcp-addr-server-b2").SetString(tcpAddrServerB2);
    target.Item(L"tcp-port-server-b").SetUInt32(tcpPortServerB);
    // The object is written even when both members are absent, so the reader still sees
    // capabilities as present rather than missing.
    if (capabilities) {
      JSON::Value& caps = target.Item(L"capabilities");
      caps.MakeObject();
      if (capabilities->rtpOverTcp) caps.Item(L"rtp-over-tcp").SetBool(*capabilities->rtpOverTcp);
      if (capabilities->serviceType) vc::WriteName(caps, L"service-type", *capabilities->serviceType);
    }
    target.Item(L"num-chans").SetUInt32(numChans);
    target.Item(L"login").SetString(login);
    target.Item(L"password").SetString(password);
    target.Item(L"protocol-version").SetUInt32(protocolVersion);
    target.Item(L"rtp-sync-protocol-version").SetUInt32(rtpSyncProtocolVersion);
    // Deserialize sets both addresses, so a login that was read and is written again carries these
    // keys even if the peer left them out.
    if (macAddr) target.Item(L"mac-addr").SetString(*macAddr);
    if (macAddr2) target.Item(L"mac-addr2").SetString(*macAddr2);
  });
}

ErrInfo JsonMsgBasicLogin::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  ErrInfo read = GuardAfterBase(JsonMsgBasicSetup::Deserialize(source), ei, [&] {
    peerType = vc::ReadName<vc::DeviceType>(source, L"peer-type", L"None");
    peerId = ReadText(source, L"peer-id");
    guid = ReadText(source, L"guid");
    rtpAddr = ReadText(source, L"rtp-addr");
    rtpAddr2 = ReadText(source, L"rtp-addr2");
    rtpPort = ReadCount(source, L"rtp-port");
    tcpAddrServerA = ReadText(source, L"tcp-addr-server-a");
    tcpAddrServerA2 = ReadText(source, L"tcp-addr-server-a2");
    tcpPortServerA = ReadCount(source, L"tcp-port-server-a");
    tcpAddrServerB = ReadText(source, L"tcp-addr-server-b");
    tcpAddrServerB2 = ReadText(source, L"tcp-addr-server-b2");
    tcpPortServerB = ReadCount(source, L"tcp-port-server-b");
    // Without the reset, a message object read into twice would keep the earlier capabilities when
    // the key is missing.
    capabilities.reset();
    if (const JSON::Value* caps = source.FindItem(L"capabilities")) {
      // Present whatever the value holds; a member that cannot be read is absent.
      capabilities.emplace();
      capabilities->rtpOverTcp = caps->GetOptional<bool>(L"rtp-over-tcp");
      // An unknown name still sets serviceType, to Undefined; a missing key leaves it absent.
      if (const std::optional<std::wstring> service = caps->GetOptional<std::wstring>(L"service-type")) {
        capabilities->serviceType = vc::StrToServiceType(*service);
      }
    }
    numChans = ReadCount(source, L"num-chans");
    login = ReadText(source, L"login");
    password = ReadText(source, L"password");
    protocolVersion = ReadCount(source, L"protocol-version");
    rtpSyncProtocolVersion = ReadCount(source, L"rtp-sync-protocol-version");
    macAddr = ReadText(source, L"mac-addr");
    macAddr2 = ReadText(source, L"mac-addr2");
  });
  if (!read.IsOk()) return read;
  // A device type name outside the table reads as None and a negative channel count as 0, so both
  // are refused here too.
  if (peerId.empty() || peerType == vc::DeviceType::None || numChans == 0) ei.SetAppError(L"wrong 'login' message!");
  return ei;
}

JsonMsgBasicConnect::JsonMsgBasicConnect() : JsonMsgBasicSetup(L"connect") {}

ErrInfo JsonMsgBasicConnect::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsgBasicSetup::Serialize(target), ei, [&] {
    target.Item(L"rtp-port").SetUInt32(rtpPort);
    target.Item(L"redund-role").SetUInt32(redundRole);
  });
}

ErrInfo JsonMsgBasicConnect::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  std::optional<int32_t> port;
  // "rtp-port" as the server wrote it, when it names no port: the refusal
  // quotes it.
  std::wstring unusablePort;
  ErrInfo read = GuardAfterBase(JsonMsgBasicSetup::Deserialize(source), ei, [&] {
    // With 70000 this stores the text while the number still reaches rtpPort; with the key missing
    // the text stays empty and the plain refusal below applies.
    if (const JSON::Value* item = source.FindItem(L"rtp-port")) {
      if (!IsPortNumber(*item)) unusablePort = item->ToText();
    }
    // Kept as read, a negative number too, so that a refused message still
    // holds what the server wrote (a port outside 1 to 65535 refuses the
    // message below: none of them survives a round trip).
    port = source.GetOptional<int32_t>(L"rtp-port");
    // The port is written unsigned, so a negative one comes back above
    // 2147483647: it is kept as the same 32 bits, and refused as well.
    if (!port) {
      // 4294967295 does not fit the signed read; here it becomes -1, and the cast below gives
      // rtpPort 4294967295 again.
      if (const std::optional<uint32_t> written = source.GetOptional<uint32_t>(L"rtp-port")) {
        port = static_cast<int32_t>(*written);
      }
    }
    rtpPort = port ? static_cast<uint32_t>(*port) : 0;
    redundRole = source.Get<uint32_t>(L"redund-role", 0);
  });
  if (!read.IsOk()) return read;
  // An out-of-range number such as 70000 leaves port set, so the general check below would let it
  // through; this one has to refuse it.
  if (!unusablePort.empty()) {
    return ei.SetAppError(L"wrong 'connect' message! \"rtp-port\" " + unusablePort + L" refused: a port is 1 to 65535");
  }
  if (!port || samplingRate == 0) ei.SetAppError(L"wrong 'connect' message!");
  return ei;
}

JsonMsgConnectState::JsonMsgConnectState() : JsonMsg(L"connections_state") {}

ErrInfo JsonMsgConnectState::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"ConnectionStateA1").SetUInt32(connectionStateA1);
    target.Item(L"ConnectionStateA2").SetUInt32(connectionStateA2);
    target.Item(L"ConnectionStateB1").SetUInt32(connectionStateB1);
    target.Item(L"ConnectionStateB2").SetUInt32(connectionStateB2);
  });
}

ErrInfo JsonMsgConnectState::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // A number that ConnectionState does not name, such as 7, is kept as it is.
    connectionStateA1 = ReadCount(source, L"ConnectionStateA1");
    connectionStateA2 = ReadCount(source, L"ConnectionStateA2");
    connectionStateB1 = ReadCount(source, L"ConnectionStateB1");
    connectionStateB2 = ReadCount(source, L"ConnectionStateB2");
  });
}

JsonMsgServerMode::JsonMsgServerMode() : JsonMsg(L"server_mode") {}

ErrInfo JsonMsgServerMode::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"Mode").SetUInt32(mode);
    target.Item(L"RedundancyRole").SetUInt32(redundancyRole);
  });
}

ErrInfo JsonMsgServerMode::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // Read over the full unsigned 32 bits, unlike ReadCount, so 3000000000 survives a round trip.
    mode = source.Get<uint32_t>(L"Mode", 0);
    redundancyRole = source.Get<uint32_t>(L"RedundancyRole", 0);
  });
}

// Each call returns a new object that the factory does not keep, so the caller must see to its
// deletion.
JsonMsg* JsonMsgFactoryVastrelCore::Create(const std::wstring& type) {
  if (type == L"login") return new JsonMsgBasicLogin();
  if (type == L"connect") return new JsonMsgBasicConnect();
  if (type == L"setup") return new JsonMsgBasicSetup(L"setup");
  if (type == L"server_mode") return new JsonMsgServerMode();
  return nullptr;
}

}  // namespace Network::Vastrel::Core
