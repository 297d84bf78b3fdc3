#pragma once
// The core messages besides "setup": "login" (a device introduces itself,
// with the whole setup body), "connect" (the server's confirmation, with the
// whole setup body), "connections_state" (the device's four server
// connections) and "server_mode" (the server's redundancy mode), and the
// core factory that makes "login", "connect", "setup" and "server_mode" by
// type name for a peer that uses the core set alone.
//
// Reading: a missing key, or a value of another type or out of range,
// gives the key's default; numbers read as signed 32-bit values unless
// stated. "login" is refused ("wrong 'login' message!") without a peer id,
// peer type or channel count; "connect" ("wrong 'connect' message!")
// without an RTP port or sampling rate. The login's password is written on
// the wire only: JsonMsg::ToLogString masks it.
//
// Thread affinity: none; one thread uses a message at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "json/transport/JsonMsg.h"
#include "vastrel_core/json/CoreEnums.h"
#include "vastrel_core/json/JsonMsgBasicSetup.h"

namespace Network::Vastrel::Core {

class JsonMsgBasicLogin : public JsonMsgBasicSetup {
 public:
  // "capabilities": each member written only when present.
  struct Capabilities {
    std::optional<bool> rtpOverTcp;                             // "rtp-over-tcp"
    std::optional<::Vastrel::Core::ServiceType> serviceType;  // "service-type", by name
  };

  JsonMsgBasicLogin();
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring peerId;
  std::wstring guid;
  std::wstring rtpAddr;
  std::wstring rtpAddr2;
  uint32_t rtpPort = 0;
  uint32_t numChans = 0;
  uint32_t protocolVersion = 0;
  uint32_t rtpSyncProtocolVersion = 0;
  std::wstring tcpAddrServerA;
  std::wstring tcpAddrServerA2;
  uint32_t tcpPortServerA = 0;
  std::wstring tcpAddrServerB;
  std::wstring tcpAddrServerB2;
  uint32_t tcpPortServerB = 0;
  std::optional<Capabilities> capabilities;
  // Present after every reading (empty when the key was missing).
  std::optional<std::wstring> macAddr;
  std::optional<std::wstring> macAddr2;
  ::Vastrel::Core::DeviceType peerType = ::Vastrel::Core::DeviceType::None;
  std::wstring login;
  std::wstring password;
};

class JsonMsgBasicConnect : public JsonMsgBasicSetup {
 public:
  JsonMsgBasicConnect();
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  // "rtp-port", read as a signed 32-bit number and kept whatever its value
  // (-1 reads as 4294967295). A "connect" without one is refused, and so is
  // one whose port is no whole number from 1 to 65535: its error quotes the
  // value as the server wrote it.
  uint32_t rtpPort = 0;
  uint32_t redundRole = 0;  // "redund-role"
};

class JsonMsgConnectState : public JsonMsg {
 public:
  JsonMsgConnectState();
  ErrInfo Serialize(JSON::Value& target) const override;
  // A missing key reads as 0 (Disconnected), not as the constructor's 2.
  ErrInfo Deserialize(const JSON::Value& source) override;

  // Numbers of ::Vastrel::Core::ConnectionState; server A and B, address 1 and 2.
  uint32_t connectionStateA1 = 2;
  uint32_t connectionStateA2 = 2;
  uint32_t connectionStateB1 = 2;
  uint32_t connectionStateB2 = 2;
};

class JsonMsgServerMode : public JsonMsg {
 public:
  JsonMsgServerMode();
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  uint32_t mode = 0;            // "Mode"
  uint32_t redundancyRole = 0;  // "RedundancyRole"
};

// Makes "login", "connect", "setup" and "server_mode" (exact names); null
// for every other name, "connections_state" included. Logs nothing.
class JsonMsgFactoryVastrelCore : public IJsonMsgFactory {
 public:
  JsonMsg* Create(const std::wstring& type) override;
};

}  // namespace Network::Vastrel::Core
